// SPDX-License-Identifier: MIT
// The shared test machine is what every other module's tests stand on.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

TEST(TestMachineTime, ActionsRunAtTheStartOfTheirRetraceInTheOrderGiven) {
    TestMachine machine;
    std::string log;
    machine.AtRetrace(2, [&] { log += "b" + std::to_string(machine.Now()); });
    machine.AtRetrace(1, [&] { log += "a" + std::to_string(machine.Now()); });
    machine.AtRetrace(2, [&] { log += "c"; });
    machine.PassTime(RetracePeriod - 1);
    EXPECT_EQ(log, "");
    // One jump over two retrace starts still stops at each of them.
    machine.PassTime(2 * RetracePeriod + 5);
    EXPECT_EQ(log, "a1000000b2000000c");
    EXPECT_EQ(machine.Now(), 2 * RetracePeriod + 5);
    // The program sees an action's effect in the retrace's first read.
    machine.AtRetrace(3, [] { KeyboardPush('k', 0x25); });
    while (VgaReadInputStatus() & VerticalRetraceBit) {
    }
    while (!(VgaReadInputStatus() & VerticalRetraceBit)) {
    }
    EXPECT_EQ(machine.RetracesBegun(), 3u);
    EXPECT_EQ(BiosReadKeystroke(), 0x256B);
    // An action for a retrace already begun runs at once.
    machine.AtRetrace(1, [&] { log += "late"; });
    EXPECT_EQ(log, "a1000000b2000000clate");
}

TEST(TestMachineTime, PollsStepTimeAndARunawayStalls) {
    TestMachine machine;
    machine.Poll();
    EXPECT_EQ(machine.Now(), QueryStep);
    EXPECT_EQ(machine.polls, 1u);
    machine.limitRetraces = 10;
    machine.PassTime(10 * RetracePeriod);
    EXPECT_THROW(machine.PassTime(11 * RetracePeriod), TestStall);
}

}  // namespace
