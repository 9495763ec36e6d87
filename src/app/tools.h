// The thirteen tools, their settings, the framed banner and Space's step to
// the next tool.
#pragma once

#include <cstdint>
#include <string_view>

enum ToolKind : uint16_t {
    RandomPoints = 1,
    RandomLines = 2,
    RandomCircles = 3,
    RandomDiscs = 4,
    RandomRectangles = 5,
    RandomFilledRectangles = 6,
    Eraser = 7,
    PointTool = 8,
    LineTool = 9,
    CircleTool = 10,
    DiscTool = 11,
    RectangleTool = 12,
    FilledRectangleTool = 13,
};

struct ToolSettingsRecord {
    uint16_t CurrentTool;
    uint16_t MaxCircleRadius;
    uint16_t MaxDiscRadius;
    uint16_t MaxLineLength;
    uint16_t MaxRectangleWidth;
    uint16_t MaxFilledRectangleWidth;
    uint16_t EraserWidth;
};

extern ToolSettingsRecord ToolSettings;

// The banner text of a tool, code page 437.
std::string_view ToolName(uint16_t tool);

void DrawToolBanner();
void NextTool();
void WaitForAnyInput();
