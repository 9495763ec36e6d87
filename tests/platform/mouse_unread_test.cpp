// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/pc.h"
#include "support/test_machine.h"

namespace {

// A host that places the arrow in steps asks whether the program has read
// what it was fed; each kind of input is read by its own driver function.
TEST(MouseInputUnread, MotionUntilTheMotionReadAndButtonsUntilTheButtonRead) {
    TestMachine machine;
    EXPECT_FALSE(MouseInputUnread());

    MouseAddMotion(-1024, -1024);
    EXPECT_TRUE(MouseInputUnread());
    MouseGetButtons();
    EXPECT_TRUE(MouseInputUnread()) << "a button read leaves motion unread";
    int16_t dx = 0, dy = 0;
    MouseReadMotion(dx, dy);
    EXPECT_FALSE(MouseInputUnread());

    MouseSetButton(0, true);
    EXPECT_TRUE(MouseInputUnread());
    MouseReadMotion(dx, dy);
    EXPECT_TRUE(MouseInputUnread()) << "a motion read leaves a button change unread";
    MouseGetButtons();
    EXPECT_FALSE(MouseInputUnread());

    // Setting a button to what it already is changes nothing to read.
    MouseSetButton(0, true);
    EXPECT_FALSE(MouseInputUnread());
    MouseSetButton(0, false);
    EXPECT_TRUE(MouseInputUnread());
}

}  // namespace
