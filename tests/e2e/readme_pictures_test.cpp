// SPDX-License-Identifier: MIT
// The README's picture of the window is what the program draws: the kept
// docs/images/window.png, pixel for pixel, against a headless run of the
// script kept beside it, at the picture's own scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e.h"
#include "support/files.h"

namespace {

const std::string Images = M13_DOCS_IMAGES;
const std::string Remake = "remake the pictures with `make pictures`";

TEST(ReadmePictures, TheWindowPictureIsTheProgramsFirstScreenNow) {
    const Png kept = ReadPng(Images + "/window.png", PngAs::Rgba);
    ASSERT_TRUE(kept.ok) << kept.error;
    ASSERT_TRUE(kept.width % 320 == 0 && kept.height == kept.width / 320 * 200)
        << kept.width << " x " << kept.height << " is not the screen at a whole scale";

    ScratchDir dir;
    dir.Write("window.m13s", ReadFile(Images + "/window.m13s"));
    RunOptions how;
    how.args = {"--headless", "--png-scale", std::to_string(kept.width / 320), "--script", "window.m13s"};
    const ProcessResult run = RunIn(dir, M13_BINARY, how);
    ASSERT_EQ(run.status, 0) << run.err;
    const Png made = ReadPng(dir.path() + "/window.png", PngAs::Rgba);
    ASSERT_TRUE(made.ok) << made.error;
    ASSERT_EQ(made.width, kept.width);
    ASSERT_EQ(made.height, kept.height);

    size_t differ = 0, first = 0;
    for (size_t i = 0; i < kept.pixels.size(); i += 4) {
        if (!std::equal(kept.pixels.begin() + i, kept.pixels.begin() + i + 4, made.pixels.begin() + i) &&
            differ++ == 0) {
            first = i / 4;
        }
    }
    EXPECT_EQ(differ, 0u) << differ << " pixels differ, the first at (" << first % kept.width << ", "
                          << first / kept.width << "): " << Remake;
}

}  // namespace
