// SPDX-License-Identifier: MIT
// The whole program run in-process: what start-up and shut-down leave in the
// machine that the screen and the exit code do not show.
#include <gtest/gtest.h>

#include <vector>

#include "app/lifecycle.h"
#include "app/tools.h"
#include "input/keyboard.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Runs the program to its end; the exit code.
int RunToExit() {
    LastKey = 0;
    BackgroundColor = 0;
    try {
        RunProgram();
    } catch (const TestExit& exit) {
        return exit.code;
    }
    ADD_FAILURE() << "the program returned";
    return -1;
}

TEST(Lifecycle, FailedStartsNeitherSwitchModeNorKeepTheHeap) {
    struct Case {
        uint32_t heap;
        MouseKind mouse;
        int code;
        uint32_t heapAfter;  // free heap when the process ends
    };
    const Case cases[] = {
        {127999, MouseKind::Present, 8, 127999},  // nothing allocated
        {0, MouseKind::None, 8, 0},               // the heap is checked first
        {200000, MouseKind::None, 1, 72000},      // both blocks held to the end
        {200000, MouseKind::Zero, 1, 72000},
        {200000, MouseKind::Silent, 1, 72000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heap << " bytes, exit " << c.code);
        MachineConfig config;
        config.heapBytes = c.heap;
        config.mouse = c.mouse;
        TestMachine machine(config);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunToExit(), c.code);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(machine.modes.empty());
        EXPECT_EQ(DosFreeHeap(), c.heapAfter);
    }
}

TEST(Lifecycle, StartUpSetsTheToolDefaultsAndEscapeGivesEverythingBack) {
    TestMachine machine;
    const uint32_t heap = DosFreeHeap();
    ToolSettings = {1, 2, 3, 4, 5, 6, 7};
    machine.AtRetrace(3, [] { KeyboardPush(0x1B, 0x01); });
    EXPECT_EQ(RunToExit(), 0);

    const ToolSettingsRecord& t = ToolSettings;
    EXPECT_EQ(t.CurrentTool, DiscTool);
    EXPECT_EQ(t.MaxCircleRadius, 40);
    EXPECT_EQ(t.MaxDiscRadius, 40);
    EXPECT_EQ(t.MaxLineLength, 100);
    EXPECT_EQ(t.MaxRectangleWidth, 100);
    EXPECT_EQ(t.MaxFilledRectangleWidth, 100);
    EXPECT_EQ(t.EraserWidth, 100);

    EXPECT_EQ(machine.modes, (std::vector<uint8_t>{0x13, 0x03}));
    EXPECT_EQ(DosFreeHeap(), heap);
    // Read in the frame after retrace 3, it ends the run after that frame's
    // own retrace wait and present.
    EXPECT_EQ(machine.RetracesBegun(), 4u);
}

}  // namespace
