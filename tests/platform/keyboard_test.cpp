// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/machine.h"
#include "support/keystroke.h"
#include "support/test_machine.h"

namespace {

// Covers the path from a key to a keystroke and through the BIOS buffer. PcKeyboard lists the
// physical keys, KeyStroke combines one with modifiers, and LookUpKey and KeyName translate
// between names and codes. KeyboardPush stores a character and a scan code in a ring of sixteen
// words, and BiosReadKeystroke returns them as one word with the scan code in the high byte. The
// ring holds fifteen, because a sixteenth would make tail equal head, which means empty. A machine
// must exist before the buffer is used.
TEST(KeyboardBuffer, HoldsFifteenKeystrokesInOrderAndDropsTheSixteenth) {
    TestMachine machine;
    EXPECT_EQ(BiosReadWord(BiosKeyboardHead), 0x1E);
    EXPECT_EQ(BiosReadWord(BiosKeyboardTail), 0x1E);
    for (uint8_t i = 0; i < 15; ++i) {
        EXPECT_TRUE(KeyboardPush(static_cast<uint8_t>('a' + i), i)) << int{i};
    }
    EXPECT_FALSE(KeyboardPush('z', 0x2C));
    EXPECT_EQ(BiosReadWord(BiosKeyboardTail), 0x3C);
    for (uint8_t i = 0; i < 15; ++i) {
        EXPECT_EQ(BiosReadKeystroke(), i << 8 | ('a' + i)) << int{i};
    }
    EXPECT_EQ(BiosReadWord(BiosKeyboardHead), 0x3C);
    EXPECT_FALSE(BiosKeystrokeWaiting());
}

// The words lie at 0x1E to 0x3C, and the offset after 0x3C is 0x1E again. Twenty rounds of five
// make 100 keystrokes, a little over six times round the ring.
TEST(KeyboardBuffer, HeadAndTailWrapAroundTheSixteenWords) {
    TestMachine machine;
    // Run the offsets round the ring several times, a few keystrokes at a time.
    uint8_t next = 0, expected = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5; ++i) {
            // The scan code is the character's complement, so a swapped or mismatched pair of
            // bytes shows. The first keystroke reads back as 0xFF00.
            ASSERT_TRUE(KeyboardPush(next, static_cast<uint8_t>(next ^ 0xFF)));
            ++next;
        }
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(BiosReadKeystroke(), (expected ^ 0xFF) << 8 | expected);
            ++expected;
        }
        uint16_t head = BiosReadWord(BiosKeyboardHead);
        // The offset stays on a word boundary inside the ring; 0x3E, just past the end, must not
        // be seen.
        EXPECT_GE(head, 0x1E);
        EXPECT_LE(head, 0x3C);
        EXPECT_EQ(head % 2, 0);
    }
}

TEST(KeyboardBuffer, WaitingLeavesTheKeystrokeAndFlushingDropsThemAll) {
    TestMachine machine;
    EXPECT_FALSE(BiosKeystrokeWaiting());
    KeyboardPush(' ', 0x39);
    KeyboardPush('\r', 0x1C);
    EXPECT_TRUE(BiosKeystrokeWaiting());
    EXPECT_TRUE(BiosKeystrokeWaiting());
    // Scan code 0x39 in the high byte and the space, 0x20, in the low one.
    EXPECT_EQ(BiosReadKeystroke(), 0x3920);

    BiosWriteWord(BiosKeyboardTail, BiosReadWord(BiosKeyboardHead));  // how the program flushes
    EXPECT_FALSE(BiosKeystrokeWaiting());
    // The buffer still takes keys after the flush, at whatever offset head was left.
    EXPECT_TRUE(KeyboardPush('x', 0x2D));
    EXPECT_EQ(BiosReadKeystroke(), 0x2D78);
}

// A query costs QueryStep of virtual time. Without that, a loop that keeps asking for a key would
// never get to the retrace that delivers one.
TEST(KeyboardBuffer, StatusQueriesPollAndLetTimePass) {
    TestMachine machine;
    BiosKeystrokeWaiting();
    BiosKeystrokeWaiting();
    EXPECT_EQ(machine.polls, 2u);
    EXPECT_EQ(machine.Now(), 2 * QueryStep);
}

// The read lets virtual time run until the key arrives at the fourth retrace. With nothing
// scheduled after that, the machine throws TestStall instead of waiting for ever.
TEST(KeyboardBuffer, ReadingAnEmptyBufferWaitsForTheNextKeystroke) {
    TestMachine machine;
    machine.AtRetrace(4, [] { KeyboardPush(0, 0x3B); });
    EXPECT_EQ(BiosReadKeystroke(), 0x3B00);
    EXPECT_EQ(machine.RetracesBegun(), 4u);
    EXPECT_THROW(BiosReadKeystroke(), TestStall);  // nothing more will come
}

