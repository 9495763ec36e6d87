// SPDX-License-Identifier: MIT
// Straight lines between any two points of the signed 16-bit plane, clipped
// in integers edge by edge, stepped in unit steps.
#pragma once

#include <cmath>
#include <cstdint>

#include "surface.h"

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColorIndex color);

// One coordinate of the unit steps between two points of the surface, in
// 16.48 fixed point with a half added, so that its integer part is the
// pixel. Summed in integers it needs no rounding per step, yet for every
// line between two points of the surface it gives the same pixels as the
// running sum of doubles v, v + s, v + s + s, ... rounded to nearest: the
// line tests compare the two for all of them.
struct SteppedCoordinate {
    int64_t value;
    int64_t step;
};
constexpr int FixedPointBits = 48;

inline SteppedCoordinate StartStepping(int16_t v, double s) {
    // s * 2^48 is exact, and |s| <= 1; the step is truncated to an integer.
    return {(int64_t{v} << FixedPointBits) + (int64_t{1} << (FixedPointBits - 1)),
            static_cast<int64_t>(s * static_cast<double>(int64_t{1} << FixedPointBits))};
}
inline int32_t SteppedPixel(SteppedCoordinate c) { return static_cast<int32_t>(c.value >> FixedPointBits); }
inline void Step(SteppedCoordinate& c) { c.value += c.step; }
