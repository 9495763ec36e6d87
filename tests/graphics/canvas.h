// SPDX-License-Identifier: MIT
// A surface for the shape tests: 64,000 bytes between two guard zones as
// large as the whole 16-bit offset range, so that a write anywhere a wrong
// offset can reach is seen; and whole-surface comparison with the pixels
// that differ listed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/surface.h"
#include "support/surface_compare.h"

struct Pixel {
    int x, y;
};

// The set of pixels a shape should cover, in any order, duplicates allowed.
struct Pixels {
    std::vector<Pixel> list;

    Pixels() = default;
    Pixels(std::initializer_list<Pixel> pixels) : list(pixels) {}
    Pixels& operator+=(const Pixels& more) {
        list.insert(list.end(), more.list.begin(), more.list.end());
        return *this;
    }
    friend Pixels operator+(Pixels a, const Pixels& b) { return a += b; }
};

// Columns x0..x1 of row y.
inline Pixels Row(int y, int x0, int x1) {
    Pixels p;
    for (int x = x0; x <= x1; ++x) {
        p.list.push_back({x, y});
    }
    return p;
}
// Rows y0..y1 of column x.
inline Pixels Column(int x, int y0, int y1) {
    Pixels p;
    for (int y = y0; y <= y1; ++y) {
        p.list.push_back({x, y});
    }
    return p;
}
// Columns x0..x1 of rows y0..y1.
inline Pixels Box(int x0, int y0, int x1, int y1) {
    Pixels p;
    for (int y = y0; y <= y1; ++y) {
        p += Row(y, x0, x1);
    }
    return p;
}

class Canvas {
public:
    static constexpr size_t Guard = 65536;
    static constexpr uint8_t GuardByte = 0xA5;

    explicit Canvas(uint8_t background = 0) : bytes_(Guard + SurfaceSize + Guard, GuardByte), background_(background) {
        std::fill(surface(), surface() + SurfaceSize, background);
        SetDrawTarget(surface());
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    uint8_t* surface() { return bytes_.data() + Guard; }
    const uint8_t* surface() const { return bytes_.data() + Guard; }
    uint8_t at(int x, int y) const { return surface()[y * ScreenWidth + x]; }

    // The background with the given pixels in color.
    std::vector<uint8_t> With(const Pixels& pixels, uint8_t color) const {
        std::vector<uint8_t> expected(SurfaceSize, background_);
        for (const Pixel& p : pixels.list) {
            expected.at(static_cast<size_t>(p.y * ScreenWidth + p.x)) = color;
        }
        return expected;
    }

    testing::AssertionResult GuardsIntact() const {
        static const std::vector<uint8_t> untouched(Guard, GuardByte);
        if (std::memcmp(bytes_.data(), untouched.data(), Guard) == 0 &&
            std::memcmp(bytes_.data() + Guard + SurfaceSize, untouched.data(), Guard) == 0) {
            return testing::AssertionSuccess();
        }
        for (size_t i = 0; i < Guard; ++i) {
            if (bytes_[i] != GuardByte) {
                return testing::AssertionFailure() << "byte " << (Guard - i) << " before the surface written";
            }
            if (bytes_[Guard + SurfaceSize + i] != GuardByte) {
                return testing::AssertionFailure() << "byte " << i << " after the surface written";
            }
        }
        return testing::AssertionSuccess();
    }

    // The surface equals `expected` byte for byte and nothing outside it changed.
    testing::AssertionResult Shows(const std::vector<uint8_t>& expected) const {
        testing::AssertionResult same = SamePicture(surface(), expected);
        return same ? GuardsIntact() : same;
    }
    testing::AssertionResult Shows(const Pixels& pixels, uint8_t color) const { return Shows(With(pixels, color)); }

private:
    std::vector<uint8_t> bytes_;
    uint8_t background_;
};

// An exhaustive check shared out over every core: `check(k, workers)` takes
// the k-th of `workers` shares of the cases and tells the first one it finds
// wrong, or "". Each share's finding is expected empty.
template <typename Check>
void ForEachWorker(Check check) {
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> wrong(workers);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < workers; ++k) {
        threads.emplace_back([&, k] { wrong[k] = check(k, workers); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::string& w : wrong) {
        EXPECT_EQ(w, "");
    }
}
