// SPDX-License-Identifier: MIT
// Bitmap text in the ROM font: a default row, centring, wrapping at blanks,
// eight rows a line. Texts are code page 437 bytes, at most 255 of them; no
// code is a control code. A negative x centres each line, a negative y asks
// for the default row. Callers keep the text inside the surface.
#pragma once

#include <cstdint>
#include <string_view>

#include "surface.h"

// Transparent: set glyph bits become pixels of color, clear bits write nothing.
void DrawText(int16_t x, int16_t y, std::string_view text, ColorIndex color);
// Opaque: every pixel of every cell, foreground for set bits, background else.
void DrawTextOpaque(int16_t x, int16_t y, std::string_view text, ColorIndex foreground, ColorIndex background);
