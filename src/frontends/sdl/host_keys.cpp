#include "host_keys.h"

#include <SDL_keycode.h>

#include <algorithm>

namespace {

// A keystroke word as the BIOS stores it: scan code high, character low.
constexpr uint16_t Word(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}

// A key that types a character. ctrl and alt are whole keystroke words,
// 0 where the combination gives nothing.
struct CharacterKey {
    SDL_Scancode host;
    uint8_t scan;
    uint8_t plain, shifted;
    uint16_t ctrl, alt;
};

constexpr CharacterKey Letter(SDL_Scancode host, uint8_t scan, char lower) {
    uint8_t c = static_cast<uint8_t>(lower);
    return {host, scan, c, static_cast<uint8_t>(c - 0x20), Word(scan, static_cast<uint8_t>(c - 'a' + 1)),
            Word(scan, 0)};
}

constexpr CharacterKey CharacterKeys[] = {
    Letter(SDL_SCANCODE_A, 0x1E, 'a'), Letter(SDL_SCANCODE_B, 0x30, 'b'),
    Letter(SDL_SCANCODE_C, 0x2E, 'c'), Letter(SDL_SCANCODE_D, 0x20, 'd'),
    Letter(SDL_SCANCODE_E, 0x12, 'e'), Letter(SDL_SCANCODE_F, 0x21, 'f'),
    Letter(SDL_SCANCODE_G, 0x22, 'g'), Letter(SDL_SCANCODE_H, 0x23, 'h'),
    Letter(SDL_SCANCODE_I, 0x17, 'i'), Letter(SDL_SCANCODE_J, 0x24, 'j'),
    Letter(SDL_SCANCODE_K, 0x25, 'k'), Letter(SDL_SCANCODE_L, 0x26, 'l'),
    Letter(SDL_SCANCODE_M, 0x32, 'm'), Letter(SDL_SCANCODE_N, 0x31, 'n'),
    Letter(SDL_SCANCODE_O, 0x18, 'o'), Letter(SDL_SCANCODE_P, 0x19, 'p'),
    Letter(SDL_SCANCODE_Q, 0x10, 'q'), Letter(SDL_SCANCODE_R, 0x13, 'r'),
    Letter(SDL_SCANCODE_S, 0x1F, 's'), Letter(SDL_SCANCODE_T, 0x14, 't'),
    Letter(SDL_SCANCODE_U, 0x16, 'u'), Letter(SDL_SCANCODE_V, 0x2F, 'v'),
    Letter(SDL_SCANCODE_W, 0x11, 'w'), Letter(SDL_SCANCODE_X, 0x2D, 'x'),
    Letter(SDL_SCANCODE_Y, 0x15, 'y'), Letter(SDL_SCANCODE_Z, 0x2C, 'z'),

    {SDL_SCANCODE_1, 0x02, '1', '!', 0, Word(0x78, 0)},
    {SDL_SCANCODE_2, 0x03, '2', '@', Word(0x03, 0x00), Word(0x79, 0)},
    {SDL_SCANCODE_3, 0x04, '3', '#', 0, Word(0x7A, 0)},
    {SDL_SCANCODE_4, 0x05, '4', '$', 0, Word(0x7B, 0)},
    {SDL_SCANCODE_5, 0x06, '5', '%', 0, Word(0x7C, 0)},
    {SDL_SCANCODE_6, 0x07, '6', '^', Word(0x07, 0x1E), Word(0x7D, 0)},
    {SDL_SCANCODE_7, 0x08, '7', '&', 0, Word(0x7E, 0)},
    {SDL_SCANCODE_8, 0x09, '8', '*', 0, Word(0x7F, 0)},
    {SDL_SCANCODE_9, 0x0A, '9', '(', 0, Word(0x80, 0)},
    {SDL_SCANCODE_0, 0x0B, '0', ')', 0, Word(0x81, 0)},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_', Word(0x0C, 0x1F), Word(0x82, 0)},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+', 0, Word(0x83, 0)},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{', Word(0x1A, 0x1B), 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}', Word(0x1B, 0x1D), 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':', 0, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"', 0, 0},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~', 0, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|', Word(0x2B, 0x1C), 0},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<', 0, 0},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>', 0, 0},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?', 0, 0},

    {SDL_SCANCODE_SPACE, 0x39, ' ', ' ', Word(0x39, ' '), Word(0x39, ' ')},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D, Word(0x1C, 0x0A), 0},
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B, Word(0x01, 0x1B), 0},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00, 0, 0},  // Shift+Tab is the scan code alone
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08, Word(0x0E, 0x7F), 0},

    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*', 0, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-', 0, 0},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+', 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/', 0, 0},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D, Word(0x1C, 0x0A), 0},
};

// A key without a character: the scan code alone, a different one with
// Shift, Ctrl or Alt (0 where the combination gives nothing).
struct FunctionKey {
    SDL_Scancode host;
    uint8_t plain, shifted, ctrl, alt;
};

