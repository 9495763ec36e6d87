// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "canvas.h"
#include "graphics/circle.h"

namespace {

// Checks the circle outline, the filled disc and the arithmetic behind the disc's chords. The
// drawing cases are tables of hand-listed pixels; each row gets a fresh canvas and is compared
// over the whole surface and both guard zones, so a stray pixel fails as surely as a missing one.
// The numeric tests draw nothing: they pin the arcsine at its limits, then hold the integer chord
// width to the arcsine formula.
constexpr ColorIndex Ink = 12;

// An empty expected set is a real check: the surface must stay all background and the guards
// unchanged. The centre is signed so that it can lie left of or above the surface.
struct RoundCase {
    const char* name;
    int16_t cx, cy;
    uint16_t r;
    Pixels expected;
};

// The canvas must exist before the draw call, because its constructor makes it the draw target.
// The trace names the case, since every failure is reported from the same line.
void ExpectDrawn(void (*draw)(int16_t, int16_t, uint16_t, ColorIndex), const RoundCase& c) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    draw(c.cx, c.cy, c.r, Ink);
    EXPECT_TRUE(canvas.Shows(c.expected, Ink));
}

// The two left-edge cases bracket the rejection test: -5 + 5 = 0 still reaches column 0, while -6
// + 5 = -1 reaches nothing.
TEST(DrawCircle, PlotsTheSamplesThatFallOnTheSurface) {
    const RoundCase cases[] = {
        {"radius 0", 100, 100, 0, {}},
        {"radius 1: the centre alone", 100, 100, 1, {{100, 100}}},
        {"radius 1 with the centre off the surface", -1, 50, 1, {}},
        {"radius 2: 13 samples, 12 pixels",
         100,
         100,
         2,
         {{102, 100},
          {102, 101},
          {101, 102},
          {100, 102},
          {99, 102},
          {99, 101},
          {98, 100},
          {99, 99},
          {99, 98},
          {100, 98},
          {101, 98},
          {102, 99}}},
        // 31 samples, none at angle pi: (95, 100) stays empty.
        {"radius 5", 100, 100, 5, {{95, 99},   {95, 101},  {96, 97},  {96, 98},   {96, 102},  {96, 103},  {97, 96},
                                   {97, 104},  {98, 96},   {98, 104}, {99, 95},   {99, 105},  {100, 95},  {100, 105},
                                   {101, 95},  {101, 105}, {102, 95}, {102, 105}, {103, 96},  {103, 104}, {104, 97},
                                   {104, 103}, {105, 98},  {105, 99}, {105, 100}, {105, 101}, {105, 102}}},
        {"touching the left edge is not rejected", -5, 100, 5, Column(0, 98, 102)},
        {"just past the left edge", -6, 100, 5, {}},
        {"clipped in the bottom right corner",
         317,
         198,
         3,
         {{314, 197}, {314, 198}, {314, 199}, {315, 196}, {316, 195}, {317, 195}, {318, 195}, {319, 195}, {319, 196}}},
        {"the largest radius, every sample off the surface", 160, 100, 10430, {}},
    };
    for (const RoundCase& c : cases) {
        ExpectDrawn(DrawCircle, c);
    }
}

// A chord of width w starts at cx - w / 2 in integer division: at radius 2 the middle row is 4
// wide and covers 8..11 around 10. Radius 1 is an exception, as that rule would give two pixels.
TEST(DrawDisc, FillsTheChordOfEachRowOnTheSurface) {
    const RoundCase cases[] = {
        {"radius 0", 100, 100, 0, {}},
        {"radius 1: the centre alone", 100, 100, 1, {{100, 100}}},
        {"radius 1 with the centre off the surface", 320, 50, 1, {}},
        // Even chords have the extra pixel on the left; rows cy - r and cy + r stay empty.
        {"radius 2", 10, 10, 2, Row(9, 9, 11) + Row(10, 8, 11) + Row(11, 9, 11)},
        {"radius 5: widths 6 8 9 10 10 10 9 8 6", 10, 10, 5,
         Row(6, 7, 12) + Row(7, 6, 13) + Row(8, 6, 14) + Row(9, 5, 14) + Row(10, 5, 14) + Row(11, 5, 14) +
             Row(12, 6, 14) + Row(13, 6, 13) + Row(14, 7, 12)},
        {"cut on the left and top", 0, 0, 5, Row(0, 0, 4) + Row(1, 0, 4) + Row(2, 0, 4) + Row(3, 0, 3) + Row(4, 0, 2)},
        {"cut at the bottom", 10, 199, 3, Row(197, 8, 11) + Row(198, 7, 12) + Row(199, 7, 12)},
        {"cut on the right", 318, 50, 3,
         Row(48, 316, 319) + Row(49, 315, 319) + Row(50, 315, 319) + Row(51, 315, 319) + Row(52, 316, 319)},
        {"covering the whole surface", 160, 100, 1000, Box(0, 0, 319, 199)},
        {"touching the top edge: its only row is empty", 50, -3, 3, {}},
        {"wholly below", 50, 205, 5, {}},
    };
    for (const RoundCase& c : cases) {
        ExpectDrawn(DrawDisc, c);
    }
}

TEST(ArcSin, IsHalfPiWhereOneMinusTSquaredIsNotPositive) {
    constexpr double HalfPi = std::numbers::pi / 2;
    EXPECT_EQ(ArcSin(1), HalfPi);
    EXPECT_EQ(ArcSin(-1), HalfPi);  // not -pi/2: only the chord's width is wanted
    // Here 1 - t * t is -1.25, where std::asin would give NaN.
    EXPECT_EQ(ArcSin(1.5), HalfPi);
    EXPECT_EQ(ArcSin(0), 0);
    EXPECT_DOUBLE_EQ(ArcSin(0.5), std::numbers::pi / 6);
    EXPECT_DOUBLE_EQ(ArcSin(-0.5), -std::numbers::pi / 6);
    EXPECT_DOUBLE_EQ(ArcSin(0.8), std::asin(0.8));
}

// The disc's square-root chord against its definition, for every row of
// every radius up to 10,430 (the program's own discs stay below 200): the
// same integer everywhere.
TEST(ChordWidth, EqualsTheArcsineDefinitionForEveryRowOfEveryRadius) {
    constexpr int MaxRadius = 10430;
    ForEachWorker([](unsigned k, unsigned workers) {
        std::string wrong;
        // Worker k takes every workers-th radius, so with 8 workers the fourth checks 5, 13, 21
        // and no radius is done twice. Starting at 2 leaves out radius 0, which would divide by
        // zero, and radius 1, which the tables cover.
        for (int r = 2 + static_cast<int>(k); r <= MaxRadius && wrong.empty(); r += static_cast<int>(workers)) {
            for (int32_t i = -r; i <= r; ++i) {
                const double t = static_cast<double>(i) / r;
                // For radius 5, row -2, t is -0.4 and the cosine about 0.917, so 9.17 rounds to 9.
                const auto defined = static_cast<int32_t>(std::nearbyint(std::cos(ArcSin(t)) * 2 * r));
                const int32_t fast = ChordWidth(static_cast<uint16_t>(r), i);
                if (fast != defined) {
                    wrong = "radius " + std::to_string(r) + ", row " + std::to_string(i) + ": " + std::to_string(fast) +
                            " not " + std::to_string(defined);
                    // This leaves only the row loop; the radius loop ends because wrong is no
                    // longer empty.
                    break;
                }
            }
        }
        return wrong;
    });
}

}  // namespace
