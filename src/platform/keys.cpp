// SPDX-License-Identifier: MIT
#include "keys.h"

namespace {

// A keystroke word as the BIOS stores it: scan code high, character low.
constexpr uint16_t Word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// ctrl and alt arrive as whole words because their scan byte can differ from the key's own: Digit1
// has scan 02h but its Alt word is 7800h. An argument of 0 makes KeyStroke return nothing for that
// combination.
constexpr PcKey Character(uint16_t usage, std::string_view code, std::string_view name, uint8_t scan, uint8_t plain,
                          uint8_t shifted, uint16_t ctrl, uint16_t alt) {
    // The list is positional, in the order of PcKey's fields; the four zeros are shiftScan,
    // ctrlScan, altScan and twin.
    return {usage, code, name, KeyKind::Character, scan, plain, shifted, ctrl, alt, 0, 0, 0, 0};
}

// Ctrl gives the letter's control code, Alt the scan code alone.
constexpr PcKey Letter(uint16_t usage, std::string_view code, std::string_view name, uint8_t scan) {
    // The name must be a lower-case letter, since the Shift and Ctrl characters are computed from
    // it. "c" with scan 2Eh gives 63h, 43h and the words 2E03h and 2E00h.
    uint8_t lower = static_cast<uint8_t>(name[0]);
    return Character(usage, code, name, scan, lower, static_cast<uint8_t>(lower - 0x20),
                     Word(scan, static_cast<uint8_t>(lower - 'a' + 1)), Word(scan, 0));
}

// Shift, Ctrl and Alt replace the scan code instead of adding a character, and 0 drops the
// combination. A key that Shift leaves alone must therefore repeat its own scan code as shiftScan,
// as Home does with 47h twice.
constexpr PcKey Function(uint16_t usage, std::string_view code, std::string_view name, uint8_t scan, uint8_t shiftScan,
                         uint8_t ctrlScan, uint8_t altScan) {
    return {usage, code, name, KeyKind::Function, scan, 0, 0, 0, 0, shiftScan, ctrlScan, altScan, 0};
}

// The name stays empty, so LookUpKey and KeyName never answer with a keypad row.
constexpr PcKey Keypad(uint16_t usage, std::string_view code, uint8_t scan, char digit, uint16_t twin) {
    return {usage, code, {}, KeyKind::Keypad, scan, static_cast<uint8_t>(digit), 0, 0, 0, 0, 0, 0, twin};
}

constexpr PcKey Modifier(uint16_t usage, std::string_view code, uint8_t scan) {
    return {usage, code, {}, KeyKind::Modifier, scan, 0, 0, 0, 0, 0, 0, 0, 0};
}

// The cursor keys the keypad's digits stand for without Num Lock.
constexpr uint16_t InsertUsage = 0x49, HomeUsage = 0x4A, PageUpUsage = 0x4B, DeleteUsage = 0x4C, EndUsage = 0x4D,
                   PageDownUsage = 0x4E, RightUsage = 0x4F, LeftUsage = 0x50, DownUsage = 0x51, UpUsage = 0x52;

// In usage order. The top row's Alt words run 78h..83h; only 2, 6 and -
// have a Ctrl word (NUL, RS, US).
// clang-format off
constexpr PcKey Keys[] = {
    Letter(0x04, "KeyA", "a", 0x1E), Letter(0x05, "KeyB", "b", 0x30), Letter(0x06, "KeyC", "c", 0x2E),
    Letter(0x07, "KeyD", "d", 0x20), Letter(0x08, "KeyE", "e", 0x12), Letter(0x09, "KeyF", "f", 0x21),
    Letter(0x0A, "KeyG", "g", 0x22), Letter(0x0B, "KeyH", "h", 0x23), Letter(0x0C, "KeyI", "i", 0x17),
    Letter(0x0D, "KeyJ", "j", 0x24), Letter(0x0E, "KeyK", "k", 0x25), Letter(0x0F, "KeyL", "l", 0x26),
    Letter(0x10, "KeyM", "m", 0x32), Letter(0x11, "KeyN", "n", 0x31), Letter(0x12, "KeyO", "o", 0x18),
    Letter(0x13, "KeyP", "p", 0x19), Letter(0x14, "KeyQ", "q", 0x10), Letter(0x15, "KeyR", "r", 0x13),
    Letter(0x16, "KeyS", "s", 0x1F), Letter(0x17, "KeyT", "t", 0x14), Letter(0x18, "KeyU", "u", 0x16),
    Letter(0x19, "KeyV", "v", 0x2F), Letter(0x1A, "KeyW", "w", 0x11), Letter(0x1B, "KeyX", "x", 0x2D),
    Letter(0x1C, "KeyY", "y", 0x15), Letter(0x1D, "KeyZ", "z", 0x2C),

    Character(0x1E, "Digit1", "1", 0x02, '1', '!', 0, Word(0x78, 0)),
    Character(0x1F, "Digit2", "2", 0x03, '2', '@', Word(0x03, 0x00), Word(0x79, 0)),
    Character(0x20, "Digit3", "3", 0x04, '3', '#', 0, Word(0x7A, 0)),
    Character(0x21, "Digit4", "4", 0x05, '4', '$', 0, Word(0x7B, 0)),
    Character(0x22, "Digit5", "5", 0x06, '5', '%', 0, Word(0x7C, 0)),
    Character(0x23, "Digit6", "6", 0x07, '6', '^', Word(0x07, 0x1E), Word(0x7D, 0)),
    Character(0x24, "Digit7", "7", 0x08, '7', '&', 0, Word(0x7E, 0)),
    Character(0x25, "Digit8", "8", 0x09, '8', '*', 0, Word(0x7F, 0)),
    Character(0x26, "Digit9", "9", 0x0A, '9', '(', 0, Word(0x80, 0)),
    Character(0x27, "Digit0", "0", 0x0B, '0', ')', 0, Word(0x81, 0)),

    Character(0x28, "Enter", "enter", 0x1C, 0x0D, 0x0D, Word(0x1C, 0x0A), 0),
    Character(0x29, "Escape", "esc", 0x01, 0x1B, 0x1B, Word(0x01, 0x1B), 0),
    Character(0x2A, "Backspace", "backspace", 0x0E, 0x08, 0x08, Word(0x0E, 0x7F), 0),
    Character(0x2B, "Tab", "tab", 0x0F, 0x09, 0x00, 0, 0),  // Shift+Tab is the scan code alone
    Character(0x2C, "Space", "space", 0x39, ' ', ' ', Word(0x39, ' '), Word(0x39, ' ')),
    Character(0x2D, "Minus", {}, 0x0C, '-', '_', Word(0x0C, 0x1F), Word(0x82, 0)),
    Character(0x2E, "Equal", {}, 0x0D, '=', '+', 0, Word(0x83, 0)),
    Character(0x2F, "BracketLeft", {}, 0x1A, '[', '{', Word(0x1A, 0x1B), 0),
    Character(0x30, "BracketRight", {}, 0x1B, ']', '}', Word(0x1B, 0x1D), 0),
    Character(0x31, "Backslash", {}, 0x2B, '\\', '|', Word(0x2B, 0x1C), 0),
    Character(0x33, "Semicolon", {}, 0x27, ';', ':', 0, 0),
    Character(0x34, "Quote", {}, 0x28, '\'', '"', 0, 0),
    Character(0x35, "Backquote", {}, 0x29, '`', '~', 0, 0),
    Character(0x36, "Comma", {}, 0x33, ',', '<', 0, 0),
    Character(0x37, "Period", {}, 0x34, '.', '>', 0, 0),
    Character(0x38, "Slash", {}, 0x35, '/', '?', 0, 0),
    Modifier(0x39, "CapsLock", 0x3A),

    Function(0x3A, "F1", "f1", 0x3B, 0x54, 0x5E, 0x68),   Function(0x3B, "F2", "f2", 0x3C, 0x55, 0x5F, 0x69),
    Function(0x3C, "F3", "f3", 0x3D, 0x56, 0x60, 0x6A),   Function(0x3D, "F4", "f4", 0x3E, 0x57, 0x61, 0x6B),
    Function(0x3E, "F5", "f5", 0x3F, 0x58, 0x62, 0x6C),   Function(0x3F, "F6", "f6", 0x40, 0x59, 0x63, 0x6D),
    Function(0x40, "F7", "f7", 0x41, 0x5A, 0x64, 0x6E),   Function(0x41, "F8", "f8", 0x42, 0x5B, 0x65, 0x6F),
    Function(0x42, "F9", "f9", 0x43, 0x5C, 0x66, 0x70),   Function(0x43, "F10", "f10", 0x44, 0x5D, 0x67, 0x71),
    Function(0x44, "F11", "f11", 0x85, 0x87, 0x89, 0x8B), Function(0x45, "F12", "f12", 0x86, 0x88, 0x8A, 0x8C),
    Modifier(0x47, "ScrollLock", 0x46),

    // The cursor block: Shift changes nothing, Alt gives nothing.
    Function(InsertUsage, "Insert", {}, 0x52, 0x52, 0, 0),
    Function(HomeUsage, "Home", {}, 0x47, 0x47, 0x77, 0),
    Function(PageUpUsage, "PageUp", {}, 0x49, 0x49, 0x84, 0),
    Function(DeleteUsage, "Delete", {}, 0x53, 0x53, 0, 0),
    Function(EndUsage, "End", {}, 0x4F, 0x4F, 0x75, 0),
    Function(PageDownUsage, "PageDown", {}, 0x51, 0x51, 0x76, 0),
    Function(RightUsage, "ArrowRight", "right", 0x4D, 0x4D, 0x74, 0),
    Function(LeftUsage, "ArrowLeft", "left", 0x4B, 0x4B, 0x73, 0),
    Function(DownUsage, "ArrowDown", "down", 0x50, 0x50, 0, 0),
    Function(UpUsage, "ArrowUp", "up", 0x48, 0x48, 0, 0),

    Modifier(0x53, "NumLock", 0x45),
    Character(0x54, "NumpadDivide", {}, 0x35, '/', '/', 0, 0),
    Character(0x55, "NumpadMultiply", {}, 0x37, '*', '*', 0, 0),
    Character(0x56, "NumpadSubtract", {}, 0x4A, '-', '-', 0, 0),
    Character(0x57, "NumpadAdd", {}, 0x4E, '+', '+', 0, 0),
    Character(0x58, "NumpadEnter", {}, 0x1C, 0x0D, 0x0D, Word(0x1C, 0x0A), 0),
    Keypad(0x59, "Numpad1", 0x4F, '1', EndUsage),      Keypad(0x5A, "Numpad2", 0x50, '2', DownUsage),
    Keypad(0x5B, "Numpad3", 0x51, '3', PageDownUsage), Keypad(0x5C, "Numpad4", 0x4B, '4', LeftUsage),
    Keypad(0x5D, "Numpad5", 0x4C, '5', 0),             Keypad(0x5E, "Numpad6", 0x4D, '6', RightUsage),
    Keypad(0x5F, "Numpad7", 0x47, '7', HomeUsage),     Keypad(0x60, "Numpad8", 0x48, '8', UpUsage),
    Keypad(0x61, "Numpad9", 0x49, '9', PageUpUsage),   Keypad(0x62, "Numpad0", 0x52, '0', InsertUsage),
    Keypad(0x63, "NumpadDecimal", 0x53, '.', DeleteUsage),

    Modifier(0xE0, "ControlLeft", 0x1D), Modifier(0xE1, "ShiftLeft", 0x2A), Modifier(0xE2, "AltLeft", 0x38),
    Modifier(0xE4, "ControlRight", 0x1D), Modifier(0xE5, "ShiftRight", 0x36), Modifier(0xE6, "AltRight", 0x38),
};
// clang-format on

std::optional<KeyCodes> FromWord(uint16_t word) {
    // Only the whole word counts as absent. An Alt word such as 7800h has character 0 and still
    // yields a keystroke, with scan 78h.
    if (word == 0) {
        return std::nullopt;
    }
    return KeyCodes{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

}  // namespace

std::span<const PcKey> PcKeyboard() { return Keys; }

// A search and not an index, because the usages have gaps, 32h and 46h among them. No row has
// usage 0, which leaves 0 free to mean no twin.
const PcKey* KeyByUsage(uint16_t usage) {
    for (const PcKey& key : Keys) {
        if (key.usage == usage) {
            return &key;
        }
    }
    return nullptr;
}

const PcKey* KeyByCode(std::string_view code) {
    for (const PcKey& key : Keys) {
        if (key.code == code) {
            return &key;
        }
    }
    return nullptr;
}

// The row's kind decides which flags matter: ModCaps counts only for letters and ModNum only for
// keypad rows. A keypad row may call this function again for its cursor twin, a Function row,
// where the recursion ends.
std::optional<KeyCodes> KeyStroke(const PcKey& key, uint8_t modifiers) {
    const bool shift = (modifiers & ModShift) != 0;
    const bool ctrl = (modifiers & ModCtrl) != 0;
    const bool alt = (modifiers & ModAlt) != 0;
    switch (key.kind) {
        case KeyKind::Character: {
            // Alt wins over Ctrl, and a missing Alt word does not fall back to the Ctrl word:
            // Ctrl+Alt+Enter gives nothing though Ctrl+Enter gives 1C0Ah.
            if (alt) {
                return FromWord(key.alt);
            }
            // Shift and Caps Lock have no say once Ctrl is down, so Ctrl+Shift+A is 1E01h just
            // like Ctrl+A.
            if (ctrl) {
                return FromWord(key.ctrl);
            }
            // Caps Lock capitalises letters only, and Shift undoes it.
            const bool letter = key.plain >= 'a' && key.plain <= 'z';
            // With Caps Lock on, the A key types 'A' alone and 'a' with Shift, while the 1 key
            // still types '1' alone and '!' with Shift.
            const bool upper = letter && (modifiers & ModCaps) ? !shift : shift;
            return KeyCodes{upper ? key.shifted : key.plain, key.scan};
        }
        case KeyKind::Function: {
            // The BIOS looks at Alt first, then Ctrl, then Shift.
            uint8_t scan = alt ? key.altScan : ctrl ? key.ctrlScan : shift ? key.shiftScan : key.scan;
            if (scan == 0) {
                return std::nullopt;
            }
            return KeyCodes{0, scan};
        }
        case KeyKind::Keypad: {
            // Shift inverts Num Lock.
            if (!alt && !ctrl && ((modifiers & ModNum) != 0) != shift) {
                // The comparison is an exclusive or: Numpad7 types '7' with Num Lock alone or
                // Shift alone, and acts as Home with both or neither.
                return KeyCodes{key.plain, key.scan};
            }
            // Ctrl or Alt brings the key here whatever Num Lock says, so Ctrl+Numpad7 is
            // Ctrl+Home, scan 77h. Numpad5 has no twin and gives nothing.
            const PcKey* twin = key.twin != 0 ? KeyByUsage(key.twin) : nullptr;
            if (twin == nullptr) {
                return std::nullopt;
            }
            // Shift has already chosen the cursor key; it changes nothing more.
            return KeyStroke(*twin, static_cast<uint8_t>(modifiers & (ModCtrl | ModAlt)));
        }
        case KeyKind::Modifier: break;
    }
    return std::nullopt;
}

// codes is written only on success; on false it keeps what the caller had in it.
bool LookUpKey(std::string_view given, KeyCodes& codes) {
    // Names are case-blind: "Space", "ESC" and "A" name keys as the lower
    // case does ("A" is the a key; a capital is a CHAR SCAN pair).
    char lowered[16];
    // An empty name has to be refused, because it would match the first row that has no name. The
    // upper limit keeps the copy below inside lowered; the longest name in the table has 9
    // characters.
    if (given.empty() || given.size() > sizeof lowered) {
        return false;
    }
    for (size_t i = 0; i < given.size(); ++i) {
        char c = given[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view name(lowered, given.size());
    for (const PcKey& key : Keys) {
        if (key.name == name) {
            // The dereference relies on each named row giving a keystroke without modifiers.
            // Naming a Modifier row or Numpad5 would break that, here and in KeyName.
            codes = *KeyStroke(key, 0);
            return true;
        }
    }
    return false;
}

// The reverse of LookUpKey: each named key is struck without modifiers and the result compared.
// Character 61h with scan 1Eh is "a", but 41h with the same scan has no name.
std::string_view KeyName(KeyCodes codes) {
    for (const PcKey& key : Keys) {
        if (key.name.empty()) {
            continue;
        }
        KeyCodes plain = *KeyStroke(key, 0);
        // Both bytes are needed: the arrows and F keys share character 0 and differ in scan alone.
        // The keypad's Enter yields the same pair as the main one and so is called "enter" too.
        if (plain.character == codes.character && plain.scan == codes.scan) {
            return key.name;
        }
    }
    return {};
}

std::string_view KeyNameList() {
    // Written by hand, not built from Keys, so a name added to or removed from the table must be
    // changed here as well.
    return "space, enter, esc, tab, backspace, a..z, 0..9, f1..f12, up, down, left, right";
}
