// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>

#include "canvas.h"
#include "graphics/rect.h"

namespace {

// Table-driven checks of single pixels, rectangle outlines and filled rectangles against the
// surface edges. Each case draws on a fresh canvas and compares the whole picture with the
// expected pixels, so a stray pixel fails as surely as a missing one. Rectangle cases run twice
// from the same arguments, once for the outline and once for the fill, because clipping affects
// the two differently.
constexpr ColorIndex Ink = 14;

struct PixelCase {
    const char* name;
    int16_t x, y;
    Pixels expected;
};

TEST(PlotPixel, DrawsOnlyPointsOnTheSurface) {
    // Valid points run from (0, 0) to (319, 199). The cases sit one step outside each edge, at the
    // 16-bit extremes and on the two opposite corners, where an off-by-one in a bound would show.
    const PixelCase cases[] = {
        {"left of the surface", -1, 5, {}},
        {"right of the surface", 320, 5, {}},
        {"above the surface", 5, -1, {}},
        {"below the surface", 5, 200, {}},
        {"far off", -32768, 32767, {}},
        {"the first byte", 0, 0, {{0, 0}}},
        {"the last byte", 319, 199, {{319, 199}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        PlotPixel(c.x, c.y, Ink);
        EXPECT_TRUE(canvas.Shows(c.expected, Ink));
    }
}

// One set of arguments with two expected pictures. Positions are signed and sizes unsigned, so a
// rectangle can start far off the surface and still reach it: x = -32768 with width 33088 ends at
// column 319.
struct RectCase {
    const char* name;
    int16_t x, y;
    uint16_t width, height;
    Pixels outline;  // what DrawRectangle draws
    Pixels filled;   // what FillRectangle draws
};

TEST(Rectangles, ClipOnceAndDrawOnlyTheSidesLeft) {
    // The last column is x + width - 1 and the last row y + height - 1. For x = -5 and width 10
    // the columns are -5 to 4, of which 0 to 4 are visible. The left side lies at -5 and is not
    // drawn at the cut, so the outline keeps the top and bottom rows and the right side at column
    // 4. With all four sides cut the outline is empty while the fill covers the surface. When
    // clipping leaves a single row or column, the outline equals the fill.
    const RectCase cases[] = {
        {"one pixel", 10, 10, 1, 1, {{10, 10}}, {{10, 10}}},
        {"one row", 10, 10, 5, 1, Row(10, 10, 14), Row(10, 10, 14)},
        {"one column", 10, 10, 1, 5, Column(10, 10, 14), Column(10, 10, 14)},
        {"two by two", 10, 10, 2, 2, Box(10, 10, 11, 11), Box(10, 10, 11, 11)},
        {"three by three, centre untouched", 10, 10, 3, 3,
         Row(10, 10, 12) + Pixels{{10, 11}, {12, 11}} + Row(12, 10, 12), Box(10, 10, 12, 12)},
        {"the whole surface", 0, 0, 320, 200,
         Row(0, 0, 319) + Row(199, 0, 319) + Column(0, 1, 198) + Column(319, 1, 198), Box(0, 0, 319, 199)},
        {"cut on the left: no left side", -5, 10, 10, 10, Row(10, 0, 4) + Row(19, 0, 4) + Column(4, 11, 18),
         Box(0, 10, 4, 19)},
        {"cut on the right: no right side", 315, 10, 10, 10,
         Row(10, 315, 319) + Row(19, 315, 319) + Column(315, 11, 18), Box(315, 10, 319, 19)},
        {"cut on the top: sides from row 0", 20, -3, 4, 6, Column(20, 0, 1) + Column(23, 0, 1) + Row(2, 20, 23),
         Box(20, 0, 23, 2)},
        {"cut on the bottom: sides to row 199", 20, 197, 4, 6,
         Row(197, 20, 23) + Column(20, 198, 199) + Column(23, 198, 199), Box(20, 197, 23, 199)},
        {"all four sides cut", -1, -1, 322, 202, {}, Box(0, 0, 319, 199)},
        {"ends at the right and bottom edges, not cut", 317, 197, 3, 3,
         Row(197, 317, 319) + Pixels{{317, 198}, {319, 198}} + Row(199, 317, 319), Box(317, 197, 319, 199)},
        {"clipped to one column: drawn whole", -5, 10, 6, 10, Column(0, 10, 19), Column(0, 10, 19)},
        {"clipped to one row: drawn whole", 50, -9, 30, 10, Row(0, 50, 79), Row(0, 50, 79)},
        {"clipped to one pixel", 319, -4, 9, 5, {{319, 0}}, {{319, 0}}},
        {"wholly left, x + width = 0", -5, 10, 5, 10, {}, {}},
        {"wholly above, y + height = 0", 10, -7, 5, 7, {}, {}},
        {"x past the right edge", 320, 10, 5, 5, {}, {}},
        {"y past the bottom edge", 10, 200, 5, 5, {}, {}},
        {"width 0", 10, 10, 0, 5, {}, {}},
        {"height 0", 10, 10, 5, 0, {}, {}},
        {"filled, cut top left", -5, -5, 10, 10, Column(4, 0, 3) + Row(4, 0, 4), Box(0, 0, 4, 4)},
        {"filled, cut bottom right", 300, 190, 50, 50, Row(190, 300, 319) + Column(300, 191, 199),
         Box(300, 190, 319, 199)},
        // 32-bit sums: a 16-bit one would wrap and reject or keep the wrong part.
        {"largest sizes from the far top left", -32768, -32768, 65535, 65535, {}, Box(0, 0, 319, 199)},
        {"from the far top left to the last pixel", -32768, -32768, 33088, 32968,
         Column(319, 0, 198) + Row(199, 0, 319), Box(0, 0, 319, 199)},
        {"largest sizes from the last pixel", 319, 199, 65535, 65535, {{319, 199}}, {{319, 199}}},
        {"reaches exactly column 0", -32768, 5, 32769, 3, Column(0, 5, 7), Column(0, 5, 7)},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("DrawRectangle");
            // Outline and fill get separate canvases, since the outline's pixels also belong to
            // the fill and could mask a hole in it.
            Canvas canvas;
            DrawRectangle(c.x, c.y, c.width, c.height, Ink);
            // A failure is recorded without ending the test, so the fill and the remaining cases
            // still run.
            EXPECT_TRUE(canvas.Shows(c.outline, Ink));
        }
        {
            SCOPED_TRACE("FillRectangle");
            Canvas canvas;
            FillRectangle(c.x, c.y, c.width, c.height, Ink);
            EXPECT_TRUE(canvas.Shows(c.filled, Ink));
        }
    }
}

}  // namespace
