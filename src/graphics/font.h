// The 8 x 8 glyph table, fetched once from the video BIOS.
#pragma once

#include <cstdint>

extern const uint8_t* RomFont;

void InitFont();  // RomFont := the BIOS's 8 x 8 font
