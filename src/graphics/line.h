// Straight lines between any two points of the signed 16-bit plane, clipped
// in integers edge by edge, stepped in unit steps with real arithmetic.
#pragma once

#include <cstdint>

#include "surface.h"

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColorIndex color);
