// SPDX-License-Identifier: MIT
// Many seeded random shapes, far off the surface and at the extremes of the
// argument types included: nothing lands outside the surface, and each
// shape's pixels are checked against what it must cover or, for circles,
// discs and lines between two points of the surface, against a plain
// reference computed here from the shape's definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "canvas.h"
#include "graphics/circle.h"
#include "graphics/font.h"
#include "graphics/line.h"
#include "graphics/rect.h"
#include "graphics/text.h"

namespace {

constexpr ColorIndex Ink = 200;

// mt19937's output is fixed by the standard; the mapping to ranges is ours,
// so the cases are the same everywhere.
class Arguments {
public:
    explicit Arguments(uint32_t seed) : engine_(seed) {}

    int32_t Between(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(engine_() % static_cast<uint32_t>(hi - lo + 1));
    }
    int16_t Position() {
        static constexpr int16_t Extremes[] = {-32768, -32767, -1, 0, 1, 199, 200, 319, 320, 32767};
        switch (Between(0, 9)) {
            case 0: return Extremes[Between(0, 9)];
            case 1:
            case 2: return static_cast<int16_t>(Between(-32768, 32767));
            case 3:
            case 4: return static_cast<int16_t>(Between(-2000, 2000));
            default: return static_cast<int16_t>(Between(-30, 350));
        }
    }
    uint16_t Size() {
        static constexpr uint16_t Extremes[] = {0, 1, 2, 320, 32767, 32768, 65535};
        switch (Between(0, 9)) {
            case 0: return Extremes[Between(0, 6)];
            case 1:
            case 2: return static_cast<uint16_t>(Between(0, 65535));
            default: return static_cast<uint16_t>(Between(0, 400));
        }
    }
    uint16_t Radius() {
        static constexpr uint16_t Extremes[] = {0, 1, 2, 3, 10430, 32767, 65535};
        switch (Between(0, 19)) {
            case 0: return Extremes[Between(0, 6)];
            case 1: return static_cast<uint16_t>(Between(0, 10430));
            default: return static_cast<uint16_t>(Between(0, 250));
        }
    }

private:
    std::mt19937 engine_;
};

bool OnSurface(int64_t x, int64_t y) { return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight; }

// The pixels that differ from the background, as coordinates.
std::vector<Pixel> Drawn(const Canvas& canvas) {
    std::vector<Pixel> drawn;
    const uint8_t* const start = canvas.surface();
    const uint8_t* const end = start + SurfaceSize;
    for (const uint8_t* p = std::find_if(start, end, [](uint8_t b) { return b != 0; }); p != end;
         p = std::find_if(p + 1, end, [](uint8_t b) { return b != 0; })) {
        const int offset = static_cast<int>(p - start);
        drawn.push_back({offset % ScreenWidth, offset / ScreenWidth});
    }
    return drawn;
}

testing::AssertionResult InsideBox(const std::vector<Pixel>& drawn, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    for (const Pixel& p : drawn) {
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) {
            return testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") outside the box (" << x0 << ", " << y0
                                               << ") to (" << x1 << ", " << y1 << ")";
        }
    }
    return testing::AssertionSuccess();
}

