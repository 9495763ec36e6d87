#include "support/test_machine.h"

#include "platform/devices.h"

TestMachine::TestMachine(const MachineConfig& config)
    : host_([](int status) { throw TestExit{static_cast<uint8_t>(status)}; }) {
    host_.SetGenerator([this](uint64_t retrace) {
        if (retrace > limitRetraces) {
            throw TestStall{};
        }
        while (!scheduled_.empty() && scheduled_.begin()->first <= retrace) {
            auto action = std::move(scheduled_.begin()->second);
            scheduled_.erase(scheduled_.begin());
            action();
        }
    });
    host_.SetTimeHook([this](TimePass pass) {
        if (pass == TimePass::Query) {
            ++polls;
        } else if (pass == TimePass::KeyWait && scheduled_.empty()) {
            throw TestStall{};
        }
    });
    host_.SetModeHook([this](uint8_t mode) { modes.push_back(mode); });
    MachineReset(config, &host_);
}

void TestMachine::AtRetrace(uint64_t n, std::function<void()> action) {
    if (n <= RetracesBegun()) {
        action();
        return;
    }
    scheduled_.emplace(n, std::move(action));
}

void TestMachine::PassTime(uint64_t until) { ClockPassTime(until); }

void TestMachine::Poll() { ClockPoll(); }

void TestMachine::WaitForKeystroke() { ClockWaitForKeystroke(); }

void TestMachine::Exit(uint8_t code) { host_.Exit(code); }
