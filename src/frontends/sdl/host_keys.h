// SPDX-License-Identifier: MIT
// The host keyboard as the PC's. SDL's scancodes are USB HID usage IDs, so
// a key finds its row of the PC keyboard with no table of the window's own.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "../../platform/keys.h"

// SDL_Keymod bits as the keyboard's modifier flags (shift, ctrl, alt, caps
// lock, num lock; either side of a pair).
uint8_t PcModifiers(uint16_t mods);

// What INT 16h function 00h gives for the key at `key` with the modifiers
// `mods` (SDL_Keymod bits); nothing for keys the PC has not, the modifiers
// themselves and the combinations the BIOS drops.
std::optional<KeyCodes> MapHostKey(SDL_Scancode key, uint16_t mods);

// The window's own keys, which never reach the program.
enum class HostKey : uint8_t {
    None,          // the program's
    Fullscreen,    // Alt+Enter
    ReleaseMouse,  // Ctrl+Alt, while the mouse is captured
    ScaleUp,       // Ctrl+Plus (either keyboard's, and = for the + above it)
    ScaleDown,     // Ctrl+Minus
    GifClip,       // Ctrl+F12
    Screenshot,    // F12
    Undo,          // Ctrl+Z
    Redo,          // Ctrl+Y, Ctrl+Shift+Z
};
// Which of them the key `code` (as `sym` in the layout) with the modifiers
// `mods` is; `captured` while --mouse-capture holds the mouse.
HostKey WhichHostKey(SDL_Scancode code, int32_t sym, uint16_t mods, bool captured);
