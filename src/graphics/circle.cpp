// SPDX-License-Identifier: MIT
#include "circle.h"

#include <algorithm>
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

// Sample i of n: nearest(cos θ × r) and nearest(sin θ × r), θ = 2iπ / n.
// The one place these are computed, so that a cached sample and a computed
// one are the same integers.
inline double SampleAngle(uint16_t i, uint16_t n) { return (2.0 * i * Pi) / n; }
inline int32_t SampleX(double theta, uint16_t r) { return Nearest(std::cos(theta) * r); }
inline int32_t SampleY(double theta, uint16_t r) { return Nearest(std::sin(theta) * r); }

inline uint16_t SampleCount(uint16_t r) { return static_cast<uint16_t>(Nearest(r * TwoPi)); }

// The samples of every radius up to CachedRadius (the tools' radii stay
// below 200) are kept from their first drawing on, so that a circle costs a
// few integer adds a sample instead of a cosine and a sine. Each sample is
// kept as its step from the one before (sample 0 is (r, 0), its own step
// 0): neighbouring samples lie about one pixel apart, so a step fits in a
// byte a coordinate where an offset would take two. The pool is laid out
// as radii are first drawn; all of them together take about 250 kB, and
// only the radii drawn are touched.
constexpr uint16_t CachedRadius = 200;

struct SampleStep {
    int8_t x, y;
};

// An upper bound on the samples of radii 2 to CachedRadius (r × 2π + 1 each).
constexpr uint32_t PoolCapacity() {
    uint32_t total = 0;
    for (uint32_t r = 2; r <= CachedRadius; ++r) {
        total += static_cast<uint32_t>(r * TwoPi) + 1;
    }
    return total;
}

SampleStep SamplePool[PoolCapacity()] = {};
uint32_t SamplePoolUsed = 0;
// One past the radius's last sample in SamplePool; 0 until it is first drawn.
uint32_t RadiusSamplesEnd[CachedRadius + 1] = {};

// A clipped circle would walk every sample to find the few on the surface.
// So the samples are also kept in blocks of BlockSamples: the point its
// first step starts from (the sample before it; sample 0's own step is 0)
// and the box round all of its samples, from that point. A block whose box
// misses the surface is passed over whole, one that lies within it is drawn
// without a test; about 64 kB for every radius.
constexpr uint16_t BlockSamples = 16;

struct SampleBlock {
    int16_t x, y;                     // where its first step starts, from the centre
    int8_t left, right, top, bottom;  // its box, from there (a step moves by 2 at most)
};

constexpr uint32_t BlockCapacity() {
    uint32_t total = 0;
    for (uint32_t r = 2; r <= CachedRadius; ++r) {
        total += (static_cast<uint32_t>(r * TwoPi) + 1 + BlockSamples - 1) / BlockSamples;
    }
    return total;
}

SampleBlock BlockPool[BlockCapacity()] = {};
uint32_t BlockPoolUsed = 0;
// One past the radius's last block in BlockPool; 0 until it is first drawn clipped.
uint32_t RadiusBlocksEnd[CachedRadius + 1] = {};

// The discs' chord widths, kept the same way: row i from the centre of a
// disc of radius r (2 <= r <= CachedRadius) is ChordWidth(r, i), the same
// for -i, so rows 0 to r are kept, about 40 kB for every radius.
constexpr uint32_t ChordCapacity() {
    uint32_t total = 0;
    for (uint32_t r = 2; r <= CachedRadius; ++r) {
        total += r + 1;
    }
    return total;
}

uint16_t ChordPool[ChordCapacity()] = {};
uint32_t ChordPoolUsed = 0;
// One past the radius's last width in ChordPool; 0 until it is first drawn.
uint32_t RadiusChordsEnd[CachedRadius + 1] = {};

