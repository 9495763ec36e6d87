// SPDX-License-Identifier: MIT
// The video BIOS's 8 x 8 font: 256 glyphs of 8 bytes, made at build time from
// the console font (assets/fontgen.cpp).
#pragma once

#include <cstdint>

extern const uint8_t RomFontData[2048];
