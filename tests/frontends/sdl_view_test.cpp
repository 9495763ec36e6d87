// SPDX-License-Identifier: MIT
// Where the frame lands in the window, its colours, and motion back into
// mickeys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "frontends/sdl/renderer_choice.h"
#include "frontends/sdl/scaler.h"
#include "frontends/sdl/view.h"
#include "platform/machine.h"

namespace {

TEST(View, LargestWholeScaleCentredOnBlack) {
    struct Case {
        int width, height, scale;
        bool aspect;
        View expected;
    };
    const Case cases[] = {
        {1280, 1024, 0, false, {0, 112, 1280, 800, 4}},
        {1280, 1024, 0, true, {0, 32, 1280, 960, 4}},
        {1920, 1080, 0, false, {160, 40, 1600, 1000, 5}},  // the height limits
        {1920, 1080, 0, true, {320, 60, 1280, 960, 4}},
        {1000, 700, 0, false, {20, 50, 960, 600, 3}},
        {639, 399, 0, false, {159, 99, 320, 200, 1}},
        {640, 400, 0, false, {0, 0, 640, 400, 2}},
        {320, 240, 0, true, {0, 0, 320, 240, 1}},
        {1920, 1080, 2, false, {640, 340, 640, 400, 2}},  // a scale given is kept
        {1920, 1080, 2, true, {640, 300, 640, 480, 2}},
        // Smaller than one frame: scale 1, centred and cropped on both sides.
        {100, 100, 0, false, {-110, -50, 320, 200, 1}},
        {800, 600, 4, false, {-240, -100, 1280, 800, 4}},
    };
    for (const Case& c : cases) {
        View v = ComputeView(c.width, c.height, c.scale, c.aspect);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " scale " << c.scale
                                        << (c.aspect ? " aspect" : ""));
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.w, c.expected.w);
        EXPECT_EQ(v.h, c.expected.h);
        EXPECT_EQ(v.scale, c.expected.scale);
    }
    EXPECT_EQ(FitScale(0, 0, false), 1);
}

TEST(ColorLookup, WidensSixBitsAndKeepsTheEntryOrder) {
    uint8_t dac[768] = {};
    for (int v = 0; v < 64; ++v) {
        dac[3 * v] = static_cast<uint8_t>(v);              // red ramp
        dac[3 * (64 + v) + 1] = static_cast<uint8_t>(v);   // green ramp
        dac[3 * (128 + v) + 2] = static_cast<uint8_t>(v);  // blue ramp
    }
    uint32_t lookup[256];
    BuildColorLookup(dac, lookup);
    for (int v = 0; v < 64; ++v) {
        uint32_t wide = static_cast<uint32_t>((v * 255 + 31) / 63);
        EXPECT_EQ(lookup[v], 0xFF000000u | wide << 16) << v;
        EXPECT_EQ(lookup[64 + v], 0xFF000000u | wide << 8) << v;
        EXPECT_EQ(lookup[128 + v], 0xFF000000u | wide) << v;
    }
    EXPECT_EQ(lookup[63], 0xFFFF0000u);
    EXPECT_EQ(lookup[128 + 42], 0xFF0000AAu);
    EXPECT_EQ(lookup[64 + 21], 0xFF005500u);

    BuildColorLookup(DefaultVgaPalette, lookup);
    EXPECT_EQ(lookup[0], 0xFF000000u);
    EXPECT_EQ(lookup[6], 0xFFAA5500u);   // brown
    EXPECT_EQ(lookup[14], 0xFFFFFF55u);  // yellow
    EXPECT_EQ(lookup[15], 0xFFFFFFFFu);
}

// Every pixel goes through the lookup to its own place, and the padding at
// the end of each texture row is left alone.
TEST(ColorLookup, ConvertsTheFrameRowByRowWithinThePitch) {
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
    uint32_t lookup[256];
    for (uint32_t i = 0; i < 256; ++i) lookup[i] = 0xFF000000u | i * 0x010203u;

    const int pitch = 320 * 4 + 64;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * 200 + 64, 0xEE);
    ConvertFrame(frame.data(), lookup, pixels.data(), pitch);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint32_t p;
            std::memcpy(&p, &pixels[static_cast<size_t>(y) * pitch + x * 4], 4);
            ASSERT_EQ(p, lookup[frame[y * 320 + x]]) << x << "," << y;
        }
        for (int i = 320 * 4; i < pitch; ++i) ASSERT_EQ(pixels[static_cast<size_t>(y) * pitch + i], 0xEE) << y;
    }
}

