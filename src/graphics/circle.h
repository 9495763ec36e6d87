// Circles sampled at evenly spaced angles, discs filled row by row from the
// arcsine of each row's distance from the centre.
#pragma once

#include <cstdint>

#include "surface.h"

void DrawCircle(int16_t cx, int16_t cy, uint16_t r, ColorIndex color);
void DrawDisc(int16_t cx, int16_t cy, uint16_t r, ColorIndex color);
// The arcsine of t, but pi/2 whenever 1 - t * t <= 0.
double ArcSin(double t);
