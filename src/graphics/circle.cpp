#include "circle.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;
constexpr double HalfPi = std::numbers::pi / 2;

inline int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// True when the square of side 2r + 1 around the centre misses the surface.
// The sums are 32-bit, so no centre and radius can overflow them.
bool Rejected(int16_t cx, int16_t cy, uint16_t r) {
    return int32_t{cx} + r < 0 || int32_t{cx} - r > ScreenWidth - 1 || int32_t{cy} + r < 0 ||
           int32_t{cy} - r > ScreenHeight - 1;
}

// Radius 1 is the centre alone.
void DrawCentre(int16_t cx, int16_t cy, ColorIndex color) {
    if (cx >= 0 && cx <= ScreenWidth - 1 && cy >= 0 && cy <= ScreenHeight - 1) {
        PutPixel(cx, cy, color);
    }
}

}  // namespace

double ArcSin(double t) {
    const double u = 1 - t * t;
    if (u <= 0) {
        return HalfPi;
    }
    return std::atan(t / std::sqrt(u));
}

int32_t ChordWidth(uint16_t r, int32_t i) {
    // cos(ArcSin(t)) is sqrt(1 - t * t), one square root in place of three
    // transcendental functions.
    const double t = static_cast<double>(i) / r;
    const double u = 1 - t * t;
    return u <= 0 ? 0 : Nearest(std::sqrt(u) * 2 * r);
}

void DrawCircle(int16_t cx, int16_t cy, uint16_t r, ColorIndex color) {
    if (Rejected(cx, cy, r) || r == 0) {
        return;
    }
    if (r == 1) {
        DrawCentre(cx, cy, color);
        return;
    }
    // A 16-bit count, as the samples' coordinates are 16-bit: past radius
    // 10,430 the count wraps, and every sample is still tested.
    const uint16_t n = static_cast<uint16_t>(Nearest(r * TwoPi));
    for (uint16_t i = 0; i < n; ++i) {
        const double theta = (2.0 * i * Pi) / n;
        const int16_t x = static_cast<int16_t>(cx + Nearest(std::cos(theta) * r));
        if (x < 0 || x > ScreenWidth - 1) {
            continue;
        }
        const int16_t y = static_cast<int16_t>(cy + Nearest(std::sin(theta) * r));
        if (y >= 0 && y <= ScreenHeight - 1) {
            PutPixel(x, y, color);
        }
    }
}

void DrawDisc(int16_t cx, int16_t cy, uint16_t r, ColorIndex color) {
    if (Rejected(cx, cy, r) || r == 0) {
        return;
    }
    if (r == 1) {
        DrawCentre(cx, cy, color);
        return;
    }
    // Row offsets from the centre, clamped to the surface's rows. Held in
    // 32 bits: within the contract (|cy| + r < 32,768) that is the same as
    // 16 bits, and beyond it the clamp still keeps every row on the surface.
    int32_t first = -int32_t{r};
    if (int32_t{cy} - r < 0) {
        first = -int32_t{cy};
    }
    int32_t last = r;
    if (int32_t{cy} + r > ScreenHeight - 1) {
        last = ScreenHeight - 1 - int32_t{cy};
    }
    for (int32_t i = first; i <= last; ++i) {
        int32_t w = ChordWidth(r, i);
        int32_t left = cx - w / 2;
        if (left < 0) {
            w = w + left;
            left = 0;
        }
        if (left + w > ScreenWidth) {
            w = ScreenWidth - left;
        }
        if (w > 0) {
            DrawHorizontalSpan(static_cast<int16_t>(left), static_cast<int16_t>(cy + i),
                               static_cast<uint16_t>(w), color);
        }
    }
}
