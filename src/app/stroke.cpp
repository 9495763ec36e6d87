// SPDX-License-Identifier: MIT
#include "stroke.h"

#include <cstdlib>

#include "../graphics/circle.h"
#include "../graphics/line.h"
#include "../graphics/rect.h"
#include "../input/keyboard.h"
#include "../input/pointer.h"
#include "lifecycle.h"
#include "random.h"
#include "tools.h"

ColorIndex StrokeColor = 0;
int32_t StrokeStartX = 0;
int32_t StrokeStartY = 0;

constexpr StateVariable StrokeVariables[] = {M13_STATE(StrokeColor), M13_STATE(StrokeStartX), M13_STATE(StrokeStartY)};
const StateList StrokeState = StrokeVariables;

namespace {

// Shapes get the low 16 bits of the 32-bit values computed here.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value); }

ColorIndex RandomColor() { return static_cast<ColorIndex>(Random(256)); }

// The circle and disc tools read the pointer's row as the radius.
bool RowIsRadius(uint16_t tool) { return tool == CircleTool || tool == DiscTool; }

// The rubber-band rectangle: |x + 1 - start| on each axis, at least 1.
void RubberBandRectangle(int32_t x, int32_t y, bool filled) {
    const int32_t left = x < StrokeStartX ? x : StrokeStartX;
    const int32_t top = y < StrokeStartY ? y : StrokeStartY;
    int32_t width = std::abs(x + 1 - StrokeStartX);
    if (width == 0) {
        width = 1;
    }
    int32_t height = std::abs(y + 1 - StrokeStartY);
    if (height == 0) {
        height = 1;
    }
    if (filled) {
        FillRectangle(Low16(left), Low16(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      StrokeColor);
    } else {
        DrawRectangle(Low16(left), Low16(top), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      StrokeColor);
    }
}

// A random rectangle centred on (x, y), both sides drawn from one limit.
void RandomRectangle(int32_t x, int32_t y, uint16_t limit, bool filled) {
    const int32_t width = Random(limit);
    const int32_t height = Random(limit);
    const ColorIndex color = RandomColor();
    const int16_t left = Low16(x - (width >> 1));
    const int16_t top = Low16(y - (height >> 1));
    if (filled) {
        FillRectangle(left, top, static_cast<uint16_t>(width), static_cast<uint16_t>(height), color);
    } else {
        DrawRectangle(left, top, static_cast<uint16_t>(width), static_cast<uint16_t>(height), color);
    }
}

// The radius of the circle and disc tools: the row, but never 0.
uint16_t RowRadius(int32_t y) { return static_cast<uint16_t>(y == 0 ? 1 : y); }

void RestoreStrokeStart() { CopySurface(SnapshotBuffer, BackBuffer); }

void ToolStep() {
    const int32_t x = PointerX;
    const int32_t y = PointerY;
    switch (ToolSettings.CurrentTool) {
        case RandomPoints: PlotPixel(Low16(x), Low16(y), RandomColor()); break;
        case RandomLines: {
            int32_t dx = Random(ToolSettings.MaxLineLength);
            if (Random(2) == 1) {
                dx = -dx;
            }
            int32_t dy = Random(ToolSettings.MaxLineLength);
            if (Random(2) == 1) {
                dy = -dy;
            }
            DrawLine(Low16(x), Low16(y), Low16(x + dx), Low16(y + dy), RandomColor());
            break;
        }
        case RandomCircles: {
            const uint16_t r = Random(ToolSettings.MaxCircleRadius);
            DrawCircle(Low16(x), Low16(y), r, RandomColor());
            break;
        }
        case RandomDiscs: {
            const uint16_t r = Random(ToolSettings.MaxDiscRadius);
            DrawDisc(Low16(x), Low16(y), r, RandomColor());
            break;
        }
        case RandomRectangles: RandomRectangle(x, y, ToolSettings.MaxRectangleWidth, false); break;
        case RandomFilledRectangles: RandomRectangle(x, y, ToolSettings.MaxFilledRectangleWidth, true); break;
        case Eraser: {
            const int32_t e = ToolSettings.EraserWidth;
            FillRectangle(Low16(x - (e >> 1)), Low16(y - (e >> 1)), static_cast<uint16_t>(e), static_cast<uint16_t>(e),
                          BackgroundColor);
            break;
        }
        case PointTool:
            RestoreStrokeStart();
            PlotPixel(Low16(x), Low16(y), StrokeColor);
            break;
        case LineTool:
            RestoreStrokeStart();
            DrawLine(Low16(StrokeStartX), Low16(StrokeStartY), Low16(x), Low16(y), StrokeColor);
            break;
        case CircleTool:
            RestoreStrokeStart();
            DrawCircle(Low16(StrokeStartX), Low16(StrokeStartY), RowRadius(y), StrokeColor);
            break;
        case DiscTool:
            RestoreStrokeStart();
            DrawDisc(Low16(StrokeStartX), Low16(StrokeStartY), RowRadius(y), StrokeColor);
            break;
        case RectangleTool:
            RestoreStrokeStart();
            RubberBandRectangle(x, y, false);
            break;
        case FilledRectangleTool:
            RestoreStrokeStart();
            RubberBandRectangle(x, y, true);
            break;
        default: break;
    }
}

}  // namespace

void RunStroke() {
    HidePointer();
    PointerShown = false;
    CopySurface(DrawTarget, SnapshotBuffer);
    StrokeColor = RandomColor();  // drawn by every stroke, whatever the tool
    StrokeStartX = PointerX;
    StrokeStartY = PointerY;

    const bool rowIsRadius = RowIsRadius(ToolSettings.CurrentTool);
    if (rowIsRadius) {
        // From here the row counts the downward motion since the click.
        SavePointerPosition();
        PointerX = 0;
        PointerY = 0;
    }

    // The frame whose poll finds the button up still draws and presents.
    do {
        FlushKeyboard();
        PollMouse();
        ToolStep();
        WaitVerticalRetrace();
        PresentBackBuffer();
    } while (LeftButtonDown);

    PointerShown = true;
    if (rowIsRadius) {
        RestorePointerPosition();  // back at the shape's centre
    }
    // Only the poll that ended the stroke decides whether it is undone.
    const bool cancelled = RightButtonDown;
    if (cancelled) {
        CopySurface(SnapshotBuffer, BackBuffer);
    }
    ShowPointer();
    PresentBackBuffer();
    if (cancelled) {
        WaitButtonRelease(2);
    }
}