// Keys without a character give 0 and are told apart by the scan code.
TEST(KeyNames, GiveTheUsKeyboardsCharacterAndScanCodes) {
    struct Case {
        const char* name;
        uint8_t character, scan;
    };
    const Case cases[] = {
        {"space", 0x20, 0x39},     {"enter", 0x0D, 0x1C}, {"esc", 0x1B, 0x01}, {"tab", 0x09, 0x0F},
        {"backspace", 0x08, 0x0E}, {"a", 'a', 0x1E},      {"b", 'b', 0x30},    {"m", 'm', 0x32},
        {"q", 'q', 0x10},          {"z", 'z', 0x2C},      {"1", '1', 0x02},    {"9", '9', 0x0A},
        {"0", '0', 0x0B},          {"f1", 0, 0x3B},       {"f10", 0, 0x44},    {"f11", 0, 0x85},
        {"f12", 0, 0x86},          {"up", 0, 0x48},       {"down", 0, 0x50},   {"left", 0, 0x4B},
        {"right", 0, 0x4D},
    };
    for (const Case& c : cases) {
        // 0xEE is not expected in any case, so a look-up that returned true without writing the
        // codes would fail.
        KeyCodes codes{0xEE, 0xEE};
        ASSERT_TRUE(LookUpKey(c.name, codes)) << c.name;
        EXPECT_EQ(codes.character, c.character) << c.name;
        EXPECT_EQ(codes.scan, c.scan) << c.name;
    }
    // Case-blind, and every name of the list a message gives is taken.
    KeyCodes upper{}, lower{};
    // The capital names the same key and gives the small letter: a name stands for the key, not
    // for the character typed.
    ASSERT_TRUE(LookUpKey("A", upper) && LookUpKey("a", lower));
    EXPECT_EQ(upper.character, 'a');
    EXPECT_EQ(upper.scan, lower.scan);
    for (const char* name : {"Space", "ENTER", "Esc", "F12", "Right"}) {
        EXPECT_TRUE(LookUpKey(name, upper)) << name;
    }
    std::string list(KeyNameList());
    // Splits the list at each comma and blank, so a name added there without a matching look-up
    // fails here. The last part has no comma after it and ends the loop.
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(", ", at);
        std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() : comma + 2;
        size_t dots = name.find("..");
        std::vector<std::string> names{name};
        if (dots != std::string::npos) {
            // A part such as a..c would give a and c; the names between them are not tried.
            names = {name.substr(0, dots), name.substr(dots + 2)};  // both ends of a range
        }
        for (const std::string& n : names) {
            EXPECT_TRUE(LookUpKey(n, upper)) << n << " from the list";
        }
    }
    // Names must match whole: f0 and f13 lie just outside the function keys, and "escape" is
    // refused although "esc" is taken.
    for (const char* bad : {"", "f0", "f13", "escape", "aa", " ", "\xC3\x89", "spacespacespacespace"}) {
        KeyCodes codes;
        EXPECT_FALSE(LookUpKey(bad, codes)) << "'" << bad << "'";
    }
}

// Each row is found by its usage ID and by its physical-key name, and no
// two rows share either; every named key's keystroke is named back.
TEST(PcKeyboard, EachKeyIsFoundByItsUsageAndItsCode) {
    std::set<uint16_t> usages;
    std::set<std::string_view> codes;
    for (const PcKey& key : PcKeyboard()) {
        // insert gives false in second when the value is already there, which is how a duplicate
        // row shows.
        EXPECT_TRUE(usages.insert(key.usage).second) << key.code;
        EXPECT_TRUE(codes.insert(key.code).second) << key.code;
        // Compares addresses: the look-up must return the row of this very table, not an equal
        // copy.
        EXPECT_EQ(KeyByUsage(key.usage), &key) << key.code;
        EXPECT_EQ(KeyByCode(key.code), &key) << key.code;
        // Keys without a name are skipped, as there is nothing to look up.
        if (!key.name.empty()) {
            KeyCodes named{};
            ASSERT_TRUE(LookUpKey(key.name, named)) << key.name;
            // The way back: the codes found for a name have to lead to that same name.
            EXPECT_EQ(KeyName(named), key.name);
        }
    }
    EXPECT_EQ(KeyByUsage(0), nullptr);
    EXPECT_EQ(KeyByUsage(0x80), nullptr);  // volume up: not on this keyboard
    EXPECT_EQ(KeyByCode("MetaLeft"), nullptr);
    EXPECT_EQ(KeyByCode(""), nullptr);
    EXPECT_EQ(KeyByCode("keya"), nullptr);  // the names are exact
    // A capital or a keypad Enter has no name: recordings write its codes.
    EXPECT_EQ(KeyName({'A', 0x1E}), "");
    EXPECT_EQ(KeyName({0x0D, 0x1C}), "enter");
    EXPECT_EQ(KeyName({0, 0x47}), "");
}