TEST(RandomShapes, RectanglesAreTheirBoxOrOutlineOnTheSurface) {
    Arguments args(1);
    for (int n = 0; n < 3000; ++n) {
        const int16_t x = args.Position();
        const int16_t y = args.Position();
        const uint16_t w = args.Size();
        const uint16_t h = args.Size();
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ", " << w << ", " << h << ")");
        const int64_t right = int64_t{x} + w - 1;
        const int64_t bottom = int64_t{y} + h - 1;
        Pixels box;
        Pixels outline;
        for (int64_t py = std::max<int64_t>(y, 0); py <= std::min<int64_t>(bottom, 199); ++py) {
            for (int64_t px = std::max<int64_t>(x, 0); px <= std::min<int64_t>(right, 319); ++px) {
                box.list.push_back({static_cast<int>(px), static_cast<int>(py)});
                if (px == x || px == right || py == y || py == bottom) {
                    outline.list.push_back({static_cast<int>(px), static_cast<int>(py)});
                }
            }
        }
        {
            Canvas canvas;
            FillRectangle(x, y, w, h, Ink);
            ASSERT_TRUE(canvas.Shows(box, Ink)) << "FillRectangle";
        }
        {
            // A cut side lies off the surface, so the outline's part on the
            // surface is exactly what is drawn.
            Canvas canvas;
            DrawRectangle(x, y, w, h, Ink);
            ASSERT_TRUE(canvas.Shows(outline, Ink)) << "DrawRectangle";
        }
        {
            Canvas canvas;
            PlotPixel(x, y, Ink);
            ASSERT_TRUE(canvas.Shows(OnSurface(x, y) ? Pixels{{x, y}} : Pixels{}, Ink)) << "PlotPixel";
        }
    }
}

// Distance from (px, py) to the segment from (x1, y1) to (x2, y2).
double DistanceToSegment(double px, double py, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

TEST(RandomShapes, LinesStayOnTheSurfaceNearTheTrueSegmentAndIgnoreEndpointOrder) {
    Arguments args(2);
    int covered = 0;
    for (int n = 0; n < 6000; ++n) {
        const int16_t x1 = args.Position();
        const int16_t y1 = args.Position();
        const int16_t x2 = args.Position();
        const int16_t y2 = args.Position();
        SCOPED_TRACE(testing::Message() << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")");
        Canvas forward;
        DrawLine(x1, y1, x2, y2, Ink);
        ASSERT_TRUE(forward.GuardsIntact());
        Canvas backward;
        DrawLine(x2, y2, x1, y1, Ink);
        ASSERT_TRUE(backward.Shows(std::vector<uint8_t>(forward.surface(), forward.surface() + SurfaceSize)))
            << "the other way round";

        // Past 32,767 apart the 16-bit differences wrap: only safety holds there.
        if (std::abs(int32_t{x2} - x1) > 32767 || std::abs(int32_t{y2} - y1) > 32767) {
            continue;
        }
        const std::vector<Pixel> drawn = Drawn(forward);
        ASSERT_TRUE(InsideBox(drawn, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
        // Integer crossings are truncated, each by less than a pixel, and
        // stepping rounds: every pixel stays within 3 of the true line.
        for (const Pixel& p : drawn) {
            ASSERT_LT(DistanceToSegment(p.x, p.y, x1, y1, x2, y2), 3.0) << "pixel (" << p.x << ", " << p.y << ")";
        }
        // Where the true line runs well inside the surface, it is drawn:
        // the middle of its visible part has a pixel nearby.
        double t0 = 0;
        double t1 = 1;
        const double dx = x2 - x1;
        const double dy = y2 - y1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x1 - 0.0, 319.0 - x1, y1 - 0.0, 199.0 - y1};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else if (p[k] < 0) {
                t0 = std::max(t0, q[k] / p[k]);
            } else {
                t1 = std::min(t1, q[k] / p[k]);
            }
        }
        if (!visible || t0 > t1) {
            continue;
        }
        const double mx = x1 + (t0 + t1) / 2 * dx;
        const double my = y1 + (t0 + t1) / 2 * dy;
        if (mx < 4 || mx > 315 || my < 4 || my > 195) {
            continue;
        }
        ++covered;
        ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                [&](const Pixel& px) { return std::hypot(px.x - mx, px.y - my) < 3; }))
            << "nothing drawn near (" << mx << ", " << my << ")";
    }
    EXPECT_GT(covered, 1000);  // the mix does reach the surface
}

