// SPDX-License-Identifier: MIT
// The editor run in-process for every tool: which limit it writes, which it
// leaves alone, and what it gives back when it closes.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "running_program.h"

namespace {

using ParameterEditor = RunningProgram;

TEST_F(ParameterEditor, EachToolEditsOnlyItsOwnLimitAndTheOthersNone) {
    using Field = uint16_t ToolSettingsRecord::*;
    struct Case {
        uint16_t tool;
        Field limit;  // null for the tools without a parameter
        uint16_t still, top, bottom;
    };
    // From the start values: left without motion (the two mappings drift),
    // pushed to the top row, pushed to the bottom row.
    const Case cases[] = {
        {RandomPoints, nullptr, 0, 0, 0},
        {RandomLines, &ToolSettingsRecord::MaxLineLength, 101, 2, 320},
        {RandomCircles, &ToolSettingsRecord::MaxCircleRadius, 40, 1, 200},
        {RandomDiscs, &ToolSettingsRecord::MaxDiscRadius, 40, 2, 200},
        {RandomRectangles, &ToolSettingsRecord::MaxRectangleWidth, 101, 2, 320},
        {RandomFilledRectangles, &ToolSettingsRecord::MaxFilledRectangleWidth, 101, 2, 320},
        {Eraser, &ToolSettingsRecord::EraserWidth, 99, 1, 400},
        {PointTool, nullptr, 0, 0, 0},
        {LineTool, nullptr, 0, 0, 0},
        {CircleTool, nullptr, 0, 0, 0},
        {DiscTool, nullptr, 0, 0, 0},
        {RectangleTool, nullptr, 0, 0, 0},
        {FilledRectangleTool, nullptr, 0, 0, 0},
    };
    MovePointerTo(250, 30);
    const Picture before = PictureWithoutPointer();
    for (const Case& c : cases) {
        for (int motion : {0, -300, 300}) {
            SCOPED_TRACE(testing::Message() << "tool " << c.tool << ", motion " << motion);
            const ToolSettingsRecord start = {c.tool, 40, 40, 100, 100, 100, 100};
            ToolSettings = start;
            MouseSetButton(1, true);
            PollMouse();
            After(2, [=] { MouseAddMotion(-7, motion); });
            After(4, [] { MouseSetButton(1, false); });
            EditToolParameter();

            ToolSettingsRecord expected = start;
            if (c.limit != nullptr) {
                expected.*c.limit = motion < 0 ? c.top : motion > 0 ? c.bottom : c.still;
            }
            const uint16_t fields[][2] = {
                {ToolSettings.CurrentTool, expected.CurrentTool},
                {ToolSettings.MaxCircleRadius, expected.MaxCircleRadius},
                {ToolSettings.MaxDiscRadius, expected.MaxDiscRadius},
                {ToolSettings.MaxLineLength, expected.MaxLineLength},
                {ToolSettings.MaxRectangleWidth, expected.MaxRectangleWidth},
                {ToolSettings.MaxFilledRectangleWidth, expected.MaxFilledRectangleWidth},
                {ToolSettings.EraserWidth, expected.EraserWidth},
            };
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(fields[i][0], fields[i][1]) << "field " << i << " of the record";
            }
            // The picture and the pointer as they were, the button up.
            EXPECT_FALSE(RightButtonDown);
            EXPECT_TRUE(PointerShown);
            EXPECT_EQ(PointerX, 250);
            EXPECT_EQ(PointerY, 30);
            EXPECT_TRUE(SamePicture(PictureWithoutPointer(), before));
        }
    }
}

}  // namespace
