// SPDX-License-Identifier: MIT
// The picture as an 8-bit indexed PNG, written without a compression
// library: the deflate of the session chunk's module serves.
#pragma once

#include <cstdint>
#include <vector>

#include "../session/picture_session.h"

// A PNG of the 64,000 indices of `frame` whose palette is `dac` (256 x red,
// green, blue, 6 bits each, widened as the native dumps widen them), sized
// and carrying a session as `choices` say, with the native dumps' pHYs.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* frame, const uint8_t* dac, const PngChoices& choices = {});
// A DAC component's 6 bits as 8, 63 reaching 255: the canvas shows the same.
uint8_t WidenDac(uint8_t v);