TEST(Mickeys, OnePerFramePixelWithTheFractionsCarried) {
    struct Case {
        int frame, shown;
        std::vector<int32_t> host, mickeys;
    };
    const Case cases[] = {
        {320, 320, {5, -3, 0}, {5, -3, 0}},
        {320, 960, {1, 1, 1, 1, 2}, {0, 0, 1, 0, 1}},  // scale 3
        {320, 960, {10, 2}, {3, 1}},
        {320, 960, {2, -2, 2, -2}, {0, 0, 0, 0}},  // jitter makes nothing
        {320, 960, {-1, -1, -1, -4}, {0, 0, -1, -1}},
        {320, 960, {-2, 4}, {0, 0}},             // the carry changes sign
        {200, 240, {6, 6, 1, 5}, {5, 5, 0, 5}},  // 4:3 at scale 1: 6 rows shown are 5
        {200, 960, {4, 4, 1}, {0, 1, 0}},        // 4:3 at scale 4
    };
    for (const Case& c : cases) {
        int32_t carry = 0;
        for (size_t i = 0; i < c.host.size(); ++i) {
            EXPECT_EQ(HostMotionToMickeys(c.host[i], c.frame, c.shown, carry), c.mickeys[i])
                << c.frame << "/" << c.shown << " step " << i;
        }
    }
}

// However the motion comes in pieces, nothing is lost: the mickeys sent stay
// within one of the whole motion's worth.
TEST(Mickeys, PiecesAddUpToTheWholeMotion) {
    std::mt19937 random(13);
    const int shownSizes[] = {320, 640, 1200, 1600, 200 * 6 / 5 * 3, 5120};
    for (int shown : shownSizes) {
        int32_t carry = 0;
        int64_t host = 0, mickeys = 0;
        for (int i = 0; i < 5000; ++i) {
            int32_t step = static_cast<int32_t>(random() % 41) - 20;
            host += step;
            mickeys += HostMotionToMickeys(step, 320, shown, carry);
            ASSERT_LT(std::abs(host * 320 - mickeys * shown), shown) << shown << " step " << i;
        }
    }
}

}  // namespace

// 4:3 rows drawn by the window's own scaler, read back from a software
// renderer: alternate black and white frame rows, each as tall as the next
// to within one blended host row, and the columns untouched.
TEST(AspectScaler, RowsAreEvenAtEveryScale) {
    for (int scale = 1; scale <= 6; ++scale) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        View view = ComputeView(320 * scale, 240 * scale, scale, true);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, view.w, view.h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        SDL_Texture* frame =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
        std::vector<uint32_t> rows(320 * 200);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) rows[y * 320 + x] = y % 2 ? 0xFFFFFFFF : 0xFF000000;
        }
        SDL_UpdateTexture(frame, nullptr, rows.data(), 320 * 4);
        ScaledFrame scaled;
        ASSERT_TRUE(DrawScaledFrame(renderer, frame, view, scaled)) << SDL_GetError();
        SDL_RenderPresent(renderer);
        // Each host row's white goes to the white (odd) frame row it is in
        // or nearest to: the sum is how tall that row shows.
        std::vector<double> height(200, 0.0);
        const auto* pixels = static_cast<const uint32_t*>(surface->pixels);
        for (int y = 0; y < view.h; ++y) {
            const uint32_t* row = pixels + y * surface->pitch / 4;
            for (int x = 1; x < view.w; ++x) ASSERT_EQ(row[x], row[0]) << "a column differs at " << x << "," << y;
            double centre = (y + 0.5) * 200 / view.h;
            int r = static_cast<int>(centre);
            if (r % 2 == 0) r += centre - r >= 0.5 ? 1 : -1;
            if (r >= 0 && r < 200) height[r] += (row[0] & 0xFF) / 255.0;
        }
        for (int r = 1; r < 199; r += 2) {
            EXPECT_NEAR(height[r], 1.2 * scale, 0.35) << "row " << r;
        }
        DestroyScaledFrame(scaled);
        SDL_DestroyTexture(frame);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
}

TEST(AspectScaler, WholeBlocksWhereTheyFitAndSharpBilinearElsewhere) {
    EXPECT_FALSE(ChoosePrescale(ComputeView(1600, 1200, 5, true)).smooth);  // 5 x 6 blocks
    EXPECT_FALSE(ChoosePrescale(ComputeView(1280, 800, 4, false)).smooth);
    Prescale p = ChoosePrescale(ComputeView(1280, 960, 4, true));
    EXPECT_TRUE(p.smooth);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 5);
}

TEST(RendererChoice, SoftwareWhereOpenGlWouldBeASoftwareRasteriser) {
    struct Case {
        const char *driver, *asked, *alwaysSoftware;
        bool direct;
        RendererKind expected;
    } cases[] = {
        {"x11", nullptr, nullptr, false, RendererKind::Software},    // Xvfb, a remote desktop
        {"x11", nullptr, nullptr, true, RendererKind::Accelerated},  // a GPU
        {"x11", nullptr, "1", true, RendererKind::Software},
        {"x11", nullptr, "0", true, RendererKind::Accelerated},
        {"x11", "opengl", nullptr, false, RendererKind::Accelerated},  // asked for: SDL's choice
        {"wayland", nullptr, nullptr, true, RendererKind::Accelerated},
        {"dummy", nullptr, nullptr, true, RendererKind::Software},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseRenderer(c.driver, c.asked, c.alwaysSoftware, c.direct), c.expected)
            << c.driver << " " << (c.asked ? c.asked : "-") << " " << (c.alwaysSoftware ? c.alwaysSoftware : "-");
    }
}
