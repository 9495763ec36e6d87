// SPDX-License-Identifier: MIT
// The input translator every host feeds: pointer, touch and key events in,
// the lines applied at each retrace start out, as a recording would write
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/session/input.h"
#include "frontends/session/input_translator.h"
#include "platform/keys.h"
#include "platform/typematic.h"

namespace {

// Runs the model retrace by retrace; the first `unread` of them see input
// still waiting for the program.
struct Driver {
    InputTranslator in;
    uint64_t retrace = 0;

    // The lines of the next `count` retraces, "N: line".
    std::vector<std::string> Run(int count, int unread = 0) { return Run(count, std::string(unread, 'u')); }
    // `read` says retrace by retrace whether the program has read it all:
    // 'u' not yet; past its end, it has.
    std::vector<std::string> Run(int count, const std::string& read) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            std::vector<ScriptCommand> out;
            in.Retrace(++retrace, i >= static_cast<int>(read.size()) || read[i] != 'u', out);
            for (const ScriptCommand& cmd : out) {
                lines.push_back(std::to_string(i + 1) + ": " + FormatLine(cmd));
            }
        }
        return lines;
    }
};

using Lines = std::vector<std::string>;

const PcKey& Key(const char* code) { return *KeyByCode(code); }
constexpr int TypematicRetraces = static_cast<int>(TypematicDelay / RetracePeriod);

TEST(InputTranslator, TheArrowIsPinnedThenPlacedOnceTheProgramHasReadEachStep) {
    Driver d;
    d.in.MouseMove(100.5, 60.9);
    d.in.MouseButton(0, true);
    // The press waits for the arrow; each step waits for the program's read.
    EXPECT_EQ(d.Run(6, "uusu"), (Lines{"3: move -1024 -1024", "5: move 100 60", "5: press left"}));
    EXPECT_TRUE(d.in.Busy());  // a button is held
}

TEST(InputTranslator, OverThePictureTheArrowFollowsTheCursorAndStopsAtTheEdges) {
    Driver d;
    d.in.MouseMove(10, 10);
    d.Run(2);
    d.in.MouseMove(13.99, 8);
    EXPECT_EQ(d.Run(1), (Lines{"1: move 3 -2"}));
    d.in.MouseMove(-50, 500);  // outside: the arrow stays on the edge
    EXPECT_EQ(d.Run(1), (Lines{"1: move -13 191"}));
    d.in.MouseMove(-80, 400);
    EXPECT_EQ(d.Run(1), Lines{});
    d.in.MouseMove(5, 5);  // back over the picture, exactly under the cursor
    EXPECT_EQ(d.Run(1), (Lines{"1: move 5 -194"}));
    EXPECT_FALSE(d.in.Busy());
}

TEST(InputTranslator, AHeldDragGoesOnPastTheEdgeAndTheArrowIsPlacedAgainAfterTheRelease) {
    Driver d;
    d.in.MouseMove(300, 100);
    d.Run(2);
    d.in.MouseButton(0, true);
    EXPECT_EQ(d.Run(1), (Lines{"1: press left"}));
    d.in.MouseMove(340, 130);  // mickeys past the picture's right edge
    EXPECT_EQ(d.Run(1), (Lines{"1: move 40 30"}));
    d.in.MouseButton(0, false);
    // The pin only after the program has read the release, then the offset.
    EXPECT_EQ(d.Run(5, 2), (Lines{"1: release left", "3: move -1024 -1024", "4: move 319 130"}));
}

