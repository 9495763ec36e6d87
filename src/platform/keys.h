// The keys of a US keyboard by name, as the BIOS gives them: character code
// and set-1 scan code. Shared by the frontends that turn names or host keys
// into keystrokes.
#pragma once

#include <cstdint>
#include <string_view>

struct KeyCodes {
    uint8_t character;
    uint8_t scan;
};

// space, enter, esc, tab, backspace, a..z (lower case), 0..9, f1..f12, up,
// down, left, right. False for any other name.
bool LookUpKey(std::string_view name, KeyCodes& codes);

// The name LookUpKey gives to exactly these codes, or an empty view.
std::string_view KeyName(KeyCodes codes);
