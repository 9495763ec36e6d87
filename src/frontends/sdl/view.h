// SPDX-License-Identifier: MIT
// Where the 320 x 200 frame lands in the window, the colours it is shown in,
// and how host mouse motion turns back into mickeys at that size.
#pragma once

#include <cstdint>

#include "../../platform/pc.h"

constexpr int FrameWidth = VideoWidth;
constexpr int FrameHeight = VideoHeight;
constexpr int AspectHeight = 240;  // 4:3, as a CRT showed mode 13h

struct View {
    int x, y;   // top left corner in the output, negative when cropped
    int w, h;   // the frame's size on screen
    int scale;  // whole host pixels per frame pixel across
};

// The largest whole scale at which the frame fits in width x height; at least 1.
int FitScale(int width, int height, bool aspect);
// The frame centred in an output of width x height at `scale` (0: FitScale),
// its height stretched to 4:3 when `aspect`.
View ComputeView(int width, int height, int scale, bool aspect);

// One ARGB8888 pixel per DAC entry (256 x red, green, blue, 6 bits each),
// each component widened to 8 bits as (v * 255 + 31) / 63.
void BuildColorLookup(const uint8_t* dac, uint32_t* lookup);
// `rows` rows of 320 palette indices from `frame` on (all 200 by default) as
// ARGB8888 rows `pitch` bytes apart.
void ConvertFrame(const uint8_t* frame, const uint32_t* lookup, uint8_t* pixels, int pitch, int rows = FrameHeight);

// Host motion along one axis into mickeys, one per frame pixel: `host` pixels
// over a frame of `framePixels` shown `shownPixels` long. The fraction of a
// mickey left over is kept in `carry` (same sign as the motion it came from)
// and counted in with the next motion.
int32_t HostMotionToMickeys(int32_t host, int framePixels, int shownPixels, int32_t& carry);
