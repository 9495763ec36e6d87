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

// space, enter, esc, tab, backspace, a..z, 0..9, f1..f12, up, down, left,
// right, in any case ("A" is the a key). False for any other name.
bool LookUpKey(std::string_view name, KeyCodes& codes);

// The name LookUpKey gives to exactly these codes, or an empty view.
std::string_view KeyName(KeyCodes codes);

// The names LookUpKey takes, for a message: "space, enter, ..., right".
std::string_view KeyNameList();
