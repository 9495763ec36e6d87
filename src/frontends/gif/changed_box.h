// SPDX-License-Identifier: MIT
// Where a 320 x 200 picture of indices changed from the one before: what
// each timelapse frame after the first holds.
#pragma once

#include <cstdint>

struct ChangedBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
};

// The smallest box holding every pixel where `a` and `b` differ, found 8
// bytes at a time; a single pixel when none does (a frame must cover at
// least one).
ChangedBox FindChangedBox(const uint8_t* a, const uint8_t* b);
