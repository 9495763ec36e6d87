// SPDX-License-Identifier: MIT
#include "font.h"

#include "platform/pc.h"

// Holds the address of the BIOS glyph table, null until InitFont runs, which must precede any text
// drawing.
const uint8_t* RomFont = nullptr;

constexpr StateVariable FontVariables[] = {M13_STATE(RomFont)};
const StateList FontState = FontVariables;

void InitFont() { RomFont = BiosGetRomFont(); }