// Alt outranks Ctrl, and Ctrl outranks Shift and the locks. Ctrl with a letter gives its low five
// bits, so C, 0x43, becomes 0x03. Alt clears the character and, for the digits and function keys
// listed, changes the scan code too. On the keypad, Num Lock and Shift cancel each other: either
// alone gives the digit, both together the cursor key.
TEST(PcKeyboard, MakesKeystrokesAsTheBiosDoes) {
    struct Case {
        const char* code;
        uint8_t mods;
        // An int, because all byte values are possible characters, 0 included, and -1 has to lie
        // outside them.
        int character;  // -1: no keystroke
        int scan;
    };
    // A combination without a keystroke, such as Ctrl+5 or a modifier key alone, has to differ
    // from one with character 0, such as Ctrl+2.
    const Case cases[] = {
        {"KeyA", 0, 'a', 0x1E},
        {"KeyA", ModShift, 'A', 0x1E},
        {"KeyZ", ModCaps, 'Z', 0x2C},
        {"KeyZ", ModCaps | ModShift, 'z', 0x2C},  // Shift undoes Caps Lock
        {"Digit1", ModCaps, '1', 0x02},           // Caps Lock leaves digits alone
        {"KeyC", ModCtrl, 0x03, 0x2E},
        {"KeyC", ModAlt, 0x00, 0x2E},
        {"KeyC", ModCtrl | ModAlt, 0x00, 0x2E},  // Alt comes first
        {"Digit0", 0, '0', 0x0B},
        {"Digit2", ModShift, '@', 0x03},
        {"Digit2", ModCtrl, 0x00, 0x03},
        {"Digit6", ModShift, '^', 0x07},
        {"Digit6", ModCtrl, 0x1E, 0x07},
        {"Digit9", ModAlt, 0x00, 0x80},
        {"Digit5", ModCtrl, -1, 0},
        {"Minus", ModShift, '_', 0x0C},
        {"Minus", ModAlt, 0x00, 0x82},
        {"Equal", ModShift, '+', 0x0D},
        {"BracketLeft", ModShift, '{', 0x1A},
        {"BracketRight", ModCtrl, 0x1D, 0x1B},
        {"Semicolon", ModShift, ':', 0x27},
        {"Quote", ModShift, '"', 0x28},
        {"Backquote", ModShift, '~', 0x29},
        {"Backslash", 0, '\\', 0x2B},
        {"Comma", ModShift, '<', 0x33},
        {"Period", ModCaps, '.', 0x34},
        {"Slash", ModShift, '?', 0x35},
        {"Semicolon", ModCtrl, -1, 0},
        {"Quote", ModAlt, -1, 0},
        {"Space", ModShift, 0x20, 0x39},
        {"Space", ModAlt, 0x20, 0x39},
        {"Enter", ModCtrl, 0x0A, 0x1C},
        {"Enter", ModAlt, -1, 0},
        {"NumpadEnter", 0, 0x0D, 0x1C},
        {"Escape", ModShift, 0x1B, 0x01},
        {"Tab", ModShift, 0x00, 0x0F},
        {"Backspace", ModCtrl, 0x7F, 0x0E},
        {"F1", ModShift, 0x00, 0x54},
        {"F10", ModCtrl, 0x00, 0x67},
        {"F10", ModAlt | ModCtrl, 0x00, 0x71},  // Alt comes first
        {"F11", ModShift, 0x00, 0x87},
        {"F12", ModAlt, 0x00, 0x8C},
        {"Home", 0, 0x00, 0x47},
        {"Home", ModShift, 0x00, 0x47},
        {"ArrowLeft", ModCtrl, 0x00, 0x73},
        {"ArrowUp", ModCtrl, -1, 0},
        {"ArrowLeft", ModAlt, -1, 0},
        {"Delete", 0, 0x00, 0x53},
        {"Numpad8", ModNum, '8', 0x48},
        {"Numpad8", 0, 0x00, 0x48},
        {"Numpad8", ModNum | ModShift, 0x00, 0x48},  // Shift inverts Num Lock
        {"Numpad8", ModShift, '8', 0x48},
        {"Numpad7", ModCtrl | ModNum, 0x00, 0x77},
        {"Numpad3", ModCtrl, 0x00, 0x76},
        {"NumpadDecimal", ModNum, '.', 0x53},
        {"NumpadDecimal", 0, 0x00, 0x53},
        {"Numpad5", 0, -1, 0},
        {"Numpad5", ModNum, '5', 0x4C},
        {"NumpadMultiply", 0, '*', 0x37},
        {"NumpadDivide", ModShift, '/', 0x35},
        {"ShiftLeft", ModShift, -1, 0},
        {"ControlRight", ModCtrl, -1, 0},
        {"CapsLock", 0, -1, 0},
        {"NumLock", ModNum, -1, 0},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.code) + " mods " + std::to_string(c.mods);
        const PcKey* key = KeyByCode(c.code);
        // ASSERT, because the next line dereferences the key.
        ASSERT_NE(key, nullptr) << what;
        EXPECT_TRUE(SameKeystroke(KeyStroke(*key, c.mods), c.character, c.scan)) << what;
    }
}

}  // namespace
