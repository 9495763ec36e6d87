// SPDX-License-Identifier: MIT
#include "line.h"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The clipping arithmetic as a 16-bit machine does it: differences wrap in
// 16 bits, products, sums and quotients in 32 bits, and a quotient stored
// into a coordinate keeps its low 16 bits.
inline int16_t Diff16(int32_t a, int32_t b) { return static_cast<int16_t>(a - b); }
inline int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) * b); }
inline int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) - b); }
inline int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) + b); }
// Truncates toward zero. b is never 0 here (checked by the callers).
inline int32_t Div32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<int64_t>(a) / b); }

inline bool OnSurface(int32_t x, int32_t y) {
    return x >= 0 && x <= ScreenWidth - 1 && y >= 0 && y <= ScreenHeight - 1;
}

// The end point of a clipped-away line, drawn only when it lies on the surface.
inline void PutTestedPixel(int16_t x, int16_t y, ColorIndex color) {
    if (OnSurface(x, y)) {
        PutPixel(x, y, color);
    }
}

// nearest(v), halves to even: std::nearbyint under the default rounding
// mode. The SSE2 conversion rounds by that same mode and, unlike the library
// call, costs a single instruction in the tested stepping loop.
inline int32_t Nearest(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return static_cast<int32_t>(std::nearbyint(v));
#endif
}

// Unit steps from (x1, y1) towards (x2, y2), then the end point. Both
// endpoints are on the surface, so every stepped pixel lies between them,
// and the steps can be summed in fixed point (see SteppedCoordinate): an
// integer add a coordinate, where a double add would wait for the one
// before.
void StepLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColorIndex color) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    SteppedCoordinate x = StartStepping(x1, dx / length);
    SteppedCoordinate y = StartStepping(y1, dy / length);
    const uint16_t n = static_cast<uint16_t>(Nearest(length));
    uint8_t* const target = DrawTarget;
    uint16_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Four pixels at a time: the coordinates of pixels i and i + 1 in the
    // two lanes of x01 and y01, those of i + 2 and i + 3 in x23 and y23, all
    // stepped by four steps. Every value is positive, so the logical shift
    // is the same as SteppedPixel's.
    if (n >= 4) {
        const __m128i width = _mm_set1_epi64x(ScreenWidth);
        const auto plot = [&](__m128i xs, __m128i ys) {
            const __m128i offsets = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(ys, FixedPointBits), width),
                                                  _mm_srli_epi64(xs, FixedPointBits));
            target[_mm_cvtsi128_si32(offsets)] = color;
            target[_mm_cvtsi128_si32(_mm_unpackhi_epi64(offsets, offsets))] = color;
        };
        __m128i x01 = _mm_set_epi64x(x.value + x.step, x.value);
        __m128i y01 = _mm_set_epi64x(y.value + y.step, y.value);
        __m128i x23 = _mm_add_epi64(x01, _mm_set1_epi64x(2 * x.step));
        __m128i y23 = _mm_add_epi64(y01, _mm_set1_epi64x(2 * y.step));
        const __m128i xStep4 = _mm_set1_epi64x(4 * x.step);
        const __m128i yStep4 = _mm_set1_epi64x(4 * y.step);
        for (; i + 4 <= n; i += 4) {
            plot(x01, y01);
            plot(x23, y23);
            x01 = _mm_add_epi64(x01, xStep4);
            y01 = _mm_add_epi64(y01, yStep4);
            x23 = _mm_add_epi64(x23, xStep4);
            y23 = _mm_add_epi64(y23, yStep4);
        }
        x.value = _mm_cvtsi128_si64(x01);
        y.value = _mm_cvtsi128_si64(y01);
    }
#endif
    for (; i < n; ++i) {
        target[SteppedPixel(y) * ScreenWidth + SteppedPixel(x)] = color;
        Step(x);
        Step(y);
    }
    PutPixel(x2, y2, color);
}

