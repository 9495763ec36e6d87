// SPDX-License-Identifier: MIT
// Keystrokes through the BIOS: test, read, drop.
#pragma once

#include <cstdint>

void InitKeyboard();  // nothing to do

bool KeyPressed();  // a keystroke is waiting; it stays in the buffer
// Waits for a keystroke and removes it: its character code, or for a key
// without one its scan code with the top bit set.
uint8_t ReadKey();
void FlushKeyboard();  // drops every waiting keystroke unread
