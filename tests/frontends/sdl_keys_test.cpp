// Host keys as BIOS keystrokes, and the typematic schedule.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/sdl/host_keys.h"
#include "platform/keys.h"
#include "platform/machine.h"

namespace {

struct KeyCase {
    SDL_Scancode key;
    uint16_t mods;
    int character;  // -1: no keystroke
    int scan;
};

std::string Describe(const KeyCase& c) {
    return std::string(SDL_GetScancodeName(c.key)) + " mods " + std::to_string(c.mods);
}

TEST(HostKeys, MapsKeysAndModifiersAsTheBiosDoes) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 'A', 0x1E},
        {SDL_SCANCODE_Z, KMOD_CAPS, 'Z', 0x2C},
        {SDL_SCANCODE_Z, KMOD_CAPS | KMOD_RSHIFT, 'z', 0x2C},  // Shift undoes Caps Lock
        {SDL_SCANCODE_1, KMOD_CAPS, '1', 0x02},                // Caps Lock leaves digits alone
        {SDL_SCANCODE_C, KMOD_LCTRL, 0x03, 0x2E},
        {SDL_SCANCODE_C, KMOD_LALT, 0x00, 0x2E},
        {SDL_SCANCODE_0, KMOD_NONE, '0', 0x0B},
        {SDL_SCANCODE_2, KMOD_SHIFT, '@', 0x03},
        {SDL_SCANCODE_6, KMOD_SHIFT, '^', 0x07},
        {SDL_SCANCODE_9, KMOD_LALT, 0x00, 0x80},
        {SDL_SCANCODE_MINUS, KMOD_SHIFT, '_', 0x0C},
        {SDL_SCANCODE_EQUALS, KMOD_SHIFT, '+', 0x0D},
        {SDL_SCANCODE_LEFTBRACKET, KMOD_SHIFT, '{', 0x1A},
        {SDL_SCANCODE_SEMICOLON, KMOD_SHIFT, ':', 0x27},
        {SDL_SCANCODE_APOSTROPHE, KMOD_SHIFT, '"', 0x28},
        {SDL_SCANCODE_GRAVE, KMOD_SHIFT, '~', 0x29},
        {SDL_SCANCODE_BACKSLASH, KMOD_NONE, '\\', 0x2B},
        {SDL_SCANCODE_COMMA, KMOD_SHIFT, '<', 0x33},
        {SDL_SCANCODE_SLASH, KMOD_SHIFT, '?', 0x35},
        {SDL_SCANCODE_SEMICOLON, KMOD_LCTRL, -1, 0},
        {SDL_SCANCODE_SPACE, KMOD_SHIFT, 0x20, 0x39},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0x0A, 0x1C},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x0D, 0x1C},
        {SDL_SCANCODE_ESCAPE, KMOD_SHIFT, 0x1B, 0x01},
        {SDL_SCANCODE_TAB, KMOD_SHIFT, 0x00, 0x0F},
        {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x7F, 0x0E},
        {SDL_SCANCODE_F1, KMOD_SHIFT, 0x00, 0x54},
        {SDL_SCANCODE_F10, KMOD_LCTRL, 0x00, 0x67},
        {SDL_SCANCODE_F10, KMOD_LALT | KMOD_LCTRL, 0x00, 0x71},  // Alt comes first
        {SDL_SCANCODE_F11, KMOD_SHIFT, 0x00, 0x87},
        {SDL_SCANCODE_HOME, KMOD_NONE, 0x00, 0x47},
        {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x00, 0x73},
        {SDL_SCANCODE_DELETE, KMOD_NONE, 0x00, 0x53},
        {SDL_SCANCODE_KP_8, KMOD_NUM, '8', 0x48},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x00, 0x48},
        {SDL_SCANCODE_KP_8, KMOD_NUM | KMOD_SHIFT, 0x00, 0x48},  // Shift inverts Num Lock
        {SDL_SCANCODE_KP_7, KMOD_LCTRL | KMOD_NUM, 0x00, 0x77},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, '.', 0x53},
        {SDL_SCANCODE_KP_5, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, '*', 0x37},
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, -1, 0},
        {SDL_SCANCODE_LCTRL, KMOD_LCTRL, -1, 0},
        {SDL_SCANCODE_CAPSLOCK, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_VOLUMEUP, KMOD_NONE, -1, 0},
    };
    for (const KeyCase& c : cases) {
        std::optional<Keystroke> stroke = MapHostKey(c.key, c.mods);
        if (c.character < 0) {
            EXPECT_FALSE(stroke.has_value()) << Describe(c);
            continue;
        }
        ASSERT_TRUE(stroke.has_value()) << Describe(c);
        EXPECT_EQ(stroke->character, c.character) << Describe(c);
        EXPECT_EQ(stroke->scan, c.scan) << Describe(c);
    }
}

