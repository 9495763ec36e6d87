// SPDX-License-Identifier: MIT
#include "view.h"

#include <algorithm>
#include <cstring>

#include "../dac_color.h"

// Works out where the frame goes, its colours and the mouse's scale, as plain arithmetic on the
// arguments. The smaller of the two whole factors wins: 1920 x 1080 with aspect gives min(6, 4),
// so scale 4.
int FitScale(int width, int height, bool aspect) {
    int scale = std::min(width / FrameWidth, height / (aspect ? AspectHeight : FrameHeight));
    return std::max(scale, 1);
}

View ComputeView(int width, int height, int scale, bool aspect) {
    if (scale <= 0) scale = FitScale(width, height, aspect);
    View view{};
    view.scale = scale;
    view.w = FrameWidth * scale;
    view.h = (aspect ? AspectHeight : FrameHeight) * scale;
    // Negative when the output is smaller than the view: width 300 at scale 1 gives -10, cropping
    // both sides alike.
    view.x = (width - view.w) / 2;
    view.y = (height - view.h) / 2;
    return view;
}

void BuildColorLookup(const uint8_t* dac, uint32_t* lookup) {
    for (int i = 0; i < 256; ++i) {
        uint32_t argb = 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            argb |= uint32_t{DacTo8Bits(dac[3 * i + c])} << (16 - 8 * c);
        }
        lookup[i] = argb;
    }
}

void ConvertFrame(const uint8_t* frame, const uint32_t* lookup, uint8_t* pixels, int pitch, int rows) {
    for (int y = 0; y < rows; ++y) {
        uint32_t row[FrameWidth];
        const uint8_t* source = frame + y * FrameWidth;
        for (int x = 0; x < FrameWidth; ++x) row[x] = lookup[source[x]];
        std::memcpy(pixels + y * pitch, row, sizeof row);
    }
}

int32_t HostMotionToMickeys(int32_t host, int framePixels, int shownPixels, int32_t& carry) {
    // Counted in 1/shownPixels of a mickey; division truncates toward zero,
    // so a small back-and-forth jitter never makes a mickey.
    int64_t total = int64_t{carry} + int64_t{host} * framePixels;
    // With 320 frame pixels shown as 960, a motion of 5 totals 1600: one mickey, carry 640. A
    // further 1 makes 960: another mickey, carry 0. shownPixels must not be 0.
    int64_t mickeys = total / shownPixels;
    carry = static_cast<int32_t>(total - mickeys * shownPixels);
    return static_cast<int32_t>(mickeys);
}