constexpr FunctionKey FunctionKeys[] = {
    {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},  {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},  {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},  {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},  {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},  {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B}, {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},

    {SDL_SCANCODE_HOME, 0x47, 0x47, 0x77, 0},   {SDL_SCANCODE_UP, 0x48, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x49, 0x84, 0}, {SDL_SCANCODE_LEFT, 0x4B, 0x4B, 0x73, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x4D, 0x74, 0},  {SDL_SCANCODE_END, 0x4F, 0x4F, 0x75, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0x50, 0, 0},      {SDL_SCANCODE_PAGEDOWN, 0x51, 0x51, 0x76, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0x52, 0, 0},    {SDL_SCANCODE_DELETE, 0x53, 0x53, 0, 0},
};

// The keypad's digit keys: a digit with Num Lock (Shift inverts it), the
// cursor key of the same place without.
struct KeypadKey {
    SDL_Scancode host;
    uint8_t digit;
    SDL_Scancode cursor;  // SDL_SCANCODE_UNKNOWN: keypad 5 has none
    uint8_t scan;
};

constexpr KeypadKey KeypadKeys[] = {
    {SDL_SCANCODE_KP_7, '7', SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_KP_8, '8', SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_KP_9, '9', SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_KP_4, '4', SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_KP_5, '5', SDL_SCANCODE_UNKNOWN, 0x4C},
    {SDL_SCANCODE_KP_6, '6', SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_KP_1, '1', SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_KP_2, '2', SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_KP_3, '3', SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_KP_0, '0', SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_KP_PERIOD, '.', SDL_SCANCODE_DELETE, 0x53},
};

std::optional<Keystroke> FromWord(uint16_t word) {
    if (word == 0) return std::nullopt;
    return Keystroke{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

std::optional<Keystroke> MapFunctionKey(const FunctionKey& k, bool shift, bool ctrl, bool alt) {
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    uint8_t scan = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shifted : k.plain;
    if (scan == 0) return std::nullopt;
    return Keystroke{0, scan};
}

}  // namespace

std::optional<Keystroke> MapHostKey(SDL_Scancode key, uint16_t mods) {
    bool shift = (mods & KMOD_SHIFT) != 0;
    bool ctrl = (mods & KMOD_CTRL) != 0;
    bool alt = (mods & KMOD_ALT) != 0;
    bool caps = (mods & KMOD_CAPS) != 0;
    bool num = (mods & KMOD_NUM) != 0;

    for (const CharacterKey& k : CharacterKeys) {
        if (k.host != key) continue;
        if (alt) return FromWord(k.alt);
        if (ctrl) return FromWord(k.ctrl);
        bool isLetter = k.plain >= 'a' && k.plain <= 'z';
        bool upper = isLetter && caps ? !shift : shift;
        return Keystroke{upper ? k.shifted : k.plain, k.scan};
    }
    for (const FunctionKey& k : FunctionKeys) {
        if (k.host == key) return MapFunctionKey(k, shift, ctrl, alt);
    }
    for (const KeypadKey& k : KeypadKeys) {
        if (k.host != key) continue;
        if (!alt && !ctrl && num != shift) return Keystroke{k.digit, k.scan};
        for (const FunctionKey& f : FunctionKeys) {
            // Shift has already chosen the cursor key; it changes nothing more.
            if (f.host == k.cursor) return MapFunctionKey(f, false, ctrl, alt);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {
// 10.9 repeats a second: one every 700,000,000 / 109 ticks.
constexpr uint64_t RepeatTicksTimes109 = 700'000'000;
}  // namespace

uint64_t TypematicRepeatAt(uint32_t k) {
    if (k == 0) return 0;
    // Rounded up, so that repeat k is due exactly from this tick on.
    uint64_t steps = uint64_t{k - 1} * RepeatTicksTimes109;
    return TypematicDelay + (steps + 108) / 109;
}

uint32_t TypematicRepeatsDue(uint64_t held) {
    if (held < TypematicDelay) return 0;
    return static_cast<uint32_t>((held - TypematicDelay) * 109 / RepeatTicksTimes109 + 1);
}

void TypematicPress(Typematic& typematic, SDL_Scancode key, uint64_t now) {
    typematic.key = key;
    typematic.pressed = now;
    typematic.sent = 0;
}

void TypematicRelease(Typematic& typematic, SDL_Scancode key) {
    if (key == typematic.key) typematic.key = SDL_SCANCODE_UNKNOWN;
}

uint32_t TypematicTake(Typematic& typematic, uint64_t now) {
    if (typematic.key == SDL_SCANCODE_UNKNOWN || now < typematic.pressed) return 0;
    uint32_t due = TypematicRepeatsDue(now - typematic.pressed);
    if (due <= typematic.sent) return 0;
    uint32_t count = std::min(due - typematic.sent, TypematicBacklog);
    typematic.sent = due;
    return count;
}

uint64_t TypematicNextDue(const Typematic& typematic) {
    if (typematic.key == SDL_SCANCODE_UNKNOWN) return 0;
    return typematic.pressed + TypematicRepeatAt(typematic.sent + 1);
}
