// SPDX-License-Identifier: MIT
#include "support/test_machine.h"

#include "platform/devices.h"

// Turns the host callbacks into a test's script: actions wait in a map ordered by retrace number,
// and RetraceBegins runs those that are due. A run that cannot finish is cut off by throwing
// TestStall, and the end of the process becomes a TestExit, so both unwind to the test.
Program WaitingProgram() {
    Program program;
    program.run = [] {
        for (;;) {
            VgaReadInputStatus();
        }
    };
    return program;
}

TestMachine::TestMachine(const MachineConfig& config) { MachineReset(config, this); }

void TestMachine::RetraceBegins(uint64_t retrace) {
    if (retrace > limitRetraces) {
        throw TestStall{};
    }
    while (!scheduled_.empty() && scheduled_.begin()->first <= retrace) {
        // Moved out and erased before it runs, because an action may call AtRetrace and change the
        // map; the loop then looks at the map's new first entry.
        auto action = std::move(scheduled_.begin()->second);
        scheduled_.erase(scheduled_.begin());
        action();
    }
}

void TestMachine::TimePasses(TimePass pass) {
    if (pass == TimePass::Query) {
        ++polls;
    } else if (pass == TimePass::KeyWait && scheduled_.empty()) {
        throw TestStall{};
    }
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

void TestMachine::Exit(uint8_t code) { throw TestExit{code}; }
