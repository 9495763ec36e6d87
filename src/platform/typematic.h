// SPDX-License-Identifier: MIT
// The keyboard's repeat of a held key, in machine ticks: after
// TypematicDelay, then 10.9 times a second. Hosts name keys by any plain
// integer of their own, 0 for none.
#pragma once

#include <cstdint>

#include "machine.h"

constexpr uint64_t TypematicDelay = TicksPerSecond / 2;
// Repeat k (k >= 1) is due when the key has been held this many ticks.
uint64_t TypematicRepeatAt(uint32_t k);
// How many repeats are due once the key has been held `held` ticks.
uint32_t TypematicRepeatsDue(uint64_t held);

// Only the last key pressed repeats, and only while it is held.
struct Typematic {
    uint32_t key = 0;  // 0: nothing repeats
    uint64_t pressed = 0;
    uint32_t sent = 0;  // repeats already delivered
};
// Any key, a modifier too, takes the repeat over from the one before.
void TypematicPress(Typematic& typematic, uint32_t key, uint64_t now);
// Releasing the repeating key stops it; releasing another changes nothing.
void TypematicRelease(Typematic& typematic, uint32_t key);
// The repeats to deliver now, counted as delivered. A keyboard left unread
// would have filled the buffer long ago: at most TypematicBacklog at once.
constexpr uint32_t TypematicBacklog = 16;
uint32_t TypematicTake(Typematic& typematic, uint64_t now);
// When the next repeat is due; 0 when nothing repeats.
uint64_t TypematicNextDue(const Typematic& typematic);
