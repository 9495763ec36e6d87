// SPDX-License-Identifier: MIT
// The program's own random generator: a 32-bit linear congruential one.
#pragma once

#include <cstdint>

#include "../platform/state_list.h"

extern uint32_t RandomSeed;
extern const StateList RandomState;  // this module's variables

// seed := seed * 134775813 + 1, then (seed * n) >> 32: a number in 0..n-1.
uint16_t Random(uint16_t n);
// Seeds from the time of day: hours * 256 + minutes in the low word,
// seconds * 256 + hundredths in the high word.
void Randomize();
