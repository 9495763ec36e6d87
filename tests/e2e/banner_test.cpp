// SPDX-License-Identifier: MIT
// Space, the tool banner and what closes it.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

// The picture under a banner: the help text; the pointer is hidden.
Picture BannerFrame(int tool) {
    Picture picture = HelpText();
    DrawBanner(picture, tool);
    return picture;
}

// From the start tool (11) to the banner of `tool`, left open.
std::string OpenBanner(int tool) {
    return "wait 2\n" + SelectTool(11, tool == 1 ? 13 : tool - 1) + "key space\nwait 4\n";
}

TEST(Banner, LongestAndShortestBannersInPlace) {
    for (int tool : {5, 7}) {
        SCOPED_TRACE(tool);
        const RunResult run =
            RunScript(OpenBanner(tool) + "screenshot banner.raw\nkey a\nwait 4\nscreenshot after.raw\n");
        EXPECT_TRUE(SamePicture(run.File("banner.raw"), BannerFrame(tool)));
        EXPECT_TRUE(SamePicture(run.File("after.raw"), StartFrame()));
    }
}

TEST(Banner, CycleRunsOnFromTheStartToolThroughThirteenToOne) {
    const RunResult run = RunScript(
        "wait 2\nkey space\nwait 4\nscreenshot b12.raw\nkey a\nwait 4\n"
        "key space\nwait 4\nscreenshot b13.raw\nkey a\nwait 4\n"
        "key space\nwait 4\nscreenshot b1.raw\n");
    EXPECT_TRUE(SamePicture(run.File("b12.raw"), BannerFrame(12)));
    EXPECT_TRUE(SamePicture(run.File("b13.raw"), BannerFrame(13)));
    EXPECT_TRUE(SamePicture(run.File("b1.raw"), BannerFrame(1)));
}

TEST(Banner, SpaceTwiceSlowlyAdvancesOnceAndEscapeOnlyCloses) {
    const RunResult run = RunScript(
        "wait 2\nkey space\nwait 5\nscreenshot shown.raw\n"
        "key space\nwait 5\nscreenshot closed.raw\n"
        "key space\nwait 5\nscreenshot next.raw\n"  // still one step: tool 13 now
        "key esc\nwait 5\nscreenshot escaped.raw\n");
    EXPECT_EQ(run.status, 3);  // the program went on after Escape
    EXPECT_TRUE(SamePicture(run.File("shown.raw"), BannerFrame(12)));
    EXPECT_TRUE(SamePicture(run.File("closed.raw"), StartFrame()));
    EXPECT_TRUE(SamePicture(run.File("next.raw"), BannerFrame(13)));
    EXPECT_TRUE(SamePicture(run.File("escaped.raw"), StartFrame()));
}

TEST(Banner, SecondOfTwoFastKeysIsReadByTheSpaceLoop) {
    struct Case {
        const char* second;
        int status;
        int bannerAfter;  // 0: no banner, the picture is back
    };
    const Case cases[] = {
        {"space", 3, 13},  // the following tool's banner at once
        {"esc", 0, 0},     // the program ends after this frame
        {"enter", 3, 0},   // dropped: nothing is cleared
        {"a", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const RunResult run = RunScript(std::string("wait 2\nkey space\nwait 5\nkey b\nkey ") + c.second +
                                        "\nwait 6\nscreenshot after.raw\n");
        EXPECT_EQ(run.status, c.status);
        if (c.status == 3) {
            EXPECT_TRUE(SamePicture(run.File("after.raw"), c.bannerAfter ? BannerFrame(c.bannerAfter) : StartFrame()));
        } else {
            EXPECT_EQ(run.files.count("after.raw"), 0u);
        }
    }
}

TEST(Banner, OnlyRightwardOrDownwardMotionClosesItAndThePointerComesBack) {
    struct Case {
        const char* motion;
        bool closes;
    };
    const Case cases[] = {
        {"move -10 0", false}, {"move 0 -10", false}, {"move -10 -10", false}, {"move 5 0", true},
        {"move 0 5", true},    {"move -8 3", true},   {"move 4 -9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        // Some leftward and upward motion first, which the banner ignores too.
        const RunResult run = RunScript(std::string("wait 2\nkey space\nwait 4\nmove -20 0\nwait 2\n"
                                                    "move 0 -15\nwait 2\n") +
                                        c.motion + "\nwait 5\nscreenshot after.raw\n");
        EXPECT_TRUE(SamePicture(run.File("after.raw"), c.closes ? StartFrame() : BannerFrame(12)));
    }
}

TEST(Banner, AButtonClosesItOnlyWhenReleasedAndStartsNothing) {
    for (const char* button : {"left", "right"}) {
        SCOPED_TRACE(button);
        const std::string b = button;
        const RunResult run =
            RunScript("wait 2\nkey space\nwait 4\npress " + b + "\nwait 5\nscreenshot held.raw\nrelease " + b +
                      "\nwait 5\nscreenshot after.raw\n");
        EXPECT_TRUE(SamePicture(run.File("held.raw"), BannerFrame(12)));
        // No rectangle drawn, no editor opened.
        EXPECT_TRUE(SamePicture(run.File("after.raw"), StartFrame()));
    }
}

}  // namespace