constexpr StateVariable CacheVariables[] = {
    M13_STATE(SamplePool), M13_STATE(SamplePoolUsed), M13_STATE(RadiusSamplesEnd),
    M13_STATE(BlockPool),  M13_STATE(BlockPoolUsed),  M13_STATE(RadiusBlocksEnd),
    M13_STATE(ChordPool),  M13_STATE(ChordPoolUsed),  M13_STATE(RadiusChordsEnd)};

// The sample steps of radius r (2 <= r <= CachedRadius), n of them.
const SampleStep* CachedSamples(uint16_t r, uint16_t n) {
    if (RadiusSamplesEnd[r] == 0) {
        SampleStep* const steps = SamplePool + SamplePoolUsed;
        int32_t x = r;
        int32_t y = 0;
        for (uint16_t i = 0; i < n; ++i) {
            const double theta = SampleAngle(i, n);
            const int32_t sx = SampleX(theta, r);
            const int32_t sy = SampleY(theta, r);
            // Samples are 2π r / n (about one pixel) apart, so each
            // coordinate moves by at most 2.
            steps[i] = {static_cast<int8_t>(sx - x), static_cast<int8_t>(sy - y)};
            x = sx;
            y = sy;
        }
        SamplePoolUsed += n;
        RadiusSamplesEnd[r] = SamplePoolUsed;
    }
    return SamplePool + (RadiusSamplesEnd[r] - n);
}

// The sample blocks of radius r (2 <= r <= CachedRadius), from its n steps.
const SampleBlock* CachedBlocks(uint16_t r, uint16_t n, const SampleStep* steps) {
    const uint32_t count = (uint32_t{n} + BlockSamples - 1) / BlockSamples;
    if (RadiusBlocksEnd[r] == 0) {
        SampleBlock* const blocks = BlockPool + BlockPoolUsed;
        int32_t x = r;
        int32_t y = 0;
        for (uint32_t b = 0; b < count; ++b) {
            const uint32_t first = b * BlockSamples;
            const uint32_t end = std::min<uint32_t>(first + BlockSamples, n);
            int32_t dx = 0, dy = 0;
            int32_t left = steps[first].x, right = left, top = steps[first].y, bottom = top;
            for (uint32_t i = first; i < end; ++i) {
                dx += steps[i].x;
                dy += steps[i].y;
                left = std::min(left, dx);
                right = std::max(right, dx);
                top = std::min(top, dy);
                bottom = std::max(bottom, dy);
            }
            blocks[b] = {static_cast<int16_t>(x),    static_cast<int16_t>(y),  static_cast<int8_t>(left),
                         static_cast<int8_t>(right), static_cast<int8_t>(top), static_cast<int8_t>(bottom)};
            x += dx;
            y += dy;
        }
        BlockPoolUsed += count;
        RadiusBlocksEnd[r] = BlockPoolUsed;
    }
    return BlockPool + (RadiusBlocksEnd[r] - count);
}

// The chord widths of radius r (2 <= r <= CachedRadius), rows 0 to r.
const uint16_t* CachedChords(uint16_t r) {
    if (RadiusChordsEnd[r] == 0) {
        uint16_t* const widths = ChordPool + ChordPoolUsed;
        for (int32_t i = 0; i <= r; ++i) {
            widths[i] = static_cast<uint16_t>(ChordWidth(r, i));
        }
        ChordPoolUsed += uint32_t{r} + 1;
        RadiusChordsEnd[r] = ChordPoolUsed;
    }
    return ChordPool + (RadiusChordsEnd[r] - r - 1);
}

}  // namespace

const StateList CircleCache = CacheVariables;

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

namespace {

// A disc's row y, w pixels wide around cx, cut to the surface's sides.
inline void DrawChord(int16_t cx, int16_t y, int32_t w, ColorIndex color) {
    int32_t left = cx - w / 2;
    if (left < 0) {
        w = w + left;
        left = 0;
    }
    if (left + w > ScreenWidth) {
        w = ScreenWidth - left;
    }
    if (w > 0) {
        FillSpanAt(static_cast<uint16_t>(y * ScreenWidth + left), static_cast<uint16_t>(w), color);
    }
}

}  // namespace

