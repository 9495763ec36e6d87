// SPDX-License-Identifier: MIT
// The stroke loop driven in-process: the rubber-band rectangle's arithmetic,
// the generator's use by every tool, the spray tools' shapes.
#include <gtest/gtest.h>

#include "app/stroke.h"
#include "graphics/circle.h"
#include "graphics/line.h"
#include "graphics/rect.h"
#include "running_program.h"

namespace {

using StrokeLoop = RunningProgram;

// A drag starts at (100, 50). Towards the right or down both ends count, so reaching column 140
// gives 140 - 100 + 1 = 41 columns. Towards the left or up the size is the distance less one, so
// reaching column 60 gives 100 - 60 - 1 = 39, columns 60 to 98. Each axis follows its own
// direction, as the mixed cases show.
TEST_F(StrokeLoop, RubberBandRectangleCoversItsCornersOrStopsShortOfTheStart) {
    struct Case {
        int toX, toY;
        int left, top, width, height;
        const char* name;
    };
    // From (100, 50).
    const Case cases[] = {
        {140, 80, 100, 50, 41, 31, "right and down: both corners inclusive"},
        {60, 20, 60, 20, 39, 29, "left and up: the start column and the one before stay out"},
        {99, 49, 99, 49, 1, 1, "one pixel up-left: size 0 raised to 1"},
        {100, 50, 100, 50, 1, 1, "a click"},
        {130, 20, 100, 20, 31, 29, "right and up"},
        {0, 199, 0, 50, 99, 150, "to the corner of the screen"},
    };
    for (uint16_t tool : {RectangleTool, FilledRectangleTool}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << ": " << c.name);
            ToolSettings.CurrentTool = tool;
            MovePointerTo(100, 50);
            const Picture before = PictureWithoutPointer();
            // Kept from before the stroke, so that the colour draw can be replayed once the stroke
            // is over.
            const uint32_t seed = RandomSeed;
            // Through an overshoot (towards the middle of the screen), to show
            // that only the last frame's shape stays.
            const int ox = c.toX < 160 ? 7 : -7;
            const int oy = c.toY < 100 ? 5 : -5;
            // The two motions cancel the overshoot: for (140, 80), frame 2 moves by (47, 35) to
            // (147, 85) and the next by (-7, -5) back to the target. An overshoot outwards from
            // (0, 199) would leave the screen.
            Stroke(3, [&](uint64_t frame) {
                if (frame == 2) {
                    MouseAddMotion(c.toX - 100 + ox, c.toY - 50 + oy);
                } else {
                    MouseAddMotion(-ox, -oy);
                }
            });
            // The expected box holds only for this exact end point, so a miss stops the test
            // before any pictures are compared.
            ASSERT_EQ(PointerX, c.toX);
            ASSERT_EQ(PointerY, c.toY);

            // The colour is the stroke's first draw, so rewinding the generator and drawing once
            // gives it again.
            RandomSeed = seed;
            const uint8_t color = static_cast<uint8_t>(Random(256));
            EXPECT_EQ(StrokeColor, color);
            Picture expected = before;
            PaintBox(expected, c.left, c.top, c.width, c.height, color, tool == FilledRectangleTool);
            EXPECT_TRUE(SamePicture(PictureWithoutPointer(), expected));
            EXPECT_TRUE(PointerShown);
        }
    }
}

// The number of draws is read from the generator's state alone: one draw is one step of the
// recurrence below, whatever range was asked for. A missing or extra draw leaves a different seed,
// even when the picture looks right.
TEST_F(StrokeLoop, EveryStrokeDrawsOneColourAndEachToolItsOwnDrawsPerFrame) {
    struct Case {
        uint16_t tool;
        int drawsPerFrame;
    };
    const Case cases[] = {
        {RandomPoints, 1},
        {RandomLines, 5},
        {RandomCircles, 2},
        {RandomDiscs, 2},
        {RandomRectangles, 3},
        {RandomFilledRectangles, 3},
        {Eraser, 0},
        {PointTool, 0},
        {LineTool, 0},
        {CircleTool, 0},
        {DiscTool, 0},
        {RectangleTool, 0},
        {FilledRectangleTool, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool);
        ToolSettings.CurrentTool = c.tool;
        const uint32_t seed = RandomSeed;
        Stroke(4);
        uint32_t expected = seed;
        // One draw for the stroke's colour, then the tool's own in each of the 4 frames:
        // RandomLines makes 1 + 4 * 5 = 21. The unsigned product wraps modulo 2^32, which the
        // recurrence relies on.
        for (int i = 0; i < 1 + 4 * c.drawsPerFrame; ++i) {
            expected = expected * 134775813u + 1u;
        }
        EXPECT_EQ(RandomSeed, expected);
    }
}

