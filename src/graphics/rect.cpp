// SPDX-License-Identifier: MIT
#include "rect.h"

namespace {

// The part of a rectangle on the surface, and which of its sides were cut
// away to get there.
struct ClippedRect {
    int16_t x, y;
    uint16_t width, height;
    bool leftCut, topCut, rightCut, bottomCut;
};

// False when nothing of the rectangle lies on the surface. The sums are
// 32-bit so that no position and size can overflow them.
bool ClipRect(int16_t x, int16_t y, uint16_t width, uint16_t height, ClippedRect& r) {
    if (x > ScreenWidth - 1 || y > ScreenHeight - 1 || width == 0 || height == 0 || int32_t{x} + int32_t{width} <= 0 ||
        int32_t{y} + int32_t{height} <= 0) {
        return false;
    }
    r.leftCut = x < 0;
    if (r.leftCut) {
        width = static_cast<uint16_t>(width + x);
        x = 0;
    }
    r.topCut = y < 0;
    if (r.topCut) {
        height = static_cast<uint16_t>(height + y);
        y = 0;
    }
    r.rightCut = int32_t{x} + int32_t{width} > ScreenWidth;
    if (r.rightCut) {
        width = static_cast<uint16_t>(ScreenWidth - x);
    }
    r.bottomCut = int32_t{y} + int32_t{height} > ScreenHeight;
    if (r.bottomCut) {
        height = static_cast<uint16_t>(ScreenHeight - y);
    }
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    return true;
}

}  // namespace

void PlotPixel(int16_t x, int16_t y, ColorIndex color) {
    if (x >= 0 && x <= ScreenWidth - 1 && y >= 0 && y <= ScreenHeight - 1) {
        PutPixel(x, y, color);
    }
}

void DrawRectangle(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color) {
    ClippedRect r;
    if (!ClipRect(x, y, width, height, r)) {
        return;
    }
    // A single visible row or column is always one of the rectangle's own
    // sides, so it is drawn whole.
    if (r.height == 1) {
        if (r.width == 1) {
            PutPixel(r.x, r.y, color);
        } else {
            DrawHorizontalSpan(r.x, r.y, r.width, color);
        }
        return;
    }
    if (r.width == 1) {
        DrawVerticalSpan(r.x, r.y, r.height, color);
        return;
    }
    // Sides that were cut are not redrawn along the surface's edge. Each
    // side is one run written here, so that a side pixel costs a store; the
    // top and bottom rows go to the library's memset, which is quicker than
    // the one the compiler would put in line.
    const uint16_t offset = static_cast<uint16_t>(r.y * ScreenWidth + r.x);
    uint8_t* column = DrawTarget + offset;
    uint16_t n = r.height;
    if (!r.topCut) {
        FillSpanAt(offset, r.width, color);
        column += ScreenWidth;
        --n;
    }
    if (!r.bottomCut) {
        FillSpanAt(static_cast<uint16_t>(offset + (r.height - 1) * ScreenWidth), r.width, color);
        --n;
    }
    const uint16_t right = static_cast<uint16_t>(r.width - 1);
    if (!r.leftCut && !r.rightCut) {
        for (uint16_t i = 0; i < n; ++i, column += ScreenWidth) {
            column[0] = color;
            column[right] = color;
        }
    } else if (!r.leftCut || !r.rightCut) {
        uint8_t* side = r.leftCut ? column + right : column;
        for (uint16_t i = 0; i < n; ++i, side += ScreenWidth) {
            *side = color;
        }
    }
}

void FillRectangle(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color) {
    ClippedRect r;
    if (!ClipRect(x, y, width, height, r)) {
        return;
    }
    FillBox(r.x, r.y, r.width, r.height, color);
}