void DrawCircle(int16_t cx, int16_t cy, uint16_t r, ColorIndex color) {
    if (Rejected(cx, cy, r) || r == 0) {
        return;
    }
    if (r == 1) {
        DrawCentre(cx, cy, color);
        return;
    }
    const uint16_t n = SampleCount(r);
    if (r <= CachedRadius) {
        const SampleStep* const steps = CachedSamples(r, n);
        int32_t x = cx + r;
        int32_t y = cy;
        if (cx - r >= 0 && cx + r <= ScreenWidth - 1 && cy - r >= 0 && cy + r <= ScreenHeight - 1) {
            // Wholly on the surface: every sample is, and needs no test.
            uint8_t* pixel = DrawTarget + y * ScreenWidth + x;
            for (uint16_t i = 0; i < n; ++i) {
                pixel += steps[i].y * ScreenWidth + steps[i].x;
                *pixel = color;
            }
            return;
        }
        const SampleBlock* const blocks = CachedBlocks(r, n, steps);
        for (uint16_t first = 0; first < n; first += BlockSamples) {
            const SampleBlock& block = blocks[first / BlockSamples];
            x = cx + block.x;
            y = cy + block.y;
            if (x + block.right < 0 || x + block.left > ScreenWidth - 1 || y + block.bottom < 0 ||
                y + block.top > ScreenHeight - 1) {
                continue;  // the whole block is off the surface
            }
            const uint16_t end = static_cast<uint16_t>(std::min(first + BlockSamples, int{n}));
            if (x + block.left >= 0 && x + block.right <= ScreenWidth - 1 && y + block.top >= 0 &&
                y + block.bottom <= ScreenHeight - 1) {
                uint8_t* pixel = DrawTarget + y * ScreenWidth + x;
                for (uint16_t i = first; i < end; ++i) {
                    pixel += steps[i].y * ScreenWidth + steps[i].x;
                    *pixel = color;
                }
                continue;
            }
            for (uint16_t i = first; i < end; ++i) {
                x += steps[i].x;
                y += steps[i].y;
                if (x >= 0 && x <= ScreenWidth - 1 && y >= 0 && y <= ScreenHeight - 1) {
                    PutPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), color);
                }
            }
        }
        return;
    }
    // Larger radii are computed sample by sample. The count is 16-bit, as the
    // samples' coordinates are: past radius 10,430 it wraps, and every sample
    // is still tested.
    for (uint16_t i = 0; i < n; ++i) {
        const double theta = SampleAngle(i, n);
        const int16_t x = static_cast<int16_t>(cx + SampleX(theta, r));
        if (x < 0 || x > ScreenWidth - 1) {
            continue;
        }
        const int16_t y = static_cast<int16_t>(cy + SampleY(theta, r));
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
    if (r <= CachedRadius) {
        const uint16_t* const widths = CachedChords(r);
        if (cx - r >= 0 && cx + r <= ScreenWidth - 1) {
            // No row reaches past the sides: each is one run as it is,
            // filled by the library's memset (an inlined one is slower).
            int32_t row = (cy + first) * ScreenWidth + cx;
            for (int32_t i = first; i <= last; ++i, row += ScreenWidth) {
                const uint16_t w = widths[i < 0 ? -i : i];
                FillSpanAt(static_cast<uint16_t>(row - w / 2), w, color);
            }
            return;
        }
        for (int32_t i = first; i <= last; ++i) {
            DrawChord(cx, static_cast<int16_t>(cy + i), widths[i < 0 ? -i : i], color);
        }
        return;
    }
    for (int32_t i = first; i <= last; ++i) {
        DrawChord(cx, static_cast<int16_t>(cy + i), ChordWidth(r, i), color);
    }
}