// A key may open a banner; the motion that closes it is lost and the arrow
// comes back where it was, so after a key the first motion goes as it is,
// then the arrow is placed under the cursor twice (the first offset may
// close the banner too), each step once the program has read the one before.
TEST(InputTranslator, AfterAKeyTheFirstMotionGoesAsItIsThenTheArrowIsPlacedTwice) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    d.in.KeyDown(Key("Space"), 0);
    d.in.KeyUp(Key("Space"), 0);
    EXPECT_EQ(d.Run(1), (Lines{"1: key space"}));
    d.in.MouseMove(60, 70);
    EXPECT_EQ(d.Run(9, "susuu"),
              (Lines{"1: move 10 20", "3: move -1024 -1024", "6: move 60 70", "7: move -1024 -1024", "8: move 60 70"}));
    EXPECT_FALSE(d.in.Busy());
    d.in.MouseMove(62, 71);  // and then it follows the cursor again
    EXPECT_EQ(d.Run(3), (Lines{"1: move 2 1"}));
}

TEST(InputTranslator, AfterAKeyAClickOrADragLeavesTheArrowToTheirOwnRules) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    d.in.KeyDown(Key("Space"), 0);
    d.in.MouseButton(0, true);
    d.in.MouseButton(0, false);
    EXPECT_EQ(d.Run(3), (Lines{"1: key space", "1: press left", "2: release left"}));
    d.in.MouseMove(51, 52);  // the click closed the banner: the arrow is under the cursor
    EXPECT_EQ(d.Run(3), (Lines{"1: move 1 2"}));

    d.in.KeyDown(Key("Enter"), 0);
    d.in.MouseButton(0, true);
    EXPECT_EQ(d.Run(1), (Lines{"1: key enter", "1: press left"}));
    d.in.MouseMove(61, 62);  // mickeys while held, and one placing after the release
    EXPECT_EQ(d.Run(1), (Lines{"1: move 10 10"}));
    d.in.MouseButton(0, false);
    EXPECT_EQ(d.Run(5), (Lines{"1: release left", "2: move -1024 -1024", "3: move 61 62"}));
}

// The right button while the left is held (a stroke cancelled) goes in
// order; the arrow is placed again once both are up, not between.
TEST(InputTranslator, ASecondButtonWhileOneIsHeldGoesInOrderAndThePlacingWaitsForBoth) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    d.in.MouseButton(0, true);
    EXPECT_EQ(d.Run(1), (Lines{"1: press left"}));
    d.in.MouseMove(60, 70);
    EXPECT_EQ(d.Run(1), (Lines{"1: move 10 20"}));
    d.in.MouseButton(1, true);
    EXPECT_EQ(d.Run(1), (Lines{"1: press right"}));
    d.in.MouseButton(0, false);
    EXPECT_EQ(d.Run(3), (Lines{"1: release left"}));
    d.in.MouseButton(1, false);
    EXPECT_EQ(d.Run(4), (Lines{"1: release right", "2: move -1024 -1024", "3: move 60 70"}));
}

TEST(InputTranslator, AClickWithoutMotionLeavesTheArrowWhereItIs) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    // A click within one retrace still reaches the program as two changes.
    d.in.MouseButton(0, true);
    d.in.MouseButton(0, false);
    EXPECT_EQ(d.Run(4), (Lines{"1: press left", "2: release left"}));
    EXPECT_FALSE(d.in.Busy());
}

TEST(InputTranslator, AReleaseOfAButtonPressedElsewhereIsNotOurs) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    d.in.MouseButton(1, false);
    d.in.MouseButton(7, true);
    EXPECT_EQ(d.Run(2), Lines{});
}

TEST(InputTranslator, AFingerPlacesTheArrowThenHoldsTheLeftButtonAfterTheGrace) {
    Driver d;
    d.in.TouchStart(5, 100, 60);
    Lines lines = d.Run(2 + InputTranslator::TouchGrace + 1);
    EXPECT_EQ(lines, (Lines{"1: move -1024 -1024", "2: move 100 60",
                            std::to_string(2 + InputTranslator::TouchGrace) + ": press left"}));
    d.in.TouchMove(5, 100, 85);
    d.in.TouchMove(9, 0, 0);  // another finger's motion is not the stroke's
    EXPECT_EQ(d.Run(1), (Lines{"1: move 0 25"}));
    d.in.TouchEnd(5);
    EXPECT_EQ(d.Run(4), (Lines{"1: release left", "2: move -1024 -1024", "3: move 100 85"}));
    EXPECT_FALSE(d.in.Busy());
}

