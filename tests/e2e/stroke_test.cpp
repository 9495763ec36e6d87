// SPDX-License-Identifier: MIT
// Strokes with the rubber-band tools, the eraser, the circle and disc radius,
// and the undo with the right button.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"
#include "graphics/circle.h"
#include "graphics/rect.h"

namespace {

// Every stroke's colour in these runs comes from this clock.
const std::string Clock = "clock 12:34:56.78\n";
// The same time as in Clock; change the two together, or the expected colours no longer match the
// runs.
const uint32_t Seed = SeedFor(12, 34, 56, 78);

// One script step: a motion relative to the pointer, then a wait so that the program has taken it
// before the next line acts.
std::string Move(int dx, int dy) { return "move " + std::to_string(dx) + " " + std::to_string(dy) + "\nwait 3\n"; }

TEST(Stroke, RubberBandRectangleDraggedEachWay) {
    struct Case {
        int toX, toY;
        int left, top, width, height;
        const char* name;
    };
    // From (100, 50); the last frame's rectangle stays, the pointer at the end point.
    const Case cases[] = {
        {140, 80, 100, 50, 41, 31, "right and down: corners (100, 50) and (140, 80)"},
        {60, 20, 60, 20, 39, 29, "left and up: columns 60 to 98, rows 20 to 48"},
        {99, 49, 99, 49, 1, 1, "one pixel up-left: a single pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts at (160, 100), so the first move puts it on (100, 50) before the
        // press. The second is the difference from there to the end point, 40 and 30 in the first
        // case.
        const RunResult run =
            RunScript(Clock + "wait 2\n" + SelectTool(11, 12) + Move(-60, -50) + "press left\nwait 3\n" +
                      Move(c.toX - 100, c.toY - 50) + "release left\nwait 4\nscreenshot after.raw\n");
        Picture expected = HelpText();
        // Right and down both corners count: 140 - 100 + 1 = 41 columns. Left and up the box stops
        // two short of the start column, 60 to 98, which makes 39. A drag of one pixel would leave
        // nothing by that count, yet one pixel is drawn.
        PaintBox(expected, c.left, c.top, c.width, c.height, NthColor(Seed, 1), false);
        DrawArrow(expected, c.toX, c.toY);
        EXPECT_TRUE(SamePicture(run.File("after.raw"), expected));
    }
}

TEST(Stroke, AClickWithEachRubberBandToolLeavesOnePixel) {
    // Point, line of coinciding ends, circle and disc of radius 1, 1 x 1
    // rectangles: each the one pixel at the click.
    for (int tool = 8; tool <= 13; ++tool) {
        SCOPED_TRACE(tool);
        const RunResult run =
            RunScript(Clock + "wait 2\n" + SelectTool(11, tool) + Move(-60, 20) +
                      "press left\nwait 3\nrelease left\nwait 3\n" + Move(30, 30) + "screenshot after.raw\n");
        Picture expected = HelpText();
        // The click is at (160 - 60, 100 + 20) = (100, 120), which is index 38500 of the picture.
        expected[120 * 320 + 100] = NthColor(Seed, 1);
        // The last move takes the arrow away from the click, where it would cover the very pixel
        // under test.
        DrawArrow(expected, 130, 150);
        EXPECT_TRUE(SamePicture(run.File("after.raw"), expected));
    }
}

TEST(Stroke, StartToolDrawsADiscAndTheEraserIsClippedAtTheCorner) {
    // A disc of radius 60 at (30, 30), then the eraser (width 100) at
    // (10, 10): columns and rows -40 to 59, clipped to 0 to 59.
    const RunResult run = RunScript(Clock + "wait 2\n" + Move(-130, -70) + "press left\nwait 3\n" + Move(0, 60) +
                                    "release left\nwait 4\nscreenshot disc.raw\n" + SelectTool(11, 7) + Move(-20, -20) +
                                    "press left\nwait 3\nrelease left\nwait 4\nscreenshot erased.raw\n");
    Picture disc = HelpText();
    DrawWith(disc, [] { DrawDisc(30, 30, 60, NthColor(Seed, 1)); });
    // Copied before the arrow is drawn: the arrow only lies over the picture, and the erased frame
    // needs it at another place.
    Picture erased = disc;
    DrawArrow(disc, 30, 30);
    EXPECT_TRUE(SamePicture(run.File("disc.raw"), disc));

    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            erased[y * 320 + x] = 0;
        }
    }
    // The disc stroke put the pointer back on its centre (30, 30), so the move by -20 and -20 ends
    // at (10, 10), not 60 rows lower.
    DrawArrow(erased, 10, 10);
    EXPECT_TRUE(SamePicture(run.File("erased.raw"), erased));
}

