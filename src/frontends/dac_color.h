// SPDX-License-Identifier: MIT
// The DAC's colours as today's screens take them: one helper, so that the
// window, the PNG dumps and the GIFs show the same 24-bit colours.
#pragma once

#include <cstdint>

// A DAC component (the DAC keeps 6 bits) widened to 8, 0 to 0 and 63 to 255.
constexpr uint8_t DacTo8Bits(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) * 255 + 31) / 63); }
