// SPDX-License-Identifier: MIT
// The keyboard's repeat of a held key, in machine ticks.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/typematic.h"

namespace {

TEST(Typematic, RepeatsAfterHalfASecondThenElevenTimesASecond) {
    EXPECT_EQ(TypematicRepeatsDue(0), 0u);
    EXPECT_EQ(TypematicRepeatsDue(TypematicDelay - 1), 0u);
    EXPECT_EQ(TypematicRepeatAt(1), TicksPerSecond / 2);
    // 109 repeats every ten seconds, with no drift however long it is held.
    EXPECT_EQ(TypematicRepeatAt(110) - TypematicRepeatAt(1), 10 * TicksPerSecond);
    EXPECT_EQ(TypematicRepeatAt(1091) - TypematicRepeatAt(1), 100 * TicksPerSecond);
    EXPECT_EQ(TypematicRepeatsDue(TypematicDelay + 10 * TicksPerSecond), 110u);
}

// The two halves of the schedule agree: repeat k is due exactly from the
// tick TypematicRepeatAt(k) on, never a tick early or late.
TEST(Typematic, EachRepeatIsDueFromItsOwnTick) {
    for (uint32_t k = 1; k <= 2000; ++k) {
        uint64_t at = TypematicRepeatAt(k);
        ASSERT_EQ(TypematicRepeatsDue(at), k) << k;
        ASSERT_EQ(TypematicRepeatsDue(at - 1), k - 1) << k;
        // 10.9 a second: 91.7 ms apart, give or take a tick of rounding.
        if (k > 1) {
            ASSERT_NEAR(static_cast<double>(at - TypematicRepeatAt(k - 1)), 6'422'018.3, 1.0) << k;
        }
    }
}

// A held key: the first repeat at 500 ms, the next at 591.7 ms; another key
// pressed takes over, and only releasing the repeating key stops it.
TEST(Typematic, OnlyTheLastKeyPressedRepeatsWhileHeld) {
    const uint64_t ms = TicksPerSecond / 1000;
    const uint32_t KeyA = 4, KeyB = 5, ShiftLeft = 0xE1;
    Typematic t;
    EXPECT_EQ(TypematicTake(t, 1000 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 0u);

    TypematicPress(t, KeyA, 100 * ms);
    EXPECT_EQ(TypematicTake(t, 599 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 600 * ms);
    EXPECT_EQ(TypematicTake(t, 600 * ms), 1u);
    EXPECT_EQ(TypematicTake(t, 600 * ms), 0u);  // taken once
    EXPECT_EQ(TypematicTake(t, 691 * ms), 0u);
    EXPECT_EQ(TypematicTake(t, 692 * ms), 1u);

    TypematicPress(t, ShiftLeft, 700 * ms);  // a modifier takes over too
    EXPECT_EQ(TypematicTake(t, 1100 * ms), 0u);
    TypematicRelease(t, KeyA);  // not the repeating key
    EXPECT_EQ(TypematicTake(t, 1200 * ms), 1u);
    EXPECT_EQ(t.key, ShiftLeft);
    TypematicRelease(t, ShiftLeft);
    EXPECT_EQ(TypematicTake(t, 5000 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 0u);

    // Left unread for a minute, a key delivers a buffer's worth, not 650.
    TypematicPress(t, KeyB, 0);
    EXPECT_EQ(TypematicTake(t, 60'000 * ms), TypematicBacklog);
    EXPECT_EQ(TypematicTake(t, 60'000 * ms), 0u);
    uint64_t next = TypematicNextDue(t);
    EXPECT_GT(next, 60'000 * ms);
    EXPECT_EQ(TypematicTake(t, next - 1), 0u);
    EXPECT_EQ(TypematicTake(t, next), 1u);
}

}  // namespace
