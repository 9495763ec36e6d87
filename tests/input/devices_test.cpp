// SPDX-License-Identifier: MIT
// Mouse detection and set-up, and the BIOS keyboard.
#include <gtest/gtest.h>

#include <string>

#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Runs the mouse set-up and keyboard routines against a TestMachine that stands in for the driver
// and the BIOS. A machine is built first, input is fed through MouseAddMotion or KeyboardPush, and
// then the routine is called and its result or the remaining state is read. Keystrokes pass
// through a buffer whose head and tail words are checked directly. Where a routine waits, a
// callback set for a later retrace delivers the key.
const std::string NoDriver = "Le pilote de la souris est introuvable";
// The octal 202 is byte 130, the e acute of code page 437: the message is compared in that code
// page, not in UTF-8.
const std::string NoMouse =
    "Aucune souris n'est connect\202"
    "e ou aucun pilote pour souris n'est install\202";

TEST(DetectMouse, GivesTheMessageForEachKindOfMouse) {
    // A pointer for the expected text lets nullptr stand for "no message".
    struct Case {
        MouseKind kind;
        const std::string* expected;  // nullptr: the empty text
        const char* name;
    };
    const Case cases[] = {
        {MouseKind::None, &NoDriver, "null vector"},
        {MouseKind::Zero, &NoDriver, "vector at four zero bytes"},
        {MouseKind::Silent, &NoMouse, "reset reports status 0"},
        {MouseKind::Present, nullptr, "driver that answers"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Built inside the loop, so a case starts with its own driver state.
        TestMachine machine(WithMouse(k.kind));
        const std::string result(DetectMouse());
        EXPECT_EQ(result, k.expected ? *k.expected : std::string());
        // Checked apart from the wording, so the bound still holds the messages if their text
        // changes.
        EXPECT_LE(result.size(), 255u);
    }
}

TEST(DetectMouse, ResetsADriverThatAnswers) {
    TestMachine machine;
    MouseAddMotion(5, 6);
    EXPECT_TRUE(DetectMouse().empty());
    // Starting from 1 shows that the zeros below were written by the read and not left over.
    int16_t dx = 1;
    int16_t dy = 1;
    MouseReadMotion(dx, dy);  // the reset emptied the counters
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// The reported word is cut, not clamped: 0x0102 is 258 and gives 2, while 0xFFFF gives 255.
TEST(InitMouse, KeepsLowByteOfButtonCount) {
    struct Case {
        uint16_t reported;
        uint8_t expected;
    };
    const Case cases[] = {{3, 3}, {0, 0}, {2, 2}, {0xFFFF, 255}, {0x0102, 2}};
    for (const Case& k : cases) {
        TestMachine machine(WithMouse(MouseKind::Present, k.reported));
        // MouseButtonCount is global and would still hold the previous case's value; the module
        // set-up brings it back to 0 before InitMouse fills it.
        InitMouseModule();
        EXPECT_EQ(MouseButtonCount, 0);
        InitMouse(320, 200);
        EXPECT_EQ(MouseButtonCount, k.expected) << "reported " << k.reported;
    }
}

// Motion gathered before InitMouse must not turn up in the first read after it.
TEST(InitMouse, EmptiesTheMotionCounters) {
    TestMachine machine;
    MouseAddMotion(17, -9);
    InitMouse(320, 200);
    int16_t dx = 1;
    int16_t dy = 1;
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// A non-zero character is returned as it is. With character 0 the scan code comes back with bit 7
// set, so F1 gives 0x3B | 0x80 = 0xBB.
TEST(ReadKey, GivesCharacterOrScanCodeWithTopBit) {
    struct Case {
        uint8_t character, scan, expected;
        const char* name;
    };
    const Case cases[] = {
        {0x20, 0x39, 0x20, "space"},
        {0x0D, 0x1C, 0x0D, "enter"},
        {0x1B, 0x01, 0x1B, "escape"},
        {0x00, 0x3B, 0xBB, "F1"},
        {0x00, 0x48, 0xC8, "cursor up"},
        {0x82, 0x00, 0x82, "a national letter comes back unchanged"},
        {0xE0, 0x48, 0xE0, "a non-zero character wins over the scan code"},
    };
    TestMachine machine;
    for (const Case& k : cases) {
        // ASSERT rather than EXPECT: with nothing pushed, ReadKey would wait on an empty buffer.
        ASSERT_TRUE(KeyboardPush(k.character, k.scan));
        EXPECT_EQ(ReadKey(), k.expected) << k.name;
    }
    // One read took one keystroke throughout, so nothing is left over.
    EXPECT_FALSE(KeyPressed());
}

// The buffer is empty at the call, and the key arrives at the fourth retrace. The count of 4 shows
// that ReadKey returned then, without waiting for another.
TEST(ReadKey, WaitsForAKeystroke) {
    TestMachine machine;
    machine.AtRetrace(4, [] { KeyboardPush('a', 0x1E); });
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(machine.RetracesBegun(), 4u);
}

// Asking twice shows that the query does not consume the key; the read that follows does.
TEST(KeyPressed, LeavesTheKeystrokeWaiting) {
    TestMachine machine;
    EXPECT_FALSE(KeyPressed());
    KeyboardPush(0x20, 0x39);
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0x20);
    EXPECT_FALSE(KeyPressed());
}

TEST(FlushKeyboard, DropsEveryWaitingKeystroke) {
    TestMachine machine;
    KeyboardPush('x', 0x2D);
    KeyboardPush(0x0D, 0x1C);
    KeyboardPush(0x00, 0x3B);
    FlushKeyboard();
    EXPECT_FALSE(KeyPressed());
    // An empty buffer is one whose head and tail are equal.
    EXPECT_EQ(BiosReadWord(BiosKeyboardTail), BiosReadWord(BiosKeyboardHead));

    // A key struck afterwards is the next one read.
    KeyboardPush(0x1B, 0x01);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0x1B);
    EXPECT_FALSE(KeyPressed());
}

// Flushing twice over must not move the offsets back to the start of the buffer, so both words are
// compared with their earlier values.
TEST(FlushKeyboard, ChangesNothingOnAnEmptyBuffer) {
    TestMachine machine;
    KeyboardPush('a', 0x1E);
    ReadKey();  // head and tail are now equal, away from the buffer's start
    const uint16_t head = BiosReadWord(BiosKeyboardHead);
    const uint16_t tail = BiosReadWord(BiosKeyboardTail);
    FlushKeyboard();
    EXPECT_EQ(BiosReadWord(BiosKeyboardHead), head);
    EXPECT_EQ(BiosReadWord(BiosKeyboardTail), tail);
    EXPECT_FALSE(KeyPressed());
    KeyboardPush('b', 0x30);
    EXPECT_EQ(ReadKey(), 'b');
}

}  // namespace
