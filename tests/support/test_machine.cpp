#include "support/test_machine.h"

TestMachine::TestMachine(const MachineConfig& config) { MachineReset(config, this); }

void TestMachine::AtRetrace(uint64_t n, std::function<void()> action)
{
    if (n <= RetracesBegun()) {
        action();
        return;
    }
    scheduled_.emplace(n, std::move(action));
}

uint64_t TestMachine::RetracesBegun() const { return now_ / RetracePeriod; }

uint64_t TestMachine::Now() { return now_; }

// Time moves to each retrace start on the way, where that retrace's actions
// run before anything else sees the machine.
void TestMachine::AdvanceTo(uint64_t until)
{
    while (until >= (RetracesBegun() + 1) * RetracePeriod) {
        uint64_t next = RetracesBegun() + 1;
        if (next > limitRetraces) {
            throw TestStall{};
        }
        now_ = next * RetracePeriod;
        while (!scheduled_.empty() && scheduled_.begin()->first <= next) {
            auto action = std::move(scheduled_.begin()->second);
            scheduled_.erase(scheduled_.begin());
            action();
        }
    }
    if (until > now_) {
        now_ = until;
    }
}

void TestMachine::PassTime(uint64_t until) { AdvanceTo(until); }

void TestMachine::Poll()
{
    ++polls;
    AdvanceTo(now_ + QueryStep);
}

void TestMachine::WaitForKeystroke()
{
    while (BiosReadWord(BiosKeyboardHead) == BiosReadWord(BiosKeyboardTail)) {
        if (scheduled_.empty()) {
            throw TestStall{};
        }
        AdvanceTo((RetracesBegun() + 1) * RetracePeriod);
    }
}

void TestMachine::VideoModeChanged(uint8_t mode) { modes.push_back(mode); }

void TestMachine::Exit(uint8_t code) { throw TestExit{code}; }
