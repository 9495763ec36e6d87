// SPDX-License-Identifier: MIT
#include "changed_box.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

// The first and one past the last byte where rows `a` and `b` differ, 8
// bytes at a time; first == Width when they are the same.
void RowChange(const uint8_t* a, const uint8_t* b, int& first, int& end) {
    constexpr int Words = Width / 8;
    auto word = [](const uint8_t* p, int i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, sizeof w);
        return w;
    };
    int i = 0;
    while (i < Words && word(a, i) == word(b, i)) {
        ++i;
    }
    if (i == Words) {
        first = end = Width;
        return;
    }
    int j = Words - 1;
    while (word(a, j) == word(b, j)) {
        --j;
    }
    // Little-endian: the lowest byte is the leftmost pixel.
    first = 8 * i + std::countr_zero(word(a, i) ^ word(b, i)) / 8;
    end = 8 * j + 8 - std::countl_zero(word(a, j) ^ word(b, j)) / 8;
}

}  // namespace

ChangedBox FindChangedBox(const uint8_t* a, const uint8_t* b) {
    static_assert(Width % 8 == 0 && std::endian::native == std::endian::little);
    ChangedBox box{Width, Height, 0, 0};
    for (int y = 0; y < Height; ++y) {
        int first = 0, end = 0;
        RowChange(a + y * Width, b + y * Width, first, end);
        if (first == Width) {
            continue;
        }
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, end);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    if (box.right == 0) {
        return ChangedBox{0, 0, 1, 1};
    }
    return box;
}
