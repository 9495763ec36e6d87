// SPDX-License-Identifier: MIT
// The window's keys: SDL scancodes find the PC keyboard's rows as USB HID
// usage IDs, and SDL's modifier bits become the keyboard's flags.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "frontends/sdl/host_keys.h"
#include "platform/keys.h"
#include "support/keystroke.h"

namespace {

// Every key of the table, by SDL's name for it: if SDL's scancode were not
// the row's usage ID, the window would type another key.
TEST(HostKeys, EveryScancodeIsItsKeysUsageId) {
    // Each row ties a scancode to the name the table must give it; the names are string literals,
    // so the views stay valid for the whole test.
    struct Pair {
        SDL_Scancode scancode;
        std::string_view code;
    };
    // clang-format off
    const Pair pairs[] = {
        {SDL_SCANCODE_A, "KeyA"}, {SDL_SCANCODE_B, "KeyB"}, {SDL_SCANCODE_C, "KeyC"}, {SDL_SCANCODE_D, "KeyD"},
        {SDL_SCANCODE_E, "KeyE"}, {SDL_SCANCODE_F, "KeyF"}, {SDL_SCANCODE_G, "KeyG"}, {SDL_SCANCODE_H, "KeyH"},
        {SDL_SCANCODE_I, "KeyI"}, {SDL_SCANCODE_J, "KeyJ"}, {SDL_SCANCODE_K, "KeyK"}, {SDL_SCANCODE_L, "KeyL"},
        {SDL_SCANCODE_M, "KeyM"}, {SDL_SCANCODE_N, "KeyN"}, {SDL_SCANCODE_O, "KeyO"}, {SDL_SCANCODE_P, "KeyP"},
        {SDL_SCANCODE_Q, "KeyQ"}, {SDL_SCANCODE_R, "KeyR"}, {SDL_SCANCODE_S, "KeyS"}, {SDL_SCANCODE_T, "KeyT"},
        {SDL_SCANCODE_U, "KeyU"}, {SDL_SCANCODE_V, "KeyV"}, {SDL_SCANCODE_W, "KeyW"}, {SDL_SCANCODE_X, "KeyX"},
        {SDL_SCANCODE_Y, "KeyY"}, {SDL_SCANCODE_Z, "KeyZ"},
        {SDL_SCANCODE_1, "Digit1"}, {SDL_SCANCODE_2, "Digit2"}, {SDL_SCANCODE_3, "Digit3"},
        {SDL_SCANCODE_4, "Digit4"}, {SDL_SCANCODE_5, "Digit5"}, {SDL_SCANCODE_6, "Digit6"},
        {SDL_SCANCODE_7, "Digit7"}, {SDL_SCANCODE_8, "Digit8"}, {SDL_SCANCODE_9, "Digit9"},
        {SDL_SCANCODE_0, "Digit0"},
        {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_BACKSPACE, "Backspace"},
        {SDL_SCANCODE_TAB, "Tab"}, {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_MINUS, "Minus"},
        {SDL_SCANCODE_EQUALS, "Equal"}, {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
        {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
        {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
        {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_COMMA, "Comma"}, {SDL_SCANCODE_PERIOD, "Period"},
        {SDL_SCANCODE_SLASH, "Slash"}, {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
        {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"}, {SDL_SCANCODE_F4, "F4"},
        {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"}, {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"},
        {SDL_SCANCODE_F9, "F9"}, {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
        {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"}, {SDL_SCANCODE_INSERT, "Insert"}, {SDL_SCANCODE_HOME, "Home"},
        {SDL_SCANCODE_PAGEUP, "PageUp"}, {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"},
        {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_RIGHT, "ArrowRight"}, {SDL_SCANCODE_LEFT, "ArrowLeft"},
        {SDL_SCANCODE_DOWN, "ArrowDown"}, {SDL_SCANCODE_UP, "ArrowUp"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
        {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"}, {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
        {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"}, {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
        {SDL_SCANCODE_KP_ENTER, "NumpadEnter"}, {SDL_SCANCODE_KP_1, "Numpad1"}, {SDL_SCANCODE_KP_2, "Numpad2"},
        {SDL_SCANCODE_KP_3, "Numpad3"}, {SDL_SCANCODE_KP_4, "Numpad4"}, {SDL_SCANCODE_KP_5, "Numpad5"},
        {SDL_SCANCODE_KP_6, "Numpad6"}, {SDL_SCANCODE_KP_7, "Numpad7"}, {SDL_SCANCODE_KP_8, "Numpad8"},
        {SDL_SCANCODE_KP_9, "Numpad9"}, {SDL_SCANCODE_KP_0, "Numpad0"}, {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
        {SDL_SCANCODE_LCTRL, "ControlLeft"}, {SDL_SCANCODE_LSHIFT, "ShiftLeft"}, {SDL_SCANCODE_LALT, "AltLeft"},
        {SDL_SCANCODE_RCTRL, "ControlRight"}, {SDL_SCANCODE_RSHIFT, "ShiftRight"}, {SDL_SCANCODE_RALT, "AltRight"},
    };
    // clang-format on
    std::set<std::string_view> checked;
    // Forward pass: from SDL's scancode to the table's row. The second loop goes the other way, so
    // the two together catch a wrong row as well as a row left out of the list.
    for (const Pair& p : pairs) {
        // The number goes in unchanged, with no translation table between: SDL_SCANCODE_A is 4,
        // and 4 is the HID keyboard usage of A, so the row found must be KeyA.
        const PcKey* key = KeyByUsage(static_cast<uint16_t>(p.scancode));
        // ASSERT, since the next lines read through the pointer: a scancode without a row ends the
        // test here, before the second loop.
        ASSERT_NE(key, nullptr) << SDL_GetScancodeName(p.scancode);
        EXPECT_EQ(key->code, p.code) << SDL_GetScancodeName(p.scancode);
        // The name kept is the one found in the table, not the one expected, so a row counts as
        // covered once a lookup has really reached it.
        checked.insert(key->code);
    }
    // Reverse pass: a row added to the keyboard table without a pair above fails here by name, so
    // the list has to grow with the table.
    for (const PcKey& key : PcKeyboard()) {
        EXPECT_TRUE(checked.count(key.code)) << key.code << " has no SDL scancode checked here";
    }
}

// One key press as SDL reports it, and the BIOS keystroke it must turn into.
struct ModCase {
    SDL_Scancode key;
    // KMOD_ bits, ORed together where several are down: KMOD_CAPS | KMOD_RSHIFT is 0x2000 | 0x0002
    // = 0x2002.
    uint16_t mods;
    // An int, so that -1 stays apart from 0x00, which is a real result: Alt+C gives character 0x00
    // with scan code 0x2E.
    int character;  // -1: no keystroke
    // Where the character is 0x00 this alone names the key, as with keypad 8 without NumLock,
    // 0x48. The rows without a keystroke put 0 here.
    int scan;
};

// Either key of a pair counts, and the locks come through as the BIOS
// would see them; keys the PC has not make nothing.
TEST(HostKeys, SdlModifiersAreTheKeyboardsFlags) {
    // Caps Lock and Shift cancel out, so Z with both is 'z'. Ctrl keeps a letter's low five bits:
    // 'C' is 0x43, and 0x43 & 0x1F = 0x03. With Ctrl and Alt both down on F10, Alt wins: 0x71 is
    // the Alt+F10 code, where Ctrl+F10 would be 0x67. A Shift press carries its own modifier bit
    // and still makes no keystroke.
    const ModCase cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, 'a', 0x1E},
        {SDL_SCANCODE_A, KMOD_LSHIFT, 'A', 0x1E},
        {SDL_SCANCODE_A, KMOD_RSHIFT, 'A', 0x1E},
        {SDL_SCANCODE_Z, KMOD_CAPS, 'Z', 0x2C},
        {SDL_SCANCODE_Z, KMOD_CAPS | KMOD_RSHIFT, 'z', 0x2C},
        {SDL_SCANCODE_C, KMOD_LCTRL, 0x03, 0x2E},
        {SDL_SCANCODE_C, KMOD_RCTRL, 0x03, 0x2E},
        {SDL_SCANCODE_C, KMOD_LALT, 0x00, 0x2E},
        {SDL_SCANCODE_C, KMOD_RALT, 0x00, 0x2E},
        {SDL_SCANCODE_KP_8, KMOD_NUM, '8', 0x48},
        {SDL_SCANCODE_KP_8, KMOD_NONE, 0x00, 0x48},
        {SDL_SCANCODE_F10, KMOD_LALT | KMOD_LCTRL, 0x00, 0x71},
        {SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, -1, 0},
        {SDL_SCANCODE_VOLUMEUP, KMOD_NONE, -1, 0},
        {SDL_SCANCODE_UNKNOWN, KMOD_NONE, -1, 0},
    };
    for (const ModCase& c : cases) {
        // The modifiers are printed in decimal, so right Ctrl, 0x0080, reads as 128. They also
        // tell apart the rows that share a key, such as the five for C and A with a modifier held.
        std::string what = std::string(SDL_GetScancodeName(c.key)) + " mods " + std::to_string(c.mods);
        EXPECT_TRUE(SameKeystroke(MapHostKey(c.key, c.mods), c.character, c.scan)) << what;
    }
}

// The window's own keys, and the near misses that stay the program's.
TEST(HostKeys, TheWindowsOwnKeysAndOnlyThose) {
    // A key press together with the window's mouse state, and the action it must select.
    struct Case {
        SDL_Scancode code;
        // Given beside the scancode because WhichHostKey takes both; each row names the same key
        // in the two forms.
        SDL_Keycode sym;
        uint16_t mods;
        // Whether the window holds the mouse. It decides the outcome for Ctrl+Alt: the same left
        // Ctrl press with Alt held is ReleaseMouse when true and None when false.
        bool captured;
        HostKey expected;
    };
    // Ctrl+Alt may be completed by either key, so one row has Ctrl arriving with Alt held and
    // another has Alt arriving with Ctrl held; the modifiers there name just the key already down.
    // Left and right modifiers are mixed across the rows so that a check for one side alone would
    // fail. Shift turns Ctrl+Z from Undo into Redo, while Ctrl+Y is Redo without it.
    const Case cases[] = {
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false, HostKey::Fullscreen},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, false, HostKey::Fullscreen},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, false, HostKey::None},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LALT, true, HostKey::ReleaseMouse},
        {SDL_SCANCODE_RALT, SDLK_RALT, KMOD_LCTRL, true, HostKey::ReleaseMouse},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LALT, false, HostKey::None},  // nothing captured
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL, false, HostKey::ScaleUp},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_RCTRL, false, HostKey::ScaleUp},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LCTRL, false, HostKey::ScaleDown},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LCTRL | KMOD_LALT, false, HostKey::None},  // Ctrl+Alt+=: the PC's
        {SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NONE, false, HostKey::None},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, false, HostKey::Screenshot},
        {SDL_SCANCODE_F12, SDLK_F12, KMOD_RCTRL, false, HostKey::GifClip},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, false, HostKey::Undo},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, false, HostKey::Redo},
        {SDL_SCANCODE_Y, SDLK_y, KMOD_RCTRL, false, HostKey::Redo},
        {SDL_SCANCODE_Z, SDLK_z, KMOD_NONE, false, HostKey::None},
    };
    // EXPECT rather than ASSERT: the rows don't depend on each other, so one wrong answer still
    // lets the rest be checked. The modifiers print in decimal, left Ctrl with left Alt as 64 +
    // 256 = 320.
    for (const Case& c : cases) {
        EXPECT_EQ(WhichHostKey(c.code, c.sym, c.mods, c.captured), c.expected)
            << SDL_GetScancodeName(c.code) << " with modifiers " << c.mods;
    }
}

}  // namespace
