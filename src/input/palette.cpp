// SPDX-License-Identifier: MIT
#include "palette.h"

#include "../platform/pc.h"

namespace {

// Red + green + blue of one DAC entry, as an 8-bit sum.
uint8_t EntryBrightness(uint8_t entry) {
    VgaWriteDacReadIndex(entry);
    const uint8_t red = VgaReadDacData();
    const uint8_t green = VgaReadDacData();
    const uint8_t blue = VgaReadDacData();
    return static_cast<uint8_t>(red + green + blue);
}

// Entries are visited 0, then 255 down to 1, and a later entry wins a tie,
// so the lowest number from 1 upwards is kept among equals.
template <typename Better>
ColorIndex ExtremePaletteEntry(uint8_t startBrightness, Better better) {
    VgaWriteDacPixelMask(0xFF);
    ColorIndex best = 0;
    uint8_t bestBrightness = startBrightness;
    uint8_t entry = 0;
    for (int visit = 0; visit < 256; ++visit) {
        const uint8_t brightness = EntryBrightness(entry);
        if (better(brightness, bestBrightness)) {
            best = entry;
            bestBrightness = brightness;
        }
        entry = static_cast<uint8_t>(entry - 1);  // 0, 255, 254, ..., 1
    }
    return best;
}

}  // namespace

void InitPalette() {}

ColorIndex DarkestPaletteEntry() {
    return ExtremePaletteEntry(255, [](uint8_t b, uint8_t best) { return b <= best; });
}

ColorIndex BrightestPaletteEntry() {
    return ExtremePaletteEntry(0, [](uint8_t b, uint8_t best) { return b >= best; });
}