// The definition of a line between two points of the surface: from the
// leftmost end, nearest(L) unit steps of running sums of doubles, each
// rounded to nearest, then the other end.
Pixels ReferenceLine(int x1, int y1, int x2, int y2) {
    if (x2 < x1 || (x2 == x1 && y2 < y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    Pixels p;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    const auto n = static_cast<uint16_t>(std::nearbyint(length));
    double x = x1;
    double y = y1;
    for (uint16_t i = 0; i < n; ++i) {
        p.list.push_back({static_cast<int>(std::nearbyint(x)), static_cast<int>(std::nearbyint(y))});
        x += dx / length;
        y += dy / length;
    }
    p.list.push_back({x2, y2});
    return p;
}

TEST(RandomShapes, LinesBetweenPointsOfTheSurfaceAreTheirRoundedUnitSteps) {
    Arguments args(6);
    for (int n = 0; n < 20000; ++n) {
        const auto x1 = static_cast<int16_t>(args.Between(0, 319));
        const auto y1 = static_cast<int16_t>(args.Between(0, 199));
        // Short lines too, where the stepping has few pixels to pair up.
        const bool shortLine = args.Between(0, 3) == 0;
        const auto x2 =
            static_cast<int16_t>(shortLine ? std::clamp(x1 + args.Between(-3, 3), 0, 319) : args.Between(0, 319));
        const auto y2 =
            static_cast<int16_t>(shortLine ? std::clamp(y1 + args.Between(-3, 3), 0, 199) : args.Between(0, 199));
        SCOPED_TRACE(testing::Message() << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")");
        Canvas canvas;
        DrawLine(x1, y1, x2, y2, Ink);
        ASSERT_TRUE(canvas.Shows(ReferenceLine(x1, y1, x2, y2), Ink));
    }
}

// The definition of a circle: n = nearest(2 pi r) samples at angles 2i pi / n,
// sine and cosine computed for each, coordinates wrapping in 16 bits, each
// sample on the surface plotted.
std::vector<uint8_t> ReferenceCircle(int16_t cx, int16_t cy, uint16_t r, uint8_t color) {
    std::vector<uint8_t> surface(SurfaceSize, 0);
    const auto plot = [&](int32_t x, int32_t y) {
        if (OnSurface(x, y)) {
            surface[static_cast<size_t>(y * ScreenWidth + x)] = color;
        }
    };
    if (int32_t{cx} + r < 0 || int32_t{cx} - r > 319 || int32_t{cy} + r < 0 || int32_t{cy} - r > 199 || r == 0) {
        return surface;
    }
    if (r == 1) {
        plot(cx, cy);
        return surface;
    }
    const auto n = static_cast<uint16_t>(std::nearbyint(r * (2 * std::numbers::pi)));
    for (uint16_t i = 0; i < n; ++i) {
        const double theta = (2.0 * i * std::numbers::pi) / n;
        plot(static_cast<int16_t>(cx + static_cast<int32_t>(std::nearbyint(std::cos(theta) * r))),
             static_cast<int16_t>(cy + static_cast<int32_t>(std::nearbyint(std::sin(theta) * r))));
    }
    return surface;
}

TEST(RandomShapes, CirclesAreTheirDefinitionPixelForPixel) {
    Arguments args(3);
    for (int n = 0; n < 2000; ++n) {
        const int16_t cx = args.Position();
        const int16_t cy = args.Position();
        const uint16_t r = args.Radius();
        SCOPED_TRACE(testing::Message() << "centre (" << cx << ", " << cy << "), radius " << r);
        Canvas canvas;
        DrawCircle(cx, cy, r, Ink);
        ASSERT_TRUE(canvas.Shows(ReferenceCircle(cx, cy, r, Ink)));
        if (std::abs(int32_t{cx}) + r >= 32768 || std::abs(int32_t{cy}) + r >= 32768 || r > 10430) {
            continue;  // sample coordinates or the count wrap in 16 bits
        }
        // And the definition is a circle: each coordinate is rounded by at
        // most a half.
        const std::vector<Pixel> drawn = Drawn(canvas);
        ASSERT_TRUE(InsideBox(drawn, cx - r, cy - r, cx + r, cy + r));
        const double slack = r == 1 ? 1.0 : std::sqrt(0.5) + 1e-9;
        for (const Pixel& p : drawn) {
            ASSERT_LE(std::abs(std::hypot(p.x - cx, p.y - cy) - (r == 1 ? 0 : r)), slack)
                << "pixel (" << p.x << ", " << p.y << ")";
        }
    }
}

// Every radius up to past the largest the program draws, twice (the first
// drawing of a radius computes its samples, the second reuses them), whole
// and cut by each edge and corner.
TEST(RandomShapes, CirclesOfEveryRadiusAreTheirDefinitionWhenDrawnAgain) {
    Arguments args(7);
    for (uint16_t r = 0; r <= 260; ++r) {
        for (int round = 0; round < 2; ++round) {
            const int16_t centres[][2] = {
                {160, 100},
                {static_cast<int16_t>(args.Between(-r, 319 + r)), static_cast<int16_t>(args.Between(-r, 199 + r))},
                {0, 0},
                {319, 199},
                {static_cast<int16_t>(r / 2), 100}};
            for (const auto& c : centres) {
                SCOPED_TRACE(testing::Message() << "centre (" << c[0] << ", " << c[1] << "), radius " << r
                                                << (round == 0 ? "" : ", again"));
                Canvas canvas;
                DrawCircle(c[0], c[1], r, Ink);
                ASSERT_TRUE(canvas.Shows(ReferenceCircle(c[0], c[1], r, Ink)));
            }
        }
    }
}

// Chord width nearest(2 sqrt(r^2 - i^2)) in integers alone: 2 sqrt(m) is never
// a half-integer, so it rounds to q or q + 1 where q = isqrt(4m).
int64_t ExactChord(int64_t r, int64_t i) {
    const int64_t m4 = 4 * (r * r - i * i);
    int64_t q = static_cast<int64_t>(std::sqrt(static_cast<double>(m4)));
    while (q * q > m4) {
        --q;
    }
    while ((q + 1) * (q + 1) <= m4) {
        ++q;
    }
    return m4 <= q * q + q ? q : q + 1;
}

TEST(RandomShapes, DiscsAreTheirChordsOnTheSurface) {
    Arguments args(4);
    for (int n = 0; n < 3000; ++n) {
        const int16_t cx = args.Position();
        const int16_t cy = args.Position();
        const uint16_t r = args.Radius();
        SCOPED_TRACE(testing::Message() << "centre (" << cx << ", " << cy << "), radius " << r);
        Canvas canvas;
        DrawDisc(cx, cy, r, Ink);
        Pixels expected;
        if (r == 1) {
            if (OnSurface(cx, cy)) {
                expected.list.push_back({cx, cy});
            }
        } else if (r > 1) {
            for (int64_t y = std::max<int64_t>(0, cy - r); y <= std::min<int64_t>(199, cy + r); ++y) {
                const int64_t w = ExactChord(r, y - cy);
                for (int64_t x = std::max<int64_t>(0, cx - w / 2); x <= std::min<int64_t>(319, cx - w / 2 + w - 1);
                     ++x) {
                    expected.list.push_back({static_cast<int>(x), static_cast<int>(y)});
                }
            }
        }
        ASSERT_TRUE(canvas.Shows(expected, Ink));
    }
}

TEST(RandomShapes, TextNeverLeavesTheSurface) {
    InitFont();
    Arguments args(5);
    for (int n = 0; n < 2000; ++n) {
        const int16_t x = args.Between(0, 3) == 0 ? -1 : args.Position();
        const int16_t y = args.Between(0, 3) == 0 ? -1 : args.Position();
        std::string text(static_cast<size_t>(args.Between(0, 300)), ' ');
        for (char& c : text) {
            c = args.Between(0, 3) == 0 ? ' ' : static_cast<char>(args.Between(0, 255));
        }
        SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << "), " << text.size() << " characters");
        Canvas canvas;
        DrawTextOpaque(x, y, text, Ink, 1);
        ASSERT_TRUE(canvas.GuardsIntact());
        DrawText(x, y, text, Ink);
        ASSERT_TRUE(canvas.GuardsIntact());
    }
}

}  // namespace
