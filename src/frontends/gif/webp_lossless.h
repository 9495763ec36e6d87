// SPDX-License-Identifier: MIT
// A lossless WebP image (a VP8L bitstream) of a picture of few colours, as
// a timelapse's frames are: its colours as a palette, up to eight pixels
// packed in one, runs taken from the pixel to the left or the one above,
// and one set of codes for the whole. What a general encoder spends on
// analysis and set-up for each frame, this one does not.
#pragma once

#include <cstdint>
#include <vector>

// `width` x `height` indices into `palette` (`colours` of 0xAARRGGBB, 1 to
// 256) as a VP8L bitstream appended to `out`, the chunk's payload.
void EncodePaletteLossless(const uint8_t* indices, int width, int height, const uint32_t* palette, int colours,
                           std::vector<uint8_t>& out);
