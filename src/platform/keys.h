// SPDX-License-Identifier: MIT
// The PC keyboard (US layout, 101 keys): one row a physical key, giving
// what the BIOS makes of it, and the names by which the hosts find it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A keystroke as INT 16h function 00h gives it.
struct KeyCodes {
    uint8_t character;  // 0 for keys without one
    uint8_t scan;
};

enum class KeyKind : uint8_t {
    Character,  // types a character: plain, shifted, Ctrl and Alt words
    Function,   // the scan code alone, another with Shift, Ctrl or Alt
    Keypad,     // a digit with Num Lock, its cursor twin without
    Modifier,   // Shift, Ctrl, Alt and the locks: no keystroke of their own
};

struct PcKey {
    // The key's identity on any host: the USB HID usage ID (keyboard page)
    // and the standard physical-key name ("KeyA", "BracketLeft",
    // "NumpadEnter"), both named after this keyboard's positions.
    uint16_t usage;
    std::string_view code;
    std::string_view name;  // the script language's name, or empty
    KeyKind kind;
    uint8_t scan;            // set-1 scan code
    uint8_t plain, shifted;  // Character: its characters; Keypad: plain is the digit
    uint16_t ctrl, alt;      // Character: whole keystroke words, 0 where none
    // Function: the scan codes with Shift, Ctrl and Alt, 0 where none.
    uint8_t shiftScan, ctrlScan, altScan;
    uint16_t twin;  // Keypad: the usage of its cursor key, 0 for none
};

// Every key, in scan code order.
std::span<const PcKey> PcKeyboard();

// The row of a USB HID usage ID or of a physical-key name; null for keys
// this keyboard has not.
const PcKey* KeyByUsage(uint16_t usage);
const PcKey* KeyByCode(std::string_view code);

// Modifier flags of the keyboard's own, as the hosts report them.
enum : uint8_t {
    ModShift = 1,
    ModCtrl = 2,
    ModAlt = 4,
    ModCaps = 8,  // Caps Lock on
    ModNum = 16,  // Num Lock on
};

// What INT 16h function 00h gives for `key` struck with `modifiers`;
// nothing for the modifiers themselves and for the combinations the BIOS
// drops (most Ctrl and Alt combinations of punctuation).
std::optional<KeyCodes> KeyStroke(const PcKey& key, uint8_t modifiers);

// space, enter, esc, tab, backspace, a..z, 0..9, f1..f12, up, down, left,
// right, in any case ("A" is the a key). False for any other name.
bool LookUpKey(std::string_view name, KeyCodes& codes);

// The name LookUpKey gives to exactly these codes, or an empty view.
std::string_view KeyName(KeyCodes codes);

// The names LookUpKey takes, for a message: "space, enter, ..., right".
std::string_view KeyNameList();
