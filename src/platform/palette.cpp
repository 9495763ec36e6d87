// SPDX-License-Identifier: MIT
// The palette that the video BIOS loads with mode 13h, built from its rules.
#include <array>

#include "machine.h"

namespace {

using Palette = std::array<uint8_t, 768>;

// clang-format off
constexpr uint8_t TextColors[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};
// clang-format on

constexpr uint8_t GreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Five levels per run, darkest first.
// clang-format off
constexpr uint8_t RunLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};
// clang-format on

// The 24 hues of a run as level numbers of red, green and blue: from blue
// through magenta, red, yellow, green and cyan back towards blue.
// clang-format off
constexpr uint8_t HueLevels[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};
// clang-format on

constexpr Palette BuildPalette() {
    Palette p{};
    for (int n = 0; n < 16; ++n) {
        for (int c = 0; c < 3; ++c) {
            p[n * 3 + c] = TextColors[n][c];
            p[(16 + n) * 3 + c] = GreyRamp[n];
        }
    }
    for (int run = 0; run < 9; ++run) {
        for (int hue = 0; hue < 24; ++hue) {
            int n = 32 + run * 24 + hue;
            for (int c = 0; c < 3; ++c) {
                p[n * 3 + c] = RunLevels[run][HueLevels[hue][c]];
            }
        }
    }
    // 248..255 stay black.
    return p;
}

constexpr Palette Built = BuildPalette();

}  // namespace

// An array cannot be initialised from a constexpr table, so the table is
// spelled out entry by entry here, at compile time.
#define M13_P4(i) Built[i], Built[i + 1], Built[i + 2], Built[i + 3]
#define M13_P16(i) M13_P4(i), M13_P4(i + 4), M13_P4(i + 8), M13_P4(i + 12)
#define M13_P64(i) M13_P16(i), M13_P16(i + 16), M13_P16(i + 32), M13_P16(i + 48)
#define M13_P256(i) M13_P64(i), M13_P64(i + 64), M13_P64(i + 128), M13_P64(i + 192)
const uint8_t DefaultVgaPalette[768] = {M13_P256(0), M13_P256(256), M13_P256(512)};
#undef M13_P256
#undef M13_P64
#undef M13_P16
#undef M13_P4
