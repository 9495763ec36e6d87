// SPDX-License-Identifier: MIT
// A failing frame comparison names the wrong pixels and writes the actual
// frame and the diff, whose paths it gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/png.h"
#include "support/surface_compare.h"

namespace {

// Runs equal, altered and wrongly sized pictures through the comparison helpers, then follows one
// failure to its end. The message must count and list the wrong pixels, and the two paths in it
// are parsed out with a regular expression. The PNG files read back from those paths must hold the
// actual frame and a diff that marks the wrong pixels and no others.
TEST(SamePicture, AMismatchWritesTheActualFrameAndADiffWithTheWrongPixelsMarked) {
    Picture expected = BlankPicture(1);
    PaintBox(expected, 10, 10, 5, 4, 7, true);
    EXPECT_TRUE(SamePicture(expected, expected));

    Picture actual = expected;
    // A pixel's index is y * 320 + x, so these are (4,3) and the very last one, (319,199). Both
    // lie outside the painted box and had the blank colour 1.
    actual[3 * 320 + 4] = 9;
    actual[199 * 320 + 319] = 2;
    EXPECT_TRUE(DifferentPicture(actual.data(), expected));
    EXPECT_FALSE(DifferentPicture(expected.data(), expected));
    EXPECT_TRUE(SamePixels(expected.data(), expected));
    EXPECT_FALSE(SamePixels(actual.data(), expected));
    const testing::AssertionResult result = SamePicture(actual, expected);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 pixels differ: (4,3)=9 not 1 (319,199)=2 not 1"), std::string::npos) << message;

    std::smatch paths;
    ASSERT_TRUE(std::regex_search(message, paths, std::regex("actual: (\\S+)\n  diff:   (\\S+)"))) << message;
    const Png shown = ReadPng(paths[1].str());
    const Png diff = ReadPng(paths[2].str());
    ASSERT_TRUE(shown.IsFrame()) << shown.error;
    ASSERT_TRUE(diff.IsFrame()) << diff.error;
    EXPECT_EQ(shown.pixels, actual);
    for (int i = 0; i < 64000; ++i) {
        const bool wrong = actual[i] != expected[i];
        // Colour 12 is the mark. Comparing for equality in both directions also fails a diff that
        // marks a correct pixel.
        ASSERT_EQ(diff.pixels[i] == 12, wrong) << "pixel " << i;
    }
    std::remove(paths[1].str().c_str());
    std::remove(paths[2].str().c_str());

    EXPECT_FALSE(SamePicture(Picture(100), expected)) << "a picture of another size";
}

}  // namespace
