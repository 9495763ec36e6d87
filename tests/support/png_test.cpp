// SPDX-License-Identifier: MIT
// The tests' PNG reader against the program's own writer, and against
// files that are not whole.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "frontends/dump.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/png.h"

namespace {

// Writes a frame with the program's dump writer and reads it back through ReadPng, first as stored
// indices, then as RGBA checked against the palette of the first read. The same file is then cut
// short at several lengths, and a path with no file is tried; these must fail with a message.
TEST(Png, ReadsBackADumpAndRefusesWhatIsNotAWholePng) {
    ScratchDir dir;
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The row number shifts the pattern, so a misplaced row shows: pixel 321 gets 963 + 1 =
        // 964, which wraps to 196.
        frame[i] = static_cast<uint8_t>(i * 3 + i / 320);
    }
    std::string error;
    const std::string path = dir.path() + "/f.png";
    ASSERT_TRUE(WriteFrameDump(path, frame.data(), DefaultVgaPalette, error)) << error;
    const Png png = ReadPng(path);
    ASSERT_TRUE(png.IsFrame()) << png.error;
    EXPECT_EQ(png.pixels, frame);
    ASSERT_EQ(png.palette.size(), 768u);
    EXPECT_EQ(png.palette[15 * 3], 255);  // white, widened from 63

    // As RGBA: each index in its palette colour, opaque.
    const Png rgba = ReadPng(path, PngAs::Rgba);
    ASSERT_TRUE(rgba.ok) << rgba.error;
    ASSERT_EQ(rgba.pixels.size(), 64000u * 4);
    for (size_t i : {size_t{0}, size_t{321}, size_t{63999}}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(rgba.pixels[i * 4 + c], png.palette[frame[i] * 3 + c]) << i;
        }
        EXPECT_EQ(rgba.pixels[i * 4 + 3], 255);
    }

    const std::vector<uint8_t> whole = ReadBytes(path);
    // Nothing at all, the signature alone, too little to hold the 768-byte palette, half, and a
    // cut one byte before the 12-byte end chunk.
    for (size_t cut : {size_t{0}, size_t{8}, size_t{60}, whole.size() / 2, whole.size() - 13}) {
        const Png part = DecodePng(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(part.ok) << cut;
        EXPECT_FALSE(part.IsFrame()) << cut;
        EXPECT_TRUE(part.pixels.empty()) << cut;
        EXPECT_NE(part.error, "") << cut;
    }
    const Png missing = ReadPng(dir.path() + "/none.png");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("none.png"), std::string::npos) << missing.error;
}

}  // namespace
