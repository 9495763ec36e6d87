// SPDX-License-Identifier: MIT
// Circles sampled at evenly spaced angles, discs filled row by row from the
// arcsine of each row's distance from the centre.
#pragma once

#include <cstdint>

#include "../platform/state_list.h"
#include "surface.h"

// The circles' sample cache, kept for the whole process outside the
// program's state: a radius's samples are the same whenever they were first
// computed, so a fresh start or a restore that leaves the cache as it is
// changes no pixel, and its 360 kB in every snapshot would buy nothing.
extern const StateList CircleCache;

void DrawCircle(int16_t cx, int16_t cy, uint16_t r, ColorIndex color);
void DrawDisc(int16_t cx, int16_t cy, uint16_t r, ColorIndex color);
// The arcsine of t, but pi/2 whenever 1 - t * t <= 0.
double ArcSin(double t);
// The disc's chord width in the row i rows from the centre, 1 <= r, |i| <= r:
// nearest(cos(ArcSin(i / r)) * 2 * r), by a square root that gives the same
// integer for every row of every radius up to 10,430.
int32_t ChordWidth(uint16_t r, int32_t i);
