// SPDX-License-Identifier: MIT
// Every clipped shape and both text writers with arbitrary arguments, drawn
// into a surface that has guard zones before and after it. After each call:
// no guard byte has changed, every changed pixel has the call's colour and
// lies inside the shape's bounding box clipped to the surface. Any
// violation aborts with the call that caused it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/circle.h"
#include "graphics/font.h"
#include "graphics/line.h"
#include "graphics/rect.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "platform/rom_font.h"

namespace {

// A 16-bit offset that wraps lands up to 1,536 bytes past the surface; a
// row or column taken unclipped lands anywhere within 32,768 rows. The
// guards cover the first, ASan's redzones and the bounding box the rest.
constexpr size_t GuardSize = 70 * 1024;
constexpr uint8_t GuardByte = 0xA5;
uint8_t Memory[GuardSize + SurfaceSize + GuardSize];
uint8_t* const Surface = Memory + GuardSize;
uint8_t ExpectedGuard[GuardSize];

struct Box {  // inclusive, in 32 bits
    int32_t left, top, right, bottom;
};

std::string Call;  // the call under test, for the report

[[noreturn]] void Fail(const char* what, int32_t x = -1, int32_t y = -1) {
    std::fprintf(stderr, "fuzz_shapes: %s (pixel %d, %d) after %s\n", what, static_cast<int>(x), static_cast<int>(y),
                 Call.c_str());
    std::abort();
}

Box Clip(Box b) {
    return {std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, int32_t{319}), std::min(b.bottom, int32_t{199})};
}

// The colours a call may write, and the fill that none of them equals.
struct Colours {
    uint8_t a, b;
    uint8_t fill() const {
        uint8_t f = 0;
        while (f == a || f == b) {
            ++f;
        }
        return f;
    }
};

// Checks the guards and the changed pixels; returns how many changed.
// With `outline`, a changed pixel must also lie on that rectangle's outline.
// `box` null: only the guards and the colours are checked, for arguments
// outside the shape's contract, where only memory safety is promised.
int32_t Check(const Box* box, Colours colours, uint8_t fill, const Box* outline = nullptr) {
    if (std::memcmp(Memory, ExpectedGuard, GuardSize) != 0) {
        Fail("a byte before the surface changed");
    }
    if (std::memcmp(Surface + SurfaceSize, ExpectedGuard, GuardSize) != 0) {
        Fail("a byte after the surface changed");
    }
    const Box clip = box != nullptr ? Clip(*box) : Box{0, 0, 319, 199};
    int32_t changed = 0;
    uint8_t fillRow[320];
    std::memset(fillRow, fill, sizeof fillRow);
    for (int32_t y = 0; y < 200; ++y) {
        const uint8_t* row = Surface + y * 320;
        if (std::memcmp(row, fillRow, sizeof fillRow) == 0) {
            continue;
        }
        for (int32_t x = 0; x < 320; ++x) {
            if (row[x] == fill) {
                continue;
            }
            ++changed;
            if (row[x] != colours.a && row[x] != colours.b) {
                Fail("a pixel got a colour the call does not draw with", x, y);
            }
            if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) {
                Fail("a pixel outside the shape's bounding box changed", x, y);
            }
            if (outline != nullptr && x != outline->left && x != outline->right && y != outline->top &&
                y != outline->bottom) {
                Fail("a rectangle outline wrote a pixel inside the rectangle", x, y);
            }
        }
    }
    return changed;
}

int32_t ClippedArea(Box b) {
    const Box c = Clip(b);
    if (c.left > c.right || c.top > c.bottom) {
        return 0;
    }
    return (c.right - c.left + 1) * (c.bottom - c.top + 1);
}

// Positions mostly near the surface, where the clipping decisions are, and
// sometimes anywhere in 16 bits.
int16_t Position(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        return in.ConsumeIntegral<int16_t>();
    }
    return in.ConsumeIntegralInRange<int16_t>(-400, 720);
}

uint16_t Size(FuzzedDataProvider& in, uint16_t max) {
    if (in.ConsumeBool()) {
        return in.ConsumeIntegralInRange<uint16_t>(0, max);
    }
    return in.ConsumeIntegralInRange<uint16_t>(0, std::min<uint16_t>(max, 700));
}

// The first row of a text, as its default-row rule gives it.
int32_t TextTop(int16_t x, int16_t y, size_t length) {
    if (y >= 0) {
        return y;
    }
    if (x < 0 && length > 40) {
        return (200 - 8 * static_cast<int32_t>(length / 40)) / 2;
    }
    return 96;
}

