// SPDX-License-Identifier: MIT
#include "keyboard.h"

#include "../platform/pc.h"

void InitKeyboard() {}

bool KeyPressed() { return BiosKeystrokeWaiting(); }

uint8_t ReadKey() {
    const uint16_t keystroke = BiosReadKeystroke();
    const uint8_t character = static_cast<uint8_t>(keystroke & 0xFF);
    const uint8_t scan = static_cast<uint8_t>(keystroke >> 8);
    if (character != 0) {
        return character;
    }
    return static_cast<uint8_t>(scan | 0x80);
}

void FlushKeyboard() {
    // One 16-bit store: the keyboard interrupt never sees half a tail.
    BiosWriteWord(BiosKeyboardTail, BiosReadWord(BiosKeyboardHead));
}