// The steps as running sums of doubles, each pixel tested. Only endpoints
// whose coordinates differ by more than 32,767 get here: their 16-bit
// differences wrap and the clipped endpoints can land anywhere.
void StepLineTested(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColorIndex color) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double sx = dx / length;
    const double sy = dy / length;
    double x = x1;
    double y = y1;
    const uint16_t n = static_cast<uint16_t>(Nearest(length));
    for (uint16_t i = 0; i < n; ++i) {
        const int32_t px = Nearest(x);
        const int32_t py = Nearest(y);
        if (OnSurface(px, py)) {
            PutPixel(static_cast<int16_t>(px), static_cast<int16_t>(py), color);
        }
        y += sy;
        x += sx;
    }
    PutTestedPixel(x2, y2, color);
}

}  // namespace

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColorIndex color) {
    constexpr int16_t Right = ScreenWidth - 1;
    constexpr int16_t Bottom = ScreenHeight - 1;

    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > Right && x2 > Right) || (y1 > Bottom && y2 > Bottom)) {
        return;
    }
    if (x1 == x2 && y1 == y2) {
        PutPixel(x1, y1, color);
        return;
    }
    if (y1 == y2) {
        if (x2 < x1) {
            std::swap(x1, x2);
        }
        if (x1 < 0) {
            x1 = 0;
        }
        if (x2 > Right) {
            x2 = Right;
        }
        DrawHorizontalSpan(x1, y1, static_cast<uint16_t>(x2 - x1 + 1), color);
        return;
    }
    if (x1 == x2) {
        if (y2 < y1) {
            std::swap(y1, y2);
        }
        if (y1 < 0) {
            y1 = 0;
        }
        if (y2 > Bottom) {
            y2 = Bottom;
        }
        DrawVerticalSpan(x1, y1, static_cast<uint16_t>(y2 - y1 + 1), color);
        return;
    }
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }

    // Each edge crossing is computed from the current endpoints, so the
    // order of these steps fixes the result. Within the contract no divisor
    // is 0; the tests for it only keep wrapped differences from trapping.
    if (x1 < 0) {
        if (x2 == 0) {
            PutTestedPixel(x2, y2, color);
            return;
        }
        const int16_t d = Diff16(x2, x1);
        if (d == 0) {
            return;
        }
        y1 = static_cast<int16_t>(Div32(Sub32(Mul32(y1, x2), Mul32(y2, x1)), d));
        x1 = 0;
    }
    if (x2 > Right) {
        if (x1 == Right) {
            PutTestedPixel(x1, y1, color);
            return;
        }
        const int16_t d = Diff16(x2, x1);
        if (d == 0) {
            return;
        }
        y2 = static_cast<int16_t>(Add32(y1, Div32(Mul32(Diff16(y2, y1), Diff16(Right, x1)), d)));
        x2 = Right;
        if (y1 == y2) {
            if (y1 >= 0 && y1 <= Bottom) {
                DrawHorizontalSpan(x1, y1, static_cast<uint16_t>(ScreenWidth - x1), color);
            }
            return;
        }
    }
    if (y1 < 0) {
        if (y2 == 0) {
            PutTestedPixel(x2, y2, color);
            return;
        }
        const int16_t d = Diff16(y2, y1);
        if (d == 0) {
            return;
        }
        x1 = static_cast<int16_t>(Div32(Sub32(Mul32(x1, y2), Mul32(x2, y1)), d));
        y1 = 0;
    }
    if (y2 < 0) {
        if (y1 == 0) {
            PutTestedPixel(x1, y1, color);
            return;
        }
        const int16_t d = Diff16(y1, y2);
        if (d == 0) {
            return;
        }
        x2 = static_cast<int16_t>(Div32(Sub32(Mul32(x2, y1), Mul32(x1, y2)), d));
        y2 = 0;
    }
    if (y1 > Bottom) {
        if (y2 == Bottom) {
            PutTestedPixel(x2, y2, color);
            return;
        }
        const int16_t d = Diff16(y2, y1);
        if (d == 0) {
            return;
        }
        x1 = static_cast<int16_t>(Add32(x1, Div32(Mul32(Diff16(x2, x1), Diff16(Bottom, y1)), d)));
        y1 = Bottom;
    }
    if (y2 > Bottom) {
        if (y1 == Bottom) {
            PutTestedPixel(x1, y1, color);
            return;
        }
        const int16_t d = Diff16(y1, y2);
        if (d == 0) {
            return;
        }
        x2 = static_cast<int16_t>(Add32(x2, Div32(Mul32(Diff16(x1, x2), Diff16(Bottom, y2)), d)));
        y2 = Bottom;
    }

    if (OnSurface(x1, y1) && OnSurface(x2, y2)) {
        StepLine(x1, y1, x2, y2, color);
    } else {
        StepLineTested(x1, y1, x2, y2, color);
    }
}
