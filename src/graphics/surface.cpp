// SPDX-License-Identifier: MIT
#include "surface.h"

#include <cstring>

#include "platform/pc.h"

// Writes pixels, runs and boxes into the surface DrawTarget points at, and copies whole surfaces.
// The drawing calls share that one pointer, so SetDrawTarget redirects them all at once. A frame
// drawn in a back buffer shows only after PresentBackBuffer, which does not wait for the retrace;
// a caller that wants that calls WaitVerticalRetrace first.
uint8_t* DrawTarget = VideoSurface;

constexpr StateVariable SurfaceVariables[] = {M13_STATE(DrawTarget)};
const StateList SurfaceState = SurfaceVariables;

namespace {

// y * 320 without a multiply; 16 bits, as the frame window is.
inline uint16_t RowOffset(int16_t y) { return static_cast<uint16_t>((y << 6) + (y << 8)); }

// The last pixel, x = 319 and y = 199, gives 12,736 + 50,944 + 319 = 63,999, so no point on the
// surface wraps.
inline uint16_t PixelOffset(int16_t x, int16_t y) { return static_cast<uint16_t>(RowOffset(y) + x); }

}  // namespace

void InitGraphics() { DrawTarget = VideoSurface; }

void SetGraphicsMode() { BiosSetVideoMode(0x13); }

void SetTextMode() { BiosSetVideoMode(0x03); }

void SetDrawTarget(uint8_t* surface) { DrawTarget = surface; }

void WaitVerticalRetrace() {
    // Let a retrace under way run out, so the caller always starts at the
    // beginning of one.
    while ((VgaReadInputStatus() & VerticalRetraceBit) != 0) {
    }
    while ((VgaReadInputStatus() & VerticalRetraceBit) == 0) {
    }
}

void PresentBackBuffer() {
    // Pixels drawn straight to VideoSurface are already there, and memcpy's two regions must not
    // overlap.
    if (DrawTarget == VideoSurface) {
        return;
    }
    std::memcpy(VideoSurface, DrawTarget, SurfaceSize);
}

void ClearSurface(ColorIndex color) { std::memset(DrawTarget, color, SurfaceSize); }

void CopySurface(const uint8_t* source, uint8_t* destination) { std::memcpy(destination, source, SurfaceSize); }

void PutPixel(int16_t x, int16_t y, ColorIndex color) { DrawTarget[PixelOffset(x, y)] = color; }

void PutPixelAt(uint16_t offset, ColorIndex color) { DrawTarget[offset] = color; }

void DrawHorizontalSpan(int16_t x, int16_t y, uint16_t count, ColorIndex color) {
    std::memset(DrawTarget + PixelOffset(x, y), color, count);
}

// Offsets are linear: offset 319 with count 2 fills the end of row 0 and the start of row 1.
void FillSpanAt(uint16_t offset, uint16_t count, ColorIndex color) { std::memset(DrawTarget + offset, color, count); }

void DrawVerticalSpan(int16_t x, int16_t y, uint16_t count, ColorIndex color) {
    uint8_t* p = DrawTarget + PixelOffset(x, y);
    for (uint16_t i = 0; i < count; ++i) {
        *p = color;
        p += ScreenWidth;
    }
}

void FillBox(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color) {
    uint8_t* p = DrawTarget + PixelOffset(x, y);
    // A box this wide starts at x = 0 under the contract, so each row ends where the next begins.
    if (width == ScreenWidth) {
        // Whole rows are one run.
        std::memset(p, color, static_cast<size_t>(height) * ScreenWidth);
        return;
    }
    for (uint16_t row = 0; row < height; ++row) {
        std::memset(p, color, width);
        p += ScreenWidth;
    }
}

void ReadTargetBytes(uint16_t offset, uint16_t count, uint8_t* destination) {
    std::memcpy(destination, DrawTarget + offset, count);
}

// source must hold count bytes and not overlap the bytes written.
void WriteTargetBytes(uint16_t offset, uint16_t count, const uint8_t* source) {
    std::memcpy(DrawTarget + offset, source, count);
}
