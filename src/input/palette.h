// SPDX-License-Identifier: MIT
// Palette look-ups through the DAC, for the pointer's two colours.
#pragma once

#include "../graphics/surface.h"

void InitPalette();  // nothing to do

// The entry with the least (greatest) red + green + blue; on a tie the
// lowest number from 1 upwards, entry 0 only when no other is as dark
// (bright).
ColorIndex DarkestPaletteEntry();
ColorIndex BrightestPaletteEntry();
