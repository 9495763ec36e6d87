// SPDX-License-Identifier: MIT
// The darkest and brightest palette entries: the visiting order 0, 255..1,
// the sum of the three components and the tie rules.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "input/palette.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using Palette = std::array<uint8_t, 768>;

// Writes all 768 bytes, which matters because p starts uninitialised.
Palette Uniform(uint8_t r, uint8_t g, uint8_t b) {
    Palette p;
    for (int i = 0; i < 256; ++i) {
        p[i * 3] = r;
        p[i * 3 + 1] = g;
        p[i * 3 + 2] = b;
    }
    return p;
}

// Changes one entry in place; entry must be 0..255, as nothing checks it.
void Set(Palette& p, int entry, uint8_t r, uint8_t g, uint8_t b) {
    p[entry * 3] = r;
    p[entry * 3 + 1] = g;
    p[entry * 3 + 2] = b;
}

// Copies 768 bytes, so DefaultVgaPalette must be at least that long.
Palette Default() {
    Palette p;
    std::memcpy(p.data(), DefaultVgaPalette, p.size());
    return p;
}

// Among equal sums the entry visited last wins. Entry 1 is last, so a uniform palette gives 1 for
// both, and entry 0, visited first, wins only when no other entry equals it.
TEST(PaletteLookUp, FindsExtremesWithTheTieRules) {
    struct Case {
        const char* name;
        // A function, so that a case can build its palette from Uniform and a few Set calls.
        std::function<Palette()> palette;
        ColorIndex darkest, brightest;
    };
    const Case cases[] = {
        {"default palette: black 0, 16, 248..255; white 15, 31", Default, 16, 15},
        {"every entry the same colour", [] { return Uniform(20, 30, 40); }, 1, 1},
        {"every entry black", [] { return Uniform(0, 0, 0); }, 1, 1},
        {"entry 0 alone the darkest and the brightest is 255 alone",
         [] {
             // The sums are 0, 90 and 189, so neither extreme is a tie.
             Palette p = Uniform(30, 30, 30);
             Set(p, 0, 0, 0, 0);
             Set(p, 255, 63, 63, 63);
             return p;
         },
         0, 255},
        {"entry 0 alone the brightest",
         [] {
             // Entry 0 sums to 188 against 90. The other 255 entries tie for darkest, which gives
             // 1.
             Palette p = Uniform(30, 30, 30);
             Set(p, 0, 63, 63, 62);
             return p;
         },
         1, 0},
        {"ties among high entries keep the lowest",
         [] {
             // The dark entries are listed out of order to show that the entry number decides, not
             // the order of writing.
             Palette p = Uniform(30, 30, 30);
             for (int e : {250, 200, 201}) Set(p, e, 1, 0, 0);
             for (int e : {255, 9, 7}) Set(p, e, 50, 50, 50);
             return p;
         },
         200, 7},
        {"brightness is the sum, not one component",
         [] {
             // Entry 50 has the largest single component but loses 63 to 64; entry 80 has the
             // smaller maximum but loses 27 to 25.
             Palette p = Uniform(10, 10, 10);  // 30
             Set(p, 50, 63, 0, 0);             // 63
             Set(p, 60, 21, 21, 22);           // 64: brightest
             Set(p, 70, 0, 0, 25);             // 25: darkest
             Set(p, 80, 9, 9, 9);              // 27
             return p;
         },
         70, 60},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestMachine machine;
        const Palette p = k.palette();
        // Both look-ups take no argument and work on what was loaded here, so the load must come
        // first.
        DacLoadPalette(p.data());
        EXPECT_EQ(DarkestPaletteEntry(), k.darkest);
        EXPECT_EQ(BrightestPaletteEntry(), k.brightest);
    }
}

}  // namespace
