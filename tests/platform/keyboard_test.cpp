#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

TEST(KeyboardBuffer, HoldsFifteenKeystrokesInOrderAndDropsTheSixteenth)
{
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

TEST(KeyboardBuffer, HeadAndTailWrapAroundTheSixteenWords)
{
    TestMachine machine;
    // Run the offsets round the ring several times, a few keystrokes at a time.
    uint8_t next = 0, expected = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(KeyboardPush(next, static_cast<uint8_t>(next ^ 0xFF)));
            ++next;
        }
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(BiosReadKeystroke(), (expected ^ 0xFF) << 8 | expected);
            ++expected;
        }
        uint16_t head = BiosReadWord(BiosKeyboardHead);
        EXPECT_GE(head, 0x1E);
        EXPECT_LE(head, 0x3C);
        EXPECT_EQ(head % 2, 0);
    }
}

TEST(KeyboardBuffer, WaitingLeavesTheKeystrokeAndFlushingDropsThemAll)
{
    TestMachine machine;
    EXPECT_FALSE(BiosKeystrokeWaiting());
    KeyboardPush(' ', 0x39);
    KeyboardPush('\r', 0x1C);
    EXPECT_TRUE(BiosKeystrokeWaiting());
    EXPECT_TRUE(BiosKeystrokeWaiting());
    EXPECT_EQ(BiosReadKeystroke(), 0x3920);

    BiosWriteWord(BiosKeyboardTail, BiosReadWord(BiosKeyboardHead));  // how the program flushes
    EXPECT_FALSE(BiosKeystrokeWaiting());
    EXPECT_TRUE(KeyboardPush('x', 0x2D));
    EXPECT_EQ(BiosReadKeystroke(), 0x2D78);
}

TEST(KeyboardBuffer, StatusQueriesPollAndLetTimePass)
{
    TestMachine machine;
    BiosKeystrokeWaiting();
    BiosKeystrokeWaiting();
    EXPECT_EQ(machine.polls, 2u);
    EXPECT_EQ(machine.Now(), 2 * QueryStep);
}

TEST(KeyboardBuffer, ReadingAnEmptyBufferWaitsForTheNextKeystroke)
{
    TestMachine machine;
    machine.AtRetrace(4, [] { KeyboardPush(0, 0x3B); });
    EXPECT_EQ(BiosReadKeystroke(), 0x3B00);
    EXPECT_EQ(machine.RetracesBegun(), 4u);
    EXPECT_THROW(BiosReadKeystroke(), TestStall);  // nothing more will come
}

TEST(KeyNames, GiveTheUsKeyboardsCharacterAndScanCodes)
{
    struct Case {
        const char* name;
        uint8_t character, scan;
    };
    const Case cases[] = {
        {"space", 0x20, 0x39}, {"enter", 0x0D, 0x1C}, {"esc", 0x1B, 0x01},   {"tab", 0x09, 0x0F},
        {"backspace", 0x08, 0x0E}, {"a", 'a', 0x1E}, {"b", 'b', 0x30},       {"m", 'm', 0x32},
        {"q", 'q', 0x10},      {"z", 'z', 0x2C},     {"1", '1', 0x02},        {"9", '9', 0x0A},
        {"0", '0', 0x0B},      {"f1", 0, 0x3B},      {"f10", 0, 0x44},        {"f11", 0, 0x85},
        {"f12", 0, 0x86},      {"up", 0, 0x48},      {"down", 0, 0x50},       {"left", 0, 0x4B},
        {"right", 0, 0x4D},
    };
    for (const Case& c : cases) {
        KeyCodes codes{0xEE, 0xEE};
        ASSERT_TRUE(LookUpKey(c.name, codes)) << c.name;
        EXPECT_EQ(codes.character, c.character) << c.name;
        EXPECT_EQ(codes.scan, c.scan) << c.name;
    }
    // Case-blind, and every name of the list a message gives is taken.
    KeyCodes upper{}, lower{};
    ASSERT_TRUE(LookUpKey("A", upper) && LookUpKey("a", lower));
    EXPECT_EQ(upper.character, 'a');
    EXPECT_EQ(upper.scan, lower.scan);
    for (const char* name : {"Space", "ENTER", "Esc", "F12", "Right"}) {
        EXPECT_TRUE(LookUpKey(name, upper)) << name;
    }
    std::string list(KeyNameList());
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(", ", at);
        std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() : comma + 2;
        size_t dots = name.find("..");
        std::vector<std::string> names{name};
        if (dots != std::string::npos) {
            names = {name.substr(0, dots), name.substr(dots + 2)};  // both ends of a range
        }
        for (const std::string& n : names) {
            EXPECT_TRUE(LookUpKey(n, upper)) << n << " from the list";
        }
    }
    for (const char* bad : {"", "f0", "f13", "escape", "aa", " ", "\xC3\x89", "spacespacespacespace"}) {
        KeyCodes codes;
        EXPECT_FALSE(LookUpKey(bad, codes)) << "'" << bad << "'";
    }
}

}  // namespace