void OneCall(FuzzedDataProvider& in) {
    const int op = in.ConsumeIntegralInRange(0, 7);
    const uint8_t color = in.ConsumeIntegral<uint8_t>();
    char text[160];
    switch (op) {
        case 0: {
            const int16_t x = Position(in), y = Position(in);
            const Colours c{color, color};
            std::memset(Surface, c.fill(), SurfaceSize);
            std::snprintf(text, sizeof text, "PlotPixel(%d, %d, %d)", x, y, color);
            Call = text;
            PlotPixel(x, y, color);
            const Box box{x, y, x, y};
            const int32_t n = Check(&box, c, c.fill());
            if (n != ClippedArea(box)) {
                Fail("PlotPixel did not draw its pixel");
            }
            break;
        }
        case 1:
        case 2: {
            const int16_t x = Position(in), y = Position(in);
            const uint16_t w = Size(in, 65535), h = Size(in, 65535);
            const Colours c{color, color};
            std::memset(Surface, c.fill(), SurfaceSize);
            std::snprintf(text, sizeof text, "%s(%d, %d, %u, %u, %d)", op == 1 ? "DrawRectangle" : "FillRectangle", x,
                          y, w, h, color);
            Call = text;
            const Box box{x, y, int32_t{x} + w - 1, int32_t{y} + h - 1};
            if (op == 1) {
                DrawRectangle(x, y, w, h, color);
                Check(&box, c, c.fill(), &box);
            } else {
                FillRectangle(x, y, w, h, color);
                const int32_t n = Check(&box, c, c.fill());
                if (n != ClippedArea(box)) {
                    Fail("FillRectangle left part of its clipped box unfilled");
                }
            }
            break;
        }
        case 3: {
            const int16_t x1 = Position(in), y1 = Position(in), x2 = Position(in), y2 = Position(in);
            const Colours c{color, color};
            std::memset(Surface, c.fill(), SurfaceSize);
            std::snprintf(text, sizeof text, "DrawLine(%d, %d, %d, %d, %d)", x1, y1, x2, y2, color);
            Call = text;
            DrawLine(x1, y1, x2, y2, color);
            // Endpoints more than 32,767 apart wrap the 16-bit differences
            // of the clipping; such a line promises only to stay in memory.
            const Box box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            const bool inContract = box.right - box.left <= 32767 && box.bottom - box.top <= 32767;
            Check(inContract ? &box : nullptr, c, c.fill());
            break;
        }
        case 4:
        case 5: {
            const int16_t cx = Position(in), cy = Position(in);
            // Circles are defined up to a radius of 10,430, where the sample
            // count still fits in 16 bits; m13paint-draw passes any radius,
            // so larger ones must at least stay in memory.
            const uint16_t r = Size(in, 65535);
            const Colours c{color, color};
            std::memset(Surface, c.fill(), SurfaceSize);
            std::snprintf(text, sizeof text, "%s(%d, %d, %u, %d)", op == 4 ? "DrawCircle" : "DrawDisc", cx, cy, r,
                          color);
            Call = text;
            if (op == 4) {
                DrawCircle(cx, cy, r, color);
            } else {
                DrawDisc(cx, cy, r, color);
            }
            // Past |centre| + r = 32,767 the 16-bit sample coordinates wrap.
            const Box box{cx - int32_t{r}, cy - int32_t{r}, cx + int32_t{r}, cy + int32_t{r}};
            const bool inContract =
                std::abs(int32_t{cx}) + r <= 32767 && std::abs(int32_t{cy}) + r <= 32767 && (op == 5 || r <= 10430);
            Check(inContract ? &box : nullptr, c, c.fill());
            break;
        }
        case 6:
        case 7: {
            const int16_t x = Position(in), y = Position(in);
            const uint8_t background = in.ConsumeIntegral<uint8_t>();
            const std::string s = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 255));
            const Colours c = op == 6 ? Colours{color, color} : Colours{color, background};
            std::memset(Surface, c.fill(), SurfaceSize);
            std::snprintf(text, sizeof text, "%s(%d, %d, <%zu bytes>, %d, %d)", op == 6 ? "DrawText" : "DrawTextOpaque",
                          x, y, s.size(), color, background);
            Call = text;
            if (op == 6) {
                DrawText(x, y, s, color);
            } else {
                DrawTextOpaque(x, y, s, color, background);
            }
            // Lines start at the text's first row and each holds at least
            // one character; a left-aligned line starts at x.
            const int32_t top = TextTop(x, y, s.size());
            const int32_t left = x >= 0 ? x : 0;
            const Box box{left, top, 319, top + 8 * static_cast<int32_t>(s.size()) - 1};
            const int32_t n = Check(&box, c, c.fill());
            if (s.empty() && n != 0) {
                Fail("an empty text drew something");
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::memset(ExpectedGuard, GuardByte, GuardSize);
    std::memset(Memory, GuardByte, sizeof Memory);
    SetDrawTarget(Surface);
    RomFont = RomFontData;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
        OneCall(in);
    }
    return 0;
}
