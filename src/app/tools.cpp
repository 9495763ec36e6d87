// SPDX-License-Identifier: MIT
#include "tools.h"

#include <string>

#include "../graphics/rect.h"
#include "../graphics/surface.h"
#include "../graphics/text.h"
#include "../input/keyboard.h"
#include "../input/pointer.h"
#include "lifecycle.h"

ToolSettingsRecord ToolSettings = {};

constexpr StateVariable ToolsVariables[] = {M13_STATE(ToolSettings)};
const StateList ToolsState = ToolsVariables;

const ToolFacts& ToolCatalogue(uint16_t tool) {
    // Code page 437: 0x82 is the e with an acute accent. The filled
    // rectangles start as wide as the rectangles.
    using R = ToolSettingsRecord;
    static constexpr ToolFacts rows[] = {
        {"", "", 0, 0, nullptr, 0},
        {"Trac\202 al\202atoire de points", "", 0, 0, nullptr, 0},
        {"Dessin al\202atoire de lignes", "Longueur max ligne = ", 2, 320, &R::MaxLineLength, 100},
        {"Dessin al\202atoire de cercles", "Rayon cercle max = ", 1, 200, &R::MaxCircleRadius, 40},
        {"Dessin al\202atoire de disques", "Rayon disque max = ", 2, 200, &R::MaxDiscRadius, 40},
        {"Dessin al\202atoire de rectangles", "Largeur max rectangle = ", 2, 320, &R::MaxRectangleWidth, 100},
        {"Dessin a. de rectangles pleins", "Largeur max rectangle plein = ", 2, 320, &R::MaxFilledRectangleWidth, 100},
        {"Outil gomme", "Largeur de la gomme = ", 1, 400, &R::EraserWidth, 100},
        {"Trac\202 de point", "", 0, 0, nullptr, 0},
        {"Dessin de ligne", "", 0, 0, nullptr, 0},
        {"Dessin de cercle", "", 0, 0, nullptr, 0},
        {"Dessin de disque", "", 0, 0, nullptr, 0},
        {"Dessin de rectangle", "", 0, 0, nullptr, 0},
        {"Dessin de rectangles plein", "", 0, 0, nullptr, 0},
    };
    return tool >= 1 && tool <= 13 ? rows[tool] : rows[0];
}

std::string_view ToolName(uint16_t tool) { return ToolCatalogue(tool).name; }

void DrawToolBanner() {
    std::string text = " ";
    text += ToolName(ToolSettings.CurrentTool);
    text += ' ';
    const uint16_t n = static_cast<uint16_t>(text.size());
    const uint16_t width = static_cast<uint16_t>((n + 1) * 8);
    const int16_t x = static_cast<int16_t>(static_cast<uint16_t>(320 - width) >> 1);
    const int16_t y = (200 - 16) / 2;
    FillRectangle(x, y, width, 16, 1);
    DrawRectangle(x, y, width, 16, 14);
    DrawText(-1, -1, text, 15);
}

void NextTool() {
    if (ToolSettings.CurrentTool == 13) {
        ToolSettings.CurrentTool = 0;
    }
    ++ToolSettings.CurrentTool;
    CopySurface(DrawTarget, SnapshotBuffer);  // the picture without the banner
    DrawToolBanner();
    WaitVerticalRetrace();
    PresentBackBuffer();
    WaitForAnyInput();
    CopySurface(SnapshotBuffer, BackBuffer);
    WaitVerticalRetrace();
    PresentBackBuffer();
}

void WaitForAnyInput() {
    SavePointerPosition();
    for (;;) {
        WaitVerticalRetrace();
        PollMouse();
        PresentBackBuffer();
        // Motion only to the left or upward does not count: signed tests.
        if (KeyPressed() || LeftButtonDown || RightButtonDown || MotionX > 0 || MotionY > 0) {
            break;
        }
    }
    RestorePointerPosition();
    // The input that closed the banner is used up here, so it neither
    // reaches the main loop nor starts a stroke or the editor.
    if (KeyPressed()) {
        ReadKey();
    } else if (LeftButtonDown) {
        WaitButtonRelease(1);
    } else if (RightButtonDown) {
        WaitButtonRelease(2);
    }
}
