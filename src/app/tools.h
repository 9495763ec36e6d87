// SPDX-License-Identifier: MIT
// The thirteen tools, their settings, the framed banner and Space's step to
// the next tool.
#pragma once

#include <cstdint>
#include <string_view>

#include "../platform/state_list.h"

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
extern const StateList ToolsState;  // this module's variables

// Everything the program knows of one tool, in one row: the banner's text,
// and for the six tools with a size limit the editor's label, the limit's
// range, the setting it is kept in and its value at start-up.
struct ToolFacts {
    std::string_view name;   // code page 437
    std::string_view label;  // empty for a tool without a limit
    uint16_t minimum;
    uint16_t maximum;
    uint16_t ToolSettingsRecord::*limit;  // nullptr for a tool without one
    uint16_t start;
};

// The row of `tool` (1-13); a blank row for any other number.
const ToolFacts& ToolCatalogue(uint16_t tool);

// The banner text of a tool, code page 437.
std::string_view ToolName(uint16_t tool);

void DrawToolBanner();
void NextTool();
void WaitForAnyInput();
