// Many seeded random shapes, far off the surface and at the extremes of the
// argument types included: nothing lands outside the surface, and each
// shape's pixels are checked against what it must cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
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

testing::AssertionResult InsideBox(const std::vector<Pixel>& drawn, int64_t x0, int64_t y0, int64_t x1,
                                   int64_t y1) {
    for (const Pixel& p : drawn) {
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) {
            return testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") outside the box ("
                                               << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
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
        ASSERT_TRUE(backward.Shows(
            std::vector<uint8_t>(forward.surface(), forward.surface() + SurfaceSize)))
            << "the other way round";

        // Past 32,767 apart the 16-bit differences wrap: only safety holds there.
        if (std::abs(int32_t{x2} - x1) > 32767 || std::abs(int32_t{y2} - y1) > 32767) {
            continue;
        }
        const std::vector<Pixel> drawn = Drawn(forward);
        ASSERT_TRUE(InsideBox(drawn, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                              std::max(y1, y2)));
        // Integer crossings are truncated, each by less than a pixel, and
        // stepping rounds: every pixel stays within 3 of the true line.
        for (const Pixel& p : drawn) {
            ASSERT_LT(DistanceToSegment(p.x, p.y, x1, y1, x2, y2), 3.0)
                << "pixel (" << p.x << ", " << p.y << ")";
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
        ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const Pixel& px) {
            return std::hypot(px.x - mx, px.y - my) < 3;
        })) << "nothing drawn near (" << mx << ", " << my << ")";
    }
    EXPECT_GT(covered, 1000);  // the mix does reach the surface
}

TEST(RandomShapes, CirclesAreSamplesOfTheirCircle) {
    Arguments args(3);
    for (int n = 0; n < 2000; ++n) {
        const int16_t cx = args.Position();
        const int16_t cy = args.Position();
        const uint16_t r = args.Radius();
        SCOPED_TRACE(testing::Message() << "centre (" << cx << ", " << cy << "), radius " << r);
        Canvas canvas;
        DrawCircle(cx, cy, r, Ink);
        ASSERT_TRUE(canvas.GuardsIntact());
        if (std::abs(int32_t{cx}) + r >= 32768 || std::abs(int32_t{cy}) + r >= 32768 || r > 10430) {
            continue;  // sample coordinates or the count wrap in 16 bits
        }
        const std::vector<Pixel> drawn = Drawn(canvas);
        ASSERT_TRUE(InsideBox(drawn, cx - r, cy - r, cx + r, cy + r));
        // Each coordinate is rounded by at most a half.
        const double slack = r == 1 ? 1.0 : std::sqrt(0.5) + 1e-9;
        for (const Pixel& p : drawn) {
            ASSERT_LE(std::abs(std::hypot(p.x - cx, p.y - cy) - (r == 1 ? 0 : r)), slack)
                << "pixel (" << p.x << ", " << p.y << ")";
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
