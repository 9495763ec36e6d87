// SPDX-License-Identifier: MIT
// Clipped pixel, rectangle outline and filled rectangle: any position and
// size, only the surface's pixels touched, clipping done once up front.
#pragma once

#include <cstdint>

#include "surface.h"

void PlotPixel(int16_t x, int16_t y, ColorIndex color);
void DrawRectangle(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color);
void FillRectangle(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color);
