// The host keyboard as a PC keyboard: physical keys to BIOS keystrokes (US
// layout, set-1 scan codes), and the typematic schedule of a held key.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

struct Keystroke {
    uint8_t character;  // 0 for keys without one
    uint8_t scan;
};

// What INT 16h function 00h gives for the key at `key` with the modifiers
// `mods` (SDL_Keymod bits: shift, ctrl, alt, caps lock, num lock); nothing for
// keys and combinations that make no keystroke (modifiers on their own, most
// Ctrl and Alt combinations of punctuation).
std::optional<Keystroke> MapHostKey(SDL_Scancode key, uint16_t mods);

// A held key repeats after TypematicDelay, then 10.9 times a second.
constexpr uint64_t TypematicDelay = 35'000'000;  // 500 ms in machine ticks
// Repeat k (k >= 1) is due when the key has been held this many ticks.
uint64_t TypematicRepeatAt(uint32_t k);
// How many repeats are due once the key has been held `held` ticks.
uint32_t TypematicRepeatsDue(uint64_t held);

// The keyboard's repeat: only the last key pressed repeats, and only while
// it is held. Times are in machine ticks.
struct Typematic {
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;  // UNKNOWN: nothing repeats
    uint64_t pressed = 0;
    uint32_t sent = 0;  // repeats already delivered
};
// Any key, a modifier too, takes the repeat over from the one before.
void TypematicPress(Typematic& typematic, SDL_Scancode key, uint64_t now);
// Releasing the repeating key stops it; releasing another changes nothing.
void TypematicRelease(Typematic& typematic, SDL_Scancode key);
// The repeats to deliver now, counted as delivered. A keyboard left unread
// would have filled the buffer long ago: at most TypematicBacklog at once.
constexpr uint32_t TypematicBacklog = 16;
uint32_t TypematicTake(Typematic& typematic, uint64_t now);
// When the next repeat is due; 0 when nothing repeats.
uint64_t TypematicNextDue(const Typematic& typematic);
