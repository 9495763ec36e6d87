// SPDX-License-Identifier: MIT
// The DAC's colours as today's screens take them: one helper, so that the
// window, the PNG dumps and the GIFs show the same 24-bit colours.
#pragma once

#include <cstdint>

// A DAC component (the DAC keeps 6 bits) widened to 8, 0 to 0 and 63 to 255.
constexpr uint8_t DacTo8Bits(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63); }
// DAC entry `i` of the 768 components at `dac` as opaque 0xFFRRGGBB.
constexpr uint32_t DacArgb(const uint8_t* dac, int i) {
    return 0xFF000000u | uint32_t{DacTo8Bits(dac[3 * i])} << 16 | uint32_t{DacTo8Bits(dac[3 * i + 1])} << 8 |
           DacTo8Bits(dac[3 * i + 2]);
}