TEST(InputTranslator, ATapClicksOnceTheArrowIsThere) {
    Driver d;
    d.in.TouchStart(1, 20, 30);
    d.in.TouchEnd(1);
    EXPECT_EQ(d.Run(5), (Lines{"1: move -1024 -1024", "2: move 20 30", "2: press left", "3: release left"}));
}

TEST(InputTranslator, ASecondFingerDuringAStrokeIsTheRightButton) {
    Driver d;
    d.in.TouchStart(1, 20, 30);
    d.Run(2 + InputTranslator::TouchGrace);
    d.in.TouchStart(2, 200, 30);
    EXPECT_EQ(d.Run(1), (Lines{"1: press right"}));
    d.in.TouchEnd(1);  // the stroke ends with the right button held: undone
    d.in.TouchEnd(2);
    EXPECT_EQ(d.Run(2), (Lines{"1: release left", "1: release right"}));
}

TEST(InputTranslator, TwoFingersTogetherHoldTheRightButtonUntilBothLift) {
    Driver d;
    d.in.TouchStart(1, 20, 30);
    d.in.TouchStart(2, 60, 30);
    EXPECT_EQ(d.Run(3), (Lines{"1: move -1024 -1024", "2: move 20 30", "2: press right"}));
    d.in.TouchMove(1, 20, 10);  // the editor's value follows the first finger
    EXPECT_EQ(d.Run(1), (Lines{"1: move 0 -20"}));
    d.in.TouchEnd(2);
    EXPECT_EQ(d.Run(1), Lines{});
    d.in.TouchEnd(1);
    EXPECT_EQ(d.Run(1), (Lines{"1: release right"}));
}

TEST(InputTranslator, LosingTheFocusLetsGoOfEverythingHeld) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.Run(2);
    d.in.MouseButton(0, true);
    d.in.MouseButton(1, true);
    d.in.KeyDown(Key("Space"), 0);
    d.Run(1);
    d.in.FocusLost();
    EXPECT_EQ(d.Run(3), (Lines{"1: release left", "1: release right"}));
    EXPECT_FALSE(d.in.Busy()) << "no repeat, and the arrow waits for the next cursor";
}

TEST(InputTranslator, AHeldKeyRepeatsAtThePcsPaceAndAnotherKeyTakesOver) {
    Driver d;
    d.in.KeyDown(Key("Space"), 0);
    Lines lines = d.Run(TypematicRetraces + 8);
    // The stroke, then repeats from half a second on, 10.9 a second.
    EXPECT_EQ(lines, (Lines{"1: key space", "36: key space", "43: key space"}));
    d.in.KeyDown(Key("Enter"), 0);
    d.in.KeyUp(Key("Space"), 0);  // not the repeating key any more: changes nothing
    lines = d.Run(TypematicRetraces + 1);
    EXPECT_EQ(lines, (Lines{"1: key enter", "36: key enter"}));
    d.in.KeyUp(Key("Enter"), 0);
    EXPECT_EQ(d.Run(20), Lines{});
    EXPECT_FALSE(d.in.Busy());
}

// A modifier makes no keystroke but takes the repeat over; a repeat is the
// key struck again, with the modifiers held then.
TEST(InputTranslator, KeysMakeThePcsKeystrokesAndARepeatReadsTheModifiersHeldNow) {
    Driver d;
    d.in.KeyDown(Key("ShiftLeft"), ModShift);
    d.in.KeyDown(Key("KeyA"), ModShift);
    EXPECT_EQ(d.Run(1), (Lines{"1: key 65 30"}));
    d.in.KeyUp(Key("ShiftLeft"), 0);
    EXPECT_EQ(d.Run(TypematicRetraces), (Lines{std::to_string(TypematicRetraces) + ": key a"}));
    d.in.KeyDown(Key("ControlLeft"), ModCtrl);
    EXPECT_EQ(d.Run(2 * TypematicRetraces), Lines{});
    EXPECT_TRUE(d.in.Busy());  // Ctrl is held and "repeats" nothing
    d.in.KeyUp(Key("ControlLeft"), 0);
    d.in.KeyUp(Key("KeyA"), 0);
    EXPECT_FALSE(d.in.Busy());
}