TEST(Stroke, CircleAndDiscRadiusFollowsOnlyDownwardMotion) {
    struct Case {
        int tool;
        // Both shapes share this signature, so the expected frames are drawn with the program's
        // own routines and only the radius is under test.
        void (*shape)(int16_t, int16_t, uint16_t, ColorIndex);
    };
    const Case cases[] = {{10, DrawCircle}, {11, DrawDisc}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // The drag goes 30 up, 25 down, then 5 up, with a picture after each step, so the radius
        // should read 1, 25 and 20.
        const RunResult run =
            RunScript(Clock + "wait 2\n" + SelectTool(11, c.tool) + "press left\nwait 3\n" + Move(0, -30) +
                      "screenshot up.raw\n" + Move(7, 25) + "screenshot down.raw\n" + Move(0, -5) +
                      "screenshot less.raw\nrelease left\nwait 4\nscreenshot after.raw\n");
        const uint8_t color = NthColor(Seed, 1);
        // The expected frame for a radius, with the arrow left out for the pictures taken while
        // the button is down.
        auto frame = [&](uint16_t radius, bool arrow) {
            Picture picture = HelpText();
            DrawWith(picture, [&] { c.shape(160, 100, radius, color); });
            if (arrow) {
                DrawArrow(picture, 160, 100);
            }
            return picture;
        };
        // Upward motion is lost at row 0 (radius 1); the column plays no part.
        EXPECT_TRUE(SamePicture(run.File("up.raw"), frame(1, false)));
        // A full 25: the 30 rows of upward motion are not owed, or this move would still leave the
        // radius at 1.
        EXPECT_TRUE(SamePicture(run.File("down.raw"), frame(25, false)));
        EXPECT_TRUE(SamePicture(run.File("less.raw"), frame(20, false)));
        // The pointer is back at the click, the centre.
        EXPECT_TRUE(SamePicture(run.File("after.raw"), frame(20, true)));
    }
}

TEST(Stroke, RightButtonAtTheReleaseUndoesTheStrokeAndOpensNoEditor) {
    for (int tool : {11, 2, 7}) {  // a rubber band, a spray, the eraser
        SCOPED_TRACE(tool);
        // The drag goes out by (30, 20) and back again, so the pointer ends where it began, at
        // (120, 40), and the undone frame can equal the first one. The right button goes down
        // before the left is released and is still held for the third picture.
        const RunResult run =
            RunScript(Clock + "wait 2\n" + SelectTool(11, tool) + Move(-40, -60) + "screenshot before.raw\n" +
                      "press left\nwait 3\n" + Move(30, 20) + "screenshot during.raw\n" + Move(-30, -20) +
                      "press right\nwait 3\nrelease left\nwait 3\nscreenshot held.raw\n"
                      "release right\nwait 4\nscreenshot after.raw\n");
        Picture before = HelpText();
        DrawArrow(before, 120, 40);
        EXPECT_TRUE(SamePicture(run.File("before.raw"), before));
        // Shows that the stroke did draw something; without this, a tool that did nothing would
        // pass the undo checks.
        EXPECT_NE(run.File("during.raw"), run.File("before.raw"));
        EXPECT_TRUE(SamePicture(run.File("held.raw"), before));
        EXPECT_TRUE(SamePicture(run.File("after.raw"), before));
    }
}

TEST(Stroke, KeysTypedDuringAStrokeAreLost) {
    const RunResult run = RunScript(Clock +
                                    "wait 2\npress left\nwait 3\nkey esc\nkey enter\nwait 3\n"
                                    "key space\nwait 2\nrelease left\nwait 4\nscreenshot after.raw\n");
    // Escape would have ended the run with status 0, so 3 shows that it was lost, and the picture
    // below shows the same for Enter, which would have cleared the help text.
    EXPECT_EQ(run.status, 3);
    Picture expected = HelpText();
    // A click without motion leaves a disc of radius 1, a single pixel. The arrow has its tip on
    // the same point, so it must be drawn after the disc.
    DrawWith(expected, [] { DrawDisc(160, 100, 1, NthColor(Seed, 1)); });
    DrawArrow(expected, 160, 100);
    EXPECT_TRUE(SamePicture(run.File("after.raw"), expected));
}

}  // namespace
