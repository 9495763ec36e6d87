// SPDX-License-Identifier: MIT
// The picture as an 8-bit indexed PNG, written without a compression
// library: the image data goes into stored deflate blocks.
#pragma once

#include <cstdint>
#include <vector>

// A 320 x 200 PNG of the 64,000 indices of `frame` whose palette is `dac`
// (256 x red, green, blue, 6 bits each, widened as the native dumps widen them).
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* frame, const uint8_t* dac);
// A DAC component's 6 bits as 8, 63 reaching 255: the canvas shows the same.
uint8_t WidenDac(uint8_t v);
