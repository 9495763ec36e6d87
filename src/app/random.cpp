// SPDX-License-Identifier: MIT
#include "random.h"

#include "../platform/pc.h"

// Draws numbers from one shared seed that Random advances at each call, so equal seeds give equal
// sequences.
uint32_t RandomSeed = 0;

constexpr StateVariable RandomVariables[] = {M13_STATE(RandomSeed)};
const StateList RandomState = RandomVariables;

uint16_t Random(uint16_t n) {
    RandomSeed = RandomSeed * 134775813u + 1u;
    // For n = 256 this is the seed's top byte; n = 0 gives 0.
    return static_cast<uint16_t>((uint64_t{RandomSeed} * n) >> 32);
}

void Randomize() {
    const DosTime time = DosGetTime();
    const uint32_t low = uint32_t{time.hours} * 256 + time.minutes;
    const uint32_t high = uint32_t{time.seconds} * 256 + time.hundredths;
    RandomSeed = (high << 16) | low;
}
