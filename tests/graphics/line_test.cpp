// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "graphics/line.h"

namespace {

// These tests check line drawing on two levels. The first draws a table of lines, each in both
// endpoint orders on its own fresh canvas, and compares the picture with a list of expected pixels
// that covers clipping at the edges, single points and far endpoints. The second leaves DrawLine
// aside and runs the fixed-point stepping in lockstep with a running sum of doubles, over the
// steps and starts that fit on the surface. It splits the horizontal differences between workers,
// and each worker stops at its first mismatch and returns a description of it.
constexpr ColorIndex Ink = 10;

// One table row: endpoints in the drawing call's 16-bit type, and the pixels that must show
// afterwards. The list describes a picture and not a drawing sequence, so the order of its entries
// carries no meaning.
struct LineCase {
    const char* name;
    int16_t x1, y1, x2, y2;
    Pixels expected;
};

// Each line is drawn both ways round: the result may not depend on the order.
TEST(DrawLine, ClipsInIntegersAndStepsInUnitSteps) {
    // Clipping computes a crossing in integers before any stepping. For the line from (-10, 0) to
    // (10, 10), the left edge is met at y = 10 * 10 / 20 = 5, so the visible part starts at (0,
    // 5). Stepping then advances by one unit of length: from (0, 0) to (3, 1) the length is about
    // 3.16, giving three steps of about (0.95, 0.32) that round to (0, 0), (1, 0), (2, 1), and the
    // end point (3, 1) is added.
    const LineCase cases[] = {
        {"wholly left", -10, 5, -1, 50, {}},
        {"wholly below", 5, 250, 100, 200, {}},
        {"a point", 5, 5, 5, 5, {{5, 5}}},
        {"horizontal, both end columns", 10, 20, 3, 20, Row(20, 3, 10)},
        {"horizontal, clipped both sides", -50, 20, 400, 20, Row(20, 0, 319)},
        {"vertical, clipped both ends", 30, -10, 30, 250, Column(30, 0, 199)},
        {"left crossing at x2 = 0: the end point alone", -5, 7, 0, 9, {{0, 9}}},
        {"n = nearest(sqrt 10), plus the end point", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"diagonal", 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {"left crossing truncates toward zero", -1, -1, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"left crossing 100 div 20",
         -10,
         0,
         10,
         10,
         {{0, 5}, {1, 5}, {2, 6}, {3, 6}, {4, 7}, {5, 8}, {6, 8}, {7, 9}, {8, 9}, {9, 9}, {10, 10}}},
        {"both ends above after left and right clipping", -1000, 1, 1000, -5, {}},
        {"right crossing",
         310,
         0,
         330,
         10,
         {{310, 0}, {311, 0}, {312, 1}, {313, 1}, {314, 2}, {315, 2}, {316, 3}, {317, 3}, {318, 4}, {319, 4}}},
        {"right crossing leaves a horizontal line", 300, 10, 1000, 11, Row(10, 300, 319)},
        {"right edge, x1 = 319: the start point alone", 319, 10, 400, 50, {{319, 10}}},
        {"top crossing, first endpoint", 50, -20, 60, 20, {{55, 0},  {55, 1},  {55, 2},  {56, 3},  {56, 4},  {56, 5},
                                                           {56, 6},  {57, 7},  {57, 8},  {57, 9},  {57, 10}, {58, 11},
                                                           {58, 12}, {58, 13}, {58, 14}, {59, 15}, {59, 16}, {59, 17},
                                                           {60, 18}, {60, 19}, {60, 20}}},
        {"top crossing, second endpoint", 10, 5, 20, -15, {{10, 4}, {10, 5}, {11, 1}, {11, 2}, {11, 3}, {12, 0}}},
        {"top edge, y2 = 0: the end point alone", 10, -5, 20, 0, {{20, 0}}},
        {"top edge after the left crossing: one pixel", -10, 5, 10, -5, {{0, 0}}},
        {"bottom crossing, first endpoint",
         100,
         190,
         90,
         230,
         {{97, 198},
          {97, 199},
          {98, 195},
          {98, 196},
          {98, 197},
          {99, 192},
          {99, 193},
          {99, 194},
          {100, 190},
          {100, 191}}},
        {"bottom crossing, second endpoint", 5, 195, 15, 215, {{5, 195}, {5, 196}, {6, 197}, {6, 198}, {7, 199}}},
        {"bottom edge, y1 = 199: the start point alone", 50, 199, 60, 250, {{50, 199}}},
        // Products of 16,000 by 16,000 need the 32 bits.
        {"far endpoints, three crossings", -16000, -16000, 16000, 16000,
         [] {
             Pixels p;
             // Clipping leaves (0, 0) to (199, 199). A unit step moves each coordinate by about
             // 0.71, less than a pixel, so no pixel of the diagonal is skipped.
             for (int i = 0; i <= 199; ++i) {
                 p.list.push_back({i, i});
             }
             return p;
         }()},
    };
    for (const LineCase& c : cases) {
        // The cases share the same assertion lines, so the trace is what tells a failing row
        // apart.
        SCOPED_TRACE(c.name);
        {
            Canvas canvas;
            DrawLine(c.x1, c.y1, c.x2, c.y2, Ink);
            EXPECT_TRUE(canvas.Shows(c.expected, Ink));
        }
        {
            SCOPED_TRACE("reversed");
            // A new canvas is needed here: on the first one, pixels left by the forward drawing
            // would hide gaps in the reversed one.
            Canvas canvas;
            DrawLine(c.x2, c.y2, c.x1, c.y1, Ink);
            EXPECT_TRUE(canvas.Shows(c.expected, Ink));
        }
    }
}

// The fixed-point stepping against its definition, the running sum of
// doubles rounded to nearest, for every line between two points of the
// surface: every step (dx, dy) and every start of each coordinate (a
// coordinate's pixels depend only on its own start, its step and the
// length), so for all 4 x 10^9 ordered pairs of points.
TEST(SteppedCoordinate, GivesThePixelsOfTheRunningSumOfDoublesForEveryLineOnTheSurface) {
    // Worker k starts at dx = -319 + k and advances by the number of workers, so no difference is
    // checked twice or left out. With 4 workers, worker 1 takes -318, -314, -310 and so on. The
    // body touches only its own locals.
    ForEachWorker([](unsigned k, unsigned workers) {
        // Doubles as the stop flag: the enclosing loops run only while it is empty, and an empty
        // result means no mismatch.
        std::string wrong;
        // Rows of dx, the one coordinate's difference, shared out.
        for (int dx = -(ScreenWidth - 1) + static_cast<int>(k); dx <= ScreenWidth - 1 && wrong.empty();
             dx += static_cast<int>(workers)) {
            for (int dy = -(ScreenHeight - 1); dy <= ScreenHeight - 1 && wrong.empty(); ++dy) {
                // A zero difference has length 0, and the division for the step below would have
                // no meaning.
                if (dx == 0 && dy == 0) {
                    continue;
                }
                const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                // The largest length, for (319, 199), is about 376, so the count fits easily in 16
                // bits.
                const auto n = static_cast<uint16_t>(std::nearbyint(length));
                // x along dx, then y along dy; the other difference only
                // sets the length.
                for (int axis = 0; axis < 2 && wrong.empty(); ++axis) {
                    const int d = axis == 0 ? dx : dy;
                    const int span = axis == 0 ? ScreenWidth : ScreenHeight;
                    const double s = d / length;
                    // Keeps both the start and start + d inside the span. For d = 5 on the x axis
                    // starts run from 0 to 314, and for d = -5 from 5 to 319.
                    for (int start = std::max(0, -d); start < std::min(span, span - d); ++start) {
                        double running = start;
                        SteppedCoordinate fixed = StartStepping(static_cast<int16_t>(start), s);
                        for (uint16_t i = 0; i < n; ++i) {
                            const auto defined = static_cast<int32_t>(std::nearbyint(running));
                            // Compared before stepping, so pixel 0 tests the start itself. The
                            // closing end point is not part of the n stepped pixels.
                            if (SteppedPixel(fixed) != defined) {
                                wrong = std::string(axis == 0 ? "x" : "y") + " from " + std::to_string(start) +
                                        ", step (" + std::to_string(dx) + ", " + std::to_string(dy) + "), pixel " +
                                        std::to_string(i) + ": " + std::to_string(SteppedPixel(fixed)) + " not " +
                                        std::to_string(defined);
                                break;
                            }
                            // The sum has to be accumulated: start + i * s rounds differently in
                            // doubles and would be another definition. Both forms must advance
                            // once per pixel to stay in step.
                            running += s;
                            Step(fixed);
                        }
                        if (!wrong.empty()) {
                            // The inner break leaves only the pixel loop, and this loop's
                            // condition does not look at the message.
                            break;
                        }
                    }
                }
            }
        }
        return wrong;
    });
}

}  // namespace