// Where the device gives motion (a held pointer, a captured one) it goes as
// mickeys; with no cursor known nothing is placed.
TEST(InputTranslator, MotionWithNoCursorGoesAsItComesAndNothingIsPlaced) {
    Driver d;
    d.in.MouseMotion(2.5, 1);
    d.in.MouseMotion(0.75, -3);
    EXPECT_EQ(d.Run(2), (Lines{"1: move 3 -2"}));
    d.in.MouseButton(0, true);
    d.in.MouseMotion(0.75, 0);  // with the quarter left over, a whole mickey
    EXPECT_EQ(d.Run(1), (Lines{"1: move 1 0", "1: press left"}));
    d.in.MouseButton(0, false);
    EXPECT_EQ(d.Run(4), (Lines{"1: release left"}));
    EXPECT_FALSE(d.in.Busy());
}

// A held pointer's motion goes on past the screen's edge (the editor's
// whole range from near it); after the release the host says where its
// cursor stopped, and the arrow is placed there.
TEST(InputTranslator, AHeldPointersMotionGoesPastTheEdgeAndTheArrowIsPlacedWhereTheCursorStopped) {
    Driver d;
    d.in.MouseMove(160, 190);
    d.Run(2);
    d.in.MouseButton(1, true);
    EXPECT_EQ(d.Run(1), (Lines{"1: press right"}));
    for (int i = 0; i < 3; ++i) {
        d.in.MouseMotion(0, 40);
        EXPECT_EQ(d.Run(1), (Lines{"1: move 0 40"}));
    }
    d.in.MouseButton(1, false);
    EXPECT_EQ(d.Run(1), (Lines{"1: release right"}));
    d.in.MouseMove(160, 199);
    EXPECT_EQ(d.Run(5), (Lines{"1: move -1024 -1024", "2: move 160 199"}));
}

// The arrow's placing moves are marked, so that the session knows them; a
// program that reads no mouse is waited for only so long.
TEST(InputTranslator, ThePlacingMovesAreMarkedAndAProgramThatReadsNothingIsNotWaitedForLong) {
    InputTranslator in;
    in.MouseMove(30, 40);
    in.KeyDown(Key("KeyA"), 0);
    std::vector<std::string> seen;
    for (uint64_t retrace = 1; retrace <= 3 * InputTranslator::PlacingPatience; ++retrace) {
        std::vector<ScriptCommand> out;
        in.Retrace(retrace, false, out);
        for (const ScriptCommand& cmd : out) {
            const char* mark = cmd.placing == ArrowPlacing::Pin      ? " (pin)"
                               : cmd.placing == ArrowPlacing::Offset ? " (offset)"
                                                                     : "";
            seen.push_back(std::to_string(retrace) + ": " + FormatLine(cmd) + mark);
        }
    }
    const uint64_t p = InputTranslator::PlacingPatience;
    EXPECT_EQ(seen,
              (Lines{std::to_string(1 + p) + ": move -1024 -1024 (pin)",
                     std::to_string(2 + 2 * p) + ": move 30 40 (offset)", std::to_string(2 + 2 * p) + ": key a"}));
}

TEST(InputTranslator, AfterAReplayTheButtonsItLeftHeldAreLetGo) {
    Driver d;
    d.in.MouseMove(50, 50);
    d.in.TakeOver(0b101);
    EXPECT_EQ(d.Run(4), (Lines{"1: release left", "1: release middle", "2: move -1024 -1024", "3: move 50 50"}));
}

}  // namespace
