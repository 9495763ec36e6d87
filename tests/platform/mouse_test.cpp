// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Feeds buttons and motion to the mouse driver calls and checks their answers, with drivers
// ranging from a working one to none at all. Each test builds a TestMachine before it touches the
// mouse. The mouse calls take no machine argument, so they act on state outside the test's own
// objects. Input goes in through MouseSetButton and MouseAddMotion and comes back through
// MouseGetButtons and MouseReadMotion.
TEST(MouseVector, EachKindOfDriverLeavesItsOwnVector) {
    struct Case {
        MouseKind kind;
        bool nullVector;
        bool zeroHandler;
    };
    const Case cases[] = {
        {MouseKind::Present, false, false},
        {MouseKind::Silent, false, false},
        {MouseKind::Zero, false, true},
        {MouseKind::None, true, true},
    };
    for (const Case& c : cases) {
        TestMachine machine(WithMouse(c.kind));
        uint16_t segment = 0xDEAD, offset = 0xBEEF;
        DosGetInterruptVector(0x33, segment, offset);
        EXPECT_EQ(segment == 0 && offset == 0, c.nullVector) << int(c.kind);
        // None and Zero both read a zero dword here, but Zero's vector is not null, so testing the
        // vector alone cannot tell that no driver is there.
        EXPECT_EQ(ReadFarDword(segment, offset) == 0, c.zeroHandler) << int(c.kind);
        // Nothing else of memory is mapped.
        EXPECT_EQ(ReadFarDword(static_cast<uint16_t>(segment + 0x100), offset), 0u) << int(c.kind);
    }
}

TEST(MouseDriver, ResetReportsStatusAndTheConfiguredButtonCount) {
    struct Case {
        MouseKind kind;
        uint16_t buttons;
        MouseResetResult want;
    };
    // Silent reports 3 buttons with status 0, and Present can report 0 buttons with status 0xFFFF,
    // so the count does not show whether a mouse answers.
    const Case cases[] = {
        {MouseKind::Present, 3, {0xFFFF, 3}},
        {MouseKind::Present, 0, {0xFFFF, 0}},
        {MouseKind::Present, 0xFFFF, {0xFFFF, 0xFFFF}},
        {MouseKind::Present, 2, {0xFFFF, 2}},
        {MouseKind::Silent, 3, {0, 3}},
        {MouseKind::None, 3, {0, 0}},
        {MouseKind::Zero, 3, {0, 0}},
    };
    for (const Case& c : cases) {
        TestMachine machine(WithMouse(c.kind, c.buttons));
        MouseResetResult r = MouseReset();
        EXPECT_EQ(r.status, c.want.status) << int(c.kind) << " " << c.buttons;
        EXPECT_EQ(r.buttons, c.want.buttons) << int(c.kind) << " " << c.buttons;
    }
}

TEST(MouseDriver, ButtonsAreThePhysicalStateAndSurviveAReset) {
    TestMachine machine;
    MouseSetButton(0, true);
    MouseSetButton(2, true);
    EXPECT_EQ(MouseGetButtons().buttons, 0b101);
    MouseSetButton(0, false);
    MouseSetButton(1, true);
    MouseReset();
    EXPECT_EQ(MouseGetButtons().buttons, 0b110);
    // Gives the same bits without a poll: the 2 polls below belong to the two MouseGetButtons
    // calls.
    EXPECT_EQ(MouseButtonsHeld(), 0b110);
    EXPECT_EQ(machine.polls, 2u);  // each 0003h query polls first
}

TEST(MouseDriver, MotionCountersRestartOnEveryReadAndOnReset) {
    TestMachine machine;
    int16_t dx = 0, dy = 0;
    MouseAddMotion(-60, 20);
    MouseAddMotion(10, 30);
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, -50);
    EXPECT_EQ(dy, 50);
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    MouseAddMotion(7, 7);
    MouseReset();
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(machine.polls, 3u);  // each 000Bh query polls first
}

TEST(MouseDriver, CountsSaturateRatherThanWrap) {
    TestMachine machine;
    int16_t dx = 0, dy = 0;
    // Cut to 16 bits instead of clamped, 40000 would read as -25536 and reverse the motion.
    MouseAddMotion(40000, -40000);
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, INT16_MAX);
    EXPECT_EQ(dy, INT16_MIN);

    // The accumulators themselves saturate at 32 bits: far past the top and
    // then back down by a little still reads the top.
    MouseAddMotion(INT32_MAX, INT32_MIN);
    MouseAddMotion(INT32_MAX, INT32_MIN);
    // Had the sums wrapped, x would now hold -2 - 100 = -102 and y would hold 100.
    MouseAddMotion(-100, 100);
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, INT16_MAX);
    EXPECT_EQ(dy, INT16_MIN);
    // The part beyond 16 bits is dropped by the read above, not carried over to this one.
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST(MouseDriver, OwnPositionStaysInsideTheRanges) {
    TestMachine machine;
    MouseSetHorizontalRange(0, 320);
    MouseSetVerticalRange(200, 0);  // either order
    MouseAddMotion(-10000, 10000);
    MouseButtonState s = MouseGetButtons();
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 200);
    // The overshoot past the first edge must be forgotten, or this move would merely cancel it and
    // not reach the far end.
    MouseAddMotion(10000, -10000);
    s = MouseGetButtons();
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 0);
}

TEST(MouseDriver, WithoutADriverEveryFunctionAnswersZero) {
    for (MouseKind kind : {MouseKind::None, MouseKind::Zero}) {
        TestMachine machine(WithMouse(kind));
        MouseSetButton(0, true);
        MouseAddMotion(5, 5);
        MouseSetHorizontalRange(0, 320);
        MouseButtonState s = MouseGetButtons();
        EXPECT_EQ(s.buttons, 0);
        EXPECT_EQ(s.x, 0);
        // Starting at 1 shows that the read writes its zeros even with no driver.
        int16_t dx = 1, dy = 1;
        MouseReadMotion(dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
    }
}

}  // namespace
