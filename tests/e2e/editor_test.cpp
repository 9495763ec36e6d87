// SPDX-License-Identifier: MIT
// The parameter editor opened with the right button.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

// Opens the editor; the first screenshot shows its first frame, the second
// the frame after it.
const std::string OpenEditor = "press right\nwait 2\nscreenshot open1.raw\nwait 1\nscreenshot open2.raw\n";

TEST(Editor, ToolWithoutParameterShowsOnlyItsBannerOnBlack) {
    const RunResult run = RunScript("wait 2\n" + OpenEditor +
                                    "move 9 40\nwait 3\nscreenshot moved.raw\n"
                                    "release right\nwait 4\nscreenshot after.raw\n");
    EXPECT_TRUE(SamePicture(run.File("open1.raw"), EditorFrame(11, 0, 0)));
    EXPECT_TRUE(SamePicture(run.File("moved.raw"), EditorFrame(11, 0, 0)));
    // The picture and the pointer as they were, whatever the mouse did.
    EXPECT_TRUE(SamePicture(run.File("after.raw"), StartFrame()));
}

TEST(Editor, SliderFollowsTheRowAndTheValueAtTheReleaseIsKept) {
    struct Case {
        int tool;
        int start;     // the start value, as the first frame shows it
        int read;      // what the second frame reads back from the row
        int readRows;  // its yellow part
        int minimum, maximum;
    };
    const Case cases[] = {
        {2, 100, 101, 46, 2, 320},  // row 62
        {3, 40, 40, 29, 1, 200},    // row 39
        {4, 40, 40, 29, 2, 200},    // row 39
        {5, 100, 101, 46, 2, 320},  // row 62
        {6, 100, 101, 46, 2, 320},  // the 40-character label fills row 0
        {7, 100, 99, 36, 1, 400},   // row 49
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const RunResult run = RunScript("wait 2\n" + SelectTool(11, c.tool) + OpenEditor + "release right\nwait 4\n" +
                                        "screenshot closed.raw\n"
                                        // Opened again: the value that was kept.
                                        "press right\nwait 2\nscreenshot again.raw\n"
                                        "move 0 -300\nwait 2\nscreenshot top.raw\n"
                                        "move 0 400\nwait 2\nscreenshot bottom.raw\n"
                                        "release right\nwait 4\n"
                                        "press right\nwait 2\nscreenshot kept.raw\nrelease right\nwait 4\n"
                                        "screenshot after.raw\n");
        EXPECT_TRUE(SamePicture(run.File("open1.raw"), EditorFrame(c.tool, c.start, -1)));
        EXPECT_TRUE(SamePicture(run.File("open2.raw"), EditorFrame(c.tool, c.read, c.readRows)));
        EXPECT_TRUE(SamePicture(run.File("closed.raw"), StartFrame()));
        EXPECT_TRUE(SamePicture(run.File("again.raw"), EditorFrame(c.tool, c.read, -1)));
        EXPECT_TRUE(SamePicture(run.File("top.raw"), EditorFrame(c.tool, c.minimum, 0)));
        EXPECT_TRUE(SamePicture(run.File("bottom.raw"), EditorFrame(c.tool, c.maximum, 150)));
        EXPECT_TRUE(SamePicture(run.File("kept.raw"), EditorFrame(c.tool, c.maximum, -1)));
        EXPECT_TRUE(SamePicture(run.File("after.raw"), StartFrame()));
    }
}

TEST(Editor, KeysTypedWhileOpenAreHandledAfterwardsOnePerFrame) {
    const RunResult run = RunScript("wait 2\n" + SelectTool(11, 2) + OpenEditor +
                                    "key a\nkey space\nwait 3\nscreenshot open.raw\n"
                                    "release right\nwait 8\nscreenshot after.raw\n");
    EXPECT_TRUE(SamePicture(run.File("open.raw"), EditorFrame(2, 101, 46)));
    Picture banner = HelpText();
    DrawBanner(banner, 3);
    EXPECT_TRUE(SamePicture(run.File("after.raw"), banner));
}

TEST(Editor, NewLimitShapesTheNextStroke) {
    // Eraser width set to the minimum, 1: a stroke erases one pixel, here
    // the first set pixel of the help text's row 1.
    Picture expected = HelpText();
    int x = 0;
    while (expected[320 + x] != 15) {
        ++x;
    }
    const RunResult run = RunScript("wait 2\n" + SelectTool(11, 7) +
                                    "press right\nwait 2\nmove 0 -300\nwait 2\nrelease right\nwait 4\n"
                                    "move " +
                                    std::to_string(x - 160) +
                                    " -99\nwait 3\n"
                                    "press left\nwait 2\nrelease left\nwait 3\n"
                                    "move 50 50\nwait 3\nscreenshot after.raw\n");
    expected[320 + x] = 0;
    DrawArrow(expected, x + 50, 51);
    EXPECT_TRUE(SamePicture(run.File("after.raw"), expected));
}

}  // namespace
