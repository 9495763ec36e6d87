// SPDX-License-Identifier: MIT
#include "editor.h"

#include <string>

#include "../graphics/rect.h"
#include "../graphics/surface.h"
#include "../graphics/text.h"
#include "../input/pointer.h"
#include "lifecycle.h"
#include "tools.h"

// Lets the right button change the current tool's size limit on a cleared screen.
// EditToolParameter snapshots the picture and sets the range, SetUpSlider moves PointerY to match
// the present value, and UpdateSlider turns PointerY into the new limit frame by frame until the
// release. The range must be set before SetUpSlider, which divides by ParameterMaximum.
uint16_t SliderRange = 0;
uint16_t ParameterMinimum = 0;
uint16_t ParameterMaximum = 0;
int16_t SliderBarX = 0;
int16_t SliderBarY = 0;
int16_t ValueTextX = 0;
int16_t ValueTextY = 0;

constexpr StateVariable EditorVariables[] = {
    M13_STATE(SliderRange), M13_STATE(ParameterMinimum), M13_STATE(ParameterMaximum), M13_STATE(SliderBarX),
    M13_STATE(SliderBarY),  M13_STATE(ValueTextX),       M13_STATE(ValueTextY)};
const StateList EditorState = EditorVariables;

namespace {

// Right-aligned in 3 characters; a longer number is written in full.
std::string NumberText(uint16_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), ' ');
    }
    return digits;
}

}  // namespace

void EditToolParameter() {
    HidePointer();
    PointerShown = false;
    // Taken after HidePointer and before the clear, because this copy is put back when the editor
    // closes.
    CopySurface(DrawTarget, SnapshotBuffer);
    ClearSurface(0);
    DrawToolBanner();
    // Saved before SetUpSlider overwrites PointerY.
    SavePointerPosition();
    SliderRange = 199;
    const ToolFacts& tool = ToolCatalogue(ToolSettings.CurrentTool);
    // A tool without a limit shows its banner alone until the release, and no setting changes.
    const ToolFacts* parameter = tool.limit != nullptr ? &tool : nullptr;
    if (parameter != nullptr) {
        ParameterMinimum = parameter->minimum;
        ParameterMaximum = parameter->maximum;
        SetUpSlider(0, 0, parameter->label, ToolSettings.*parameter->limit);
    }
    WaitVerticalRetrace();
    PresentBackBuffer();

    // The limit is written every frame: the value shown at the release stays.
    do {
        PollMouse();
        if (parameter != nullptr) {
            ToolSettings.*parameter->limit = UpdateSlider();
        }
        WaitVerticalRetrace();
        PresentBackBuffer();
    } while (RightButtonDown);

    CopySurface(SnapshotBuffer, BackBuffer);
    RestorePointerPosition();
    PointerShown = true;
    ShowPointer();
    WaitVerticalRetrace();
    PresentBackBuffer();
}

void SetUpSlider(int16_t x, int16_t y, std::string_view label, uint16_t value) {
    std::string text(label);
    text += NumberText(value);
    text += " pixels";
    DrawTextOpaque(x, y, text, 15, 0);
    // Characters are 8 pixels wide: a 19-character label at x = 0 puts the number at 152, where
    // UpdateSlider rewrites it.
    ValueTextX = static_cast<int16_t>(x + 8 * static_cast<int16_t>(label.size()));
    ValueTextY = y;
    SliderBarX = static_cast<int16_t>(x + 2);
    SliderBarY = static_cast<int16_t>(y + 8 + 2);
    // Light green until the first UpdateSlider paints it yellow and blue.
    FillRectangle(SliderBarX, SliderBarY, SliderBarWidth, SliderBarHeight, 10);
    // A value of 100 with a maximum of 320 gives row 100 * 199 / 320 = 62.
    PointerY = static_cast<uint16_t>(int32_t{value} * SliderRange / ParameterMaximum);
    DrawText(-1, 184, "Modifiez cette valeur en bougeant votre souris de bas en haut", 15);
}

uint16_t UpdateSlider() {
    const uint16_t span = static_cast<uint16_t>(ParameterMaximum - ParameterMinimum);
    // Row 0 gives the minimum and row 199 the maximum; for 2 to 320, row 100 gives 2 + 100 * 318 /
    // 199 = 161.
    const uint16_t value = static_cast<uint16_t>(ParameterMinimum + int32_t{PointerY} * span / SliderRange);
    DrawTextOpaque(ValueTextX, ValueTextY, NumberText(value), 15, 0);
    // PointerY must not exceed SliderRange, or the blue height below would wrap. Row 100 gives 75
    // yellow rows and 75 blue.
    const uint16_t filled = static_cast<uint16_t>(int32_t{PointerY} * SliderBarHeight / SliderRange);
    FillRectangle(SliderBarX, SliderBarY, SliderBarWidth, filled, 14);
    FillRectangle(SliderBarX, static_cast<int16_t>(SliderBarY + filled), SliderBarWidth,
                  static_cast<uint16_t>(SliderBarHeight - filled), 1);
    return value;
}