// The headless script's key names and the window's keys are two tables of
// the same keyboard; they must agree on every key both know.
TEST(HostKeys, AgreesWithTheNamedKeys) {
    struct Named {
        std::string name;
        SDL_Scancode key;
    };
    std::vector<Named> keys = {
        {"space", SDL_SCANCODE_SPACE}, {"enter", SDL_SCANCODE_RETURN}, {"esc", SDL_SCANCODE_ESCAPE},
        {"tab", SDL_SCANCODE_TAB},     {"backspace", SDL_SCANCODE_BACKSPACE},
        {"up", SDL_SCANCODE_UP},       {"down", SDL_SCANCODE_DOWN},
        {"left", SDL_SCANCODE_LEFT},   {"right", SDL_SCANCODE_RIGHT},
    };
    for (int i = 0; i < 26; ++i) {
        keys.push_back({std::string(1, static_cast<char>('a' + i)), static_cast<SDL_Scancode>(SDL_SCANCODE_A + i)});
    }
    const char* digits = "1234567890";  // the order of the top row
    for (int i = 0; i < 10; ++i) {
        keys.push_back({std::string(1, digits[i]), static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i)});
    }
    for (int i = 0; i < 12; ++i) {
        keys.push_back({"f" + std::to_string(i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i)});
    }
    for (const Named& k : keys) {
        KeyCodes named{};
        ASSERT_TRUE(LookUpKey(k.name, named)) << k.name;
        std::optional<Keystroke> stroke = MapHostKey(k.key, KMOD_NONE);
        ASSERT_TRUE(stroke.has_value()) << k.name;
        EXPECT_EQ(stroke->character, named.character) << k.name;
        EXPECT_EQ(stroke->scan, named.scan) << k.name;
    }
}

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
    Typematic t;
    EXPECT_EQ(TypematicTake(t, 1000 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 0u);

    TypematicPress(t, SDL_SCANCODE_A, 100 * ms);
    EXPECT_EQ(TypematicTake(t, 599 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 600 * ms);
    EXPECT_EQ(TypematicTake(t, 600 * ms), 1u);
    EXPECT_EQ(TypematicTake(t, 600 * ms), 0u);  // taken once
    EXPECT_EQ(TypematicTake(t, 691 * ms), 0u);
    EXPECT_EQ(TypematicTake(t, 692 * ms), 1u);

    TypematicPress(t, SDL_SCANCODE_LSHIFT, 700 * ms);  // a modifier takes over too
    EXPECT_EQ(TypematicTake(t, 1100 * ms), 0u);
    TypematicRelease(t, SDL_SCANCODE_A);  // not the repeating key
    EXPECT_EQ(TypematicTake(t, 1200 * ms), 1u);
    EXPECT_EQ(t.key, SDL_SCANCODE_LSHIFT);
    TypematicRelease(t, SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(TypematicTake(t, 5000 * ms), 0u);
    EXPECT_EQ(TypematicNextDue(t), 0u);

    // Left unread for a minute, a key delivers a buffer's worth, not 650.
    TypematicPress(t, SDL_SCANCODE_B, 0);
    EXPECT_EQ(TypematicTake(t, 60'000 * ms), TypematicBacklog);
    EXPECT_EQ(TypematicTake(t, 60'000 * ms), 0u);
    uint64_t next = TypematicNextDue(t);
    EXPECT_GT(next, 60'000 * ms);
    EXPECT_EQ(TypematicTake(t, next - 1), 0u);
    EXPECT_EQ(TypematicTake(t, next), 1u);
}

}  // namespace
