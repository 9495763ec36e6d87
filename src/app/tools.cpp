#include "tools.h"

#include <string>

#include "../graphics/rect.h"
#include "../graphics/surface.h"
#include "../graphics/text.h"
#include "../input/keyboard.h"
#include "../input/pointer.h"
#include "lifecycle.h"

ToolSettingsRecord ToolSettings = {};

std::string_view ToolName(uint16_t tool) {
    // Code page 437: 0x82 is the e with an acute accent.
    static constexpr std::string_view names[] = {
        "",
        "Trac\x82 al\x82" "atoire de points",
        "Dessin al\x82" "atoire de lignes",
        "Dessin al\x82" "atoire de cercles",
        "Dessin al\x82" "atoire de disques",
        "Dessin al\x82" "atoire de rectangles",
        "Dessin a. de rectangles pleins",
        "Outil gomme",
        "Trac\x82 de point",
        "Dessin de ligne",
        "Dessin de cercle",
        "Dessin de disque",
        "Dessin de rectangle",
        "Dessin de rectangles plein",
    };
    if (tool < 1 || tool > 13) {
        return names[0];
    }
    return names[tool];
}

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
