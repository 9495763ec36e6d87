// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/dump.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/png.h"

namespace fs = std::filesystem;

namespace {

// Sets up a folder and a 320 by 200 frame before each test and removes the folder after it; tests
// list the folder to catch stray files as well as missing ones.
class DumpTest : public testing::Test {
protected:
    void SetUp() override {
        dir = TestFolder("dump");
        for (size_t i = 0; i < frame.size(); ++i) {
            // Row y, column x holds (193 * y + 7 * x) mod 256, so pixel 320 is 193. No two rows
            // start alike, and a shifted or swapped row shows in the comparison.
            frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The order is whatever the file system gives, so compare the result directly only where
        // one name is expected, or else by its size.
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    fs::path dir;
    std::vector<uint8_t> frame = std::vector<uint8_t>(64000);
};

TEST_F(DumpTest, PngIsIndexedWithThePaletteWidenedToEightBits) {
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i) {
        palette[i] = static_cast<uint8_t>(i % 64);
    }
    // 21, 42 and 63 are thirds of the 6-bit range and widen exactly, to 85, 170 and 255.
    palette[0] = 0, palette[1] = 21, palette[2] = 42, palette[3] = 63;
    std::string path = (dir / "shot.png").string(), error;
    ASSERT_TRUE(WriteFrameDump(path, frame.data(), palette, error)) << error;
    const Png png = ReadPng(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 768u);
    EXPECT_EQ(png.palette[0], 0);
    EXPECT_EQ(png.palette[1], 85);
    EXPECT_EQ(png.palette[2], 170);
    EXPECT_EQ(png.palette[3], 255);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            uint8_t v = palette[i * 3 + c];
            // Adding 31 before dividing by 63 rounds to the nearest: 11 widens to 44.52, and (2805
            // + 31) / 63 gives 45.
            ASSERT_EQ(png.palette[i * 3 + c], (v * 255 + 31) / 63) << i << " " << c;
        }
    }
    // The pixels must come back as palette indices, not colours: entries 0 and 64 of this palette
    // differ only in the values set by hand above.
    EXPECT_EQ(png.pixels, frame);
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});
}

TEST_F(DumpTest, AnyOtherNameGivesTheRawBytes) {
    std::string error;
    ASSERT_TRUE(WriteFrameDump((dir / "shot.raw").string(), frame.data(), DefaultVgaPalette, error)) << error;
    EXPECT_EQ(ReadBytes(dir / "shot.raw"), frame);
    // ".PNG" and "png" without the dot are other names too.
    ASSERT_TRUE(WriteFrameDump((dir / "shot.PNG").string(), frame.data(), DefaultVgaPalette, error)) << error;
    EXPECT_EQ(ReadBytes(dir / "shot.PNG"), frame);

    const uint8_t text[4] = {'A', 7, 'B', 78};
    ASSERT_TRUE(WriteRawDump((dir / "page").string(), text, 4, error)) << error;
    EXPECT_EQ(ReadBytes(dir / "page"), std::vector<uint8_t>(text, text + 4));
}

TEST_F(DumpTest, AnExistingFileIsReplacedWhole) {
    std::string path = (dir / "page").string(), error;
    // Much longer than the second write, so bytes left over from the first would make the file too
    // long.
    std::vector<uint8_t> big(100000, 0xAA);
    ASSERT_TRUE(WriteRawDump(path, big.data(), big.size(), error));
    const uint8_t small[3] = {1, 2, 3};
    ASSERT_TRUE(WriteRawDump(path, small, 3, error));
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>(small, small + 3));
    EXPECT_EQ(Names(), std::vector<std::string>{"page"});
}

TEST_F(DumpTest, AFileThatCannotBeWrittenFailsWithItsNameAndLeavesNothing) {
    // The folder "missing" does not exist; the two names take the PNG and the raw way through the
    // same function.
    for (const char* name : {"missing/shot.png", "missing/page.bin"}) {
        std::string path = (dir / name).string(), error;
        EXPECT_FALSE(WriteFrameDump(path, frame.data(), DefaultVgaPalette, error)) << name;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // A folder where the file should go is refused, and left as it is.
    fs::create_directories(dir / "taken.png" / "inside");
    std::string path = (dir / "taken.png").string(), error;
    EXPECT_FALSE(WriteFrameDump(path, frame.data(), DefaultVgaPalette, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"taken.png"});
}

TEST_F(DumpTest, ALinkToARegularFileIsWrittenThroughAndStaysALink) {
    std::string target = (dir / "target.raw").string(), link = (dir / "link.raw").string(), error;
    const uint8_t old[2] = {9, 9};
    ASSERT_TRUE(WriteRawDump(target, old, 2, error)) << error;
    // The link's target is relative, so it is resolved from the folder of the link, not the
    // working directory.
    fs::create_symlink("target.raw", link);
    ASSERT_TRUE(WriteFrameDump(link, frame.data(), DefaultVgaPalette, error)) << error;
    // Putting a new file in the link's place would fail here; the next check shows that the bytes
    // reached the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), frame);
    EXPECT_EQ(Names().size(), 2u);
}

}  // namespace
