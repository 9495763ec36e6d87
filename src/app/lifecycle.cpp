// SPDX-License-Identifier: MIT
#include "lifecycle.h"

#include <string>

#include "../graphics/font.h"
#include "../graphics/text.h"
#include "../input/keyboard.h"
#include "../input/mouse.h"
#include "../input/palette.h"
#include "../input/pointer.h"
#include "../platform/pc.h"
#include "../textscreen/console.h"
#include "editor.h"
#include "random.h"
#include "stroke.h"
#include "tools.h"

// Takes the program from start to exit. StartUp checks heap and mouse, allocates both surfaces and
// draws the first screen; MainLoop then polls once a frame, hands the buttons to RunStroke and
// EditToolParameter, and acts on at most one waiting key. Drawing goes to BackBuffer, while
// SnapshotBuffer holds the picture to put back after a banner, the editor or a cancelled stroke.
// LastKey carries a key between MainLoop and StepThroughTools.
uint8_t* BackBuffer = nullptr;
uint8_t* SnapshotBuffer = nullptr;
ColorIndex BackgroundColor = 0;
uint8_t LastKey = 0;

constexpr StateVariable LifecycleVariables[] = {M13_STATE(BackBuffer), M13_STATE(SnapshotBuffer),
                                                M13_STATE(BackgroundColor), M13_STATE(LastKey)};
const StateList LifecycleState = LifecycleVariables;

namespace {

constexpr uint8_t KeySpace = 32;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;

void ReportShortHeap() {
    ClearTextScreen();
    WriteTextLineAttr("Pas assez de m\202moire libre pour cr\202er un double buffer !", 78);
    WriteText("(il manque ");
    // Asked again: the report shows what the heap holds now.
    WriteNumberAttr(static_cast<int32_t>(RequiredMemory - DosFreeHeap()), 10);
    WriteTextLine(" octets)");
    NewTextLine();
}

void DrawHelpText() {
    DrawText(-1, 0, "Clic gauche pour dessiner", 15);
    DrawText(-1, 8, "Clic droit pour modifier l'outil", 15);
    DrawText(-1, 16, "Espace pour changer d'outil", 15);
    DrawText(-1, 24, "Entr\202e pour effacer l'\202cran", 15);
    DrawText(-1, 192, "Echape pour quitter", 12);
}

void AssignToolDefaults() {
    ToolSettings.CurrentTool = DiscTool;
    for (uint16_t tool = RandomPoints; tool <= FilledRectangleTool; ++tool) {
        const ToolFacts& facts = ToolCatalogue(tool);
        // Tools without a limit have no setting to fill; for RandomLines this writes 100 to
        // MaxLineLength.
        if (facts.limit != nullptr) {
            ToolSettings.*facts.limit = facts.start;
        }
    }
}

// Space: each NextTool shows one banner; a Space already waiting when it
// returns shows the following one, any other key ends the loop unhandled.
void StepThroughTools() {
    PointerShown = false;
    HidePointer();
    while (LastKey == KeySpace) {
        NextTool();
        // With no key waiting, LastKey becomes 0 and the loop ends. An Escape read here stays in
        // LastKey, so MainLoop still quits at the end of this frame; an Enter read here clears
        // nothing.
        LastKey = KeyPressed() ? ReadKey() : 0;
    }
    PointerShown = true;
    ShowPointer();
    PresentBackBuffer();
}

void ClearToRandomColor() {
    // Kept in BackgroundColor because the eraser paints with it.
    BackgroundColor = static_cast<ColorIndex>(Random(256));
    ClearSurface(BackgroundColor);
    // The clear wiped the drawn pointer too: draw it again, no HidePointer.
    ShowPointer();
}

}  // namespace

void InitModules() {
    InitKeyboard();
    InitTextConsole();
    InitMouseModule();
    InitFont();
    InitGraphics();
    InitPalette();
    InitPointerModule();
}

void StartUp() {
    // Tested for both surfaces together, before either is allocated and while the screen is still
    // in text mode for the report.
    if (DosFreeHeap() < RequiredMemory) {
        ReportShortHeap();
        DosExit(8);
    }

    SnapshotBuffer = DosAllocate(SurfaceSize);
    BackBuffer = DosAllocate(SurfaceSize);
    // ClearSurface is given no surface, so the target has to be set first.
    SetDrawTarget(BackBuffer);
    ClearSurface(0);

    // An empty message means that start-up can go on; any other is printed before the switch to
    // graphics mode.
    const std::string_view message = DetectMouse();
    if (!message.empty()) {
        {
            // Gone before the end: the program's stack is left as it stands.
            std::string lines = "Erreur lors de la detection de la souris : \r\n";
            lines += message;
            lines += "\r\n\r\n";
            DosWrite(lines);
        }
        DosExit(1);
    }

    SetGraphicsMode();
    Randomize();
    // The help is part of the picture itself: strokes paint over it and Enter wipes it.
    DrawHelpText();
    InitPointer();
    ShowPointer();
    AssignToolDefaults();
}

void MainLoop() {
    for (;;) {
        PollMouse();
        if (LeftButtonDown) {
            RunStroke();
        }
        // The flag the last poll left, possibly one inside the stroke.
        if (RightButtonDown) {
            EditToolParameter();
        }
        if (KeyPressed()) {
            LastKey = ReadKey();
            if (LastKey == KeySpace) {
                StepThroughTools();
            } else if (LastKey == KeyEnter) {
                ClearToRandomColor();
            }
        }
        WaitVerticalRetrace();
        PresentBackBuffer();
        // Tested after the present, so the frame that read Escape is still shown.
        if (LastKey == KeyEscape) {
            ShutDown();
        }
    }
}

void ShutDown() {
    SetTextMode();
    DosRelease(BackBuffer);
    DosRelease(SnapshotBuffer);
    DosExit(0);
}

void RunProgram() {
    InitModules();
    StartUp();
    MainLoop();
}
