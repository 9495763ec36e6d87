// SPDX-License-Identifier: MIT
// The browser's PNG writer, read back with libpng: every index and every
// palette entry as written, and the same palette the native dumps write.
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "frontends/web/png_writer.h"
#include "support/png.h"

namespace {

TEST(WebPng, LibpngReadsBackEveryIndexAndPaletteEntry) {
    // Every index in every row, shifted row by row, so a row or column
    // slip shows; a palette using all 64 levels in every component.
    std::vector<uint8_t> frame(320 * 200), dac(768);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i % 320 + i / 320 * 7);
    }
    for (size_t i = 0; i < dac.size(); ++i) {
        dac[i] = static_cast<uint8_t>((i * 5) % 64);
    }
    const Png d = DecodePng(EncodeIndexedPng(frame.data(), dac.data()));
    ASSERT_TRUE(d.ok) << "libpng refused the file: " << d.error;
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 200u);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(d.pixels, frame);
    ASSERT_EQ(d.palette.size(), 768u);
    for (size_t i = 0; i < dac.size(); ++i) {
        // The native dumps' widening: 0 -> 0, 63 -> 255, halves rounded up.
        EXPECT_EQ(d.palette[i], (dac[i] * 255 + 31) / 63) << "entry component " << i;
    }
}

TEST(WebPng, WideningReachesBothEnds) {
    EXPECT_EQ(WidenDac(0), 0);
    EXPECT_EQ(WidenDac(63), 255);
    EXPECT_EQ(WidenDac(32), 130);
}

}  // namespace
