// SPDX-License-Identifier: MIT
// The 8 x 8 glyph table, fetched once from the video BIOS.
#pragma once

#include <cstdint>

#include "../platform/state_list.h"

extern const uint8_t* RomFont;
extern const StateList FontState;  // this module's variables

void InitFont();  // RomFont := the BIOS's 8 x 8 font