TEST_F(StrokeLoop, RightButtonHeldAtTheReleaseUndoesTheStrokeOfEveryTool) {
    MovePointerTo(150, 90);
    // Taken once for all the tools, so a mark that one of them leaves behind also fails those
    // after it.
    const Picture before = PictureWithoutPointer();
    // Relies on the tool numbers running without a gap from RandomPoints to FilledRectangleTool.
    for (uint16_t tool = RandomPoints; tool <= FilledRectangleTool; ++tool) {
        SCOPED_TRACE(testing::Message() << "tool " << tool);
        ToolSettings.CurrentTool = tool;
        // Drawn over several frames and moved, so every tool leaves a mark.
        Stroke(
            4, [](uint64_t) { MouseAddMotion(12, 9); }, true);
        EXPECT_TRUE(SamePicture(PictureWithoutPointer(), before));
        EXPECT_FALSE(RightButtonDown);
        EXPECT_FALSE(LeftButtonDown);
        EXPECT_TRUE(PointerShown);
        // The stroke moved the pointer, so it is put back to start the next tool from the same
        // place.
        MovePointerTo(150, 90);
    }
}

// One frame of a spray tool at the pointer, drawn again here from the
// generator in the order the tool makes its draws.
TEST_F(StrokeLoop, SprayToolsDrawFromTheGeneratorInOrder) {
    struct Case {
        uint16_t tool;
        void (*draw)(int16_t x, int16_t y);
    };
    const Case cases[] = {
        {RandomPoints, [](int16_t x, int16_t y) { PlotPixel(x, y, static_cast<uint8_t>(Random(256))); }},
        {RandomLines,
         [](int16_t x, int16_t y) {
             // Length and sign are separate draws, each in its own statement to fix their order:
             // 30 followed by a 1 gives dx = -30. The sign is drawn even when the length is 0.
             int dx = Random(100);
             if (Random(2) == 1) {
                 dx = -dx;
             }
             int dy = Random(100);
             if (Random(2) == 1) {
                 dy = -dy;
             }
             DrawLine(x, y, static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy),
                      static_cast<uint8_t>(Random(256)));
         }},
        {RandomCircles,
         [](int16_t x, int16_t y) {
             const uint16_t r = Random(40);
             DrawCircle(x, y, r, static_cast<uint8_t>(Random(256)));
         }},
        {RandomDiscs,
         [](int16_t x, int16_t y) {
             const uint16_t r = Random(40);
             DrawDisc(x, y, r, static_cast<uint8_t>(Random(256)));
         }},
        {RandomRectangles,
         [](int16_t x, int16_t y) {
             const uint16_t w = Random(100);
             const uint16_t h = Random(100);
             // The halves round down, so w = 31 puts the left edge 15 columns before the pointer.
             // The position is worked out from sizes already drawn, which leaves the colour as the
             // third and last draw.
             DrawRectangle(static_cast<int16_t>(x - w / 2), static_cast<int16_t>(y - h / 2), w, h,
                           static_cast<uint8_t>(Random(256)));
         }},
        {RandomFilledRectangles,
         [](int16_t x, int16_t y) {
             const uint16_t w = Random(100);
             const uint16_t h = Random(100);
             FillRectangle(static_cast<int16_t>(x - w / 2), static_cast<int16_t>(y - h / 2), w, h,
                           static_cast<uint8_t>(Random(256)));
         }},
    };
    // Pointer positions along the stroke: each frame adds to what is there.
    const int16_t xs[] = {150, 30, 300};
    const int16_t ys[] = {90, 180, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool);
        ToolSettings.CurrentTool = c.tool;
        MovePointerTo(xs[0], ys[0]);
        Picture expected = PictureWithoutPointer();
        const uint32_t seed = RandomSeed;
        // The first frame draws at the starting position without motion. The hook must first be
        // called with frame 2, where the indices are 1 and 0 and the motion is (-120, 90).
        Stroke(3,
               [&](uint64_t frame) { MouseAddMotion(xs[frame - 1] - xs[frame - 2], ys[frame - 1] - ys[frame - 2]); });

        RandomSeed = seed;
        // The spray tools draw a colour for each shape, yet the stroke's own draw still comes
        // first and has to be consumed, or all later values would shift by one.
        Random(256);  // the stroke's colour
        SetDrawTarget(expected.data());
        for (int frame = 0; frame < 3; ++frame) {
            c.draw(xs[frame], ys[frame]);
        }
        // Drawing must go back to the program's buffer before the next case runs a stroke, or that
        // would land in `expected`.
        SetDrawTarget(BackBuffer);
        EXPECT_TRUE(SamePicture(PictureWithoutPointer(), expected));
    }
}

}  // namespace
