// SPDX-License-Identifier: MIT
#include "pointer.h"

#include "../platform/pc.h"
#include "mouse.h"
#include "palette.h"

// Keeps a 16 x 16 software arrow on the drawing surface and moves it by the mouse's relative
// motion. InitPointer prepares colours, mouse and start position but draws nothing; ShowPointer
// saves the pixels under the arrow and draws it, and HidePointer puts them back. PollMouse reads
// buttons and motion and redraws through that pair when the arrow moves. Both halves work out
// their rectangle from PointerX and PointerY, so the position must not change between a show and
// its hide.
uint16_t PointerX = 0;
uint16_t PointerY = 0;
int16_t MotionX = 0;
int16_t MotionY = 0;
bool LeftButtonDown = false;
bool RightButtonDown = false;
bool MiddleButtonDown = false;
uint8_t ButtonCount = 0;
// ShowPointer and HidePointer leave this flag alone; PollMouse reads it to decide whether a move
// must redraw the arrow.
bool PointerShown = false;
uint16_t SavedPointerX = 0;
uint16_t SavedPointerY = 0;
ColorIndex PointerColors[256] = {};
uint8_t PointerOpacity[256] = {};
uint8_t SaveUnder[256] = {};

constexpr StateVariable PointerVariables[] = {
    M13_STATE(PointerX),       M13_STATE(PointerY),        M13_STATE(MotionX),          M13_STATE(MotionY),
    M13_STATE(LeftButtonDown), M13_STATE(RightButtonDown), M13_STATE(MiddleButtonDown), M13_STATE(ButtonCount),
    M13_STATE(PointerShown),   M13_STATE(SavedPointerX),   M13_STATE(SavedPointerY),    M13_STATE(PointerColors),
    M13_STATE(PointerOpacity), M13_STATE(SaveUnder)};
const StateList PointerState = PointerVariables;

namespace {

constexpr uint8_t T = 0x00;  // transparent
constexpr uint8_t X = 0x6F;  // outline
constexpr uint8_t o = 0xDE;  // fill

constexpr uint16_t StartX = 160;
constexpr uint16_t StartY = 100;

// The part of the arrow on the surface: it is cut only at the right and the
// bottom, since its top-left pixel is always on the surface.
struct VisiblePart {
    uint16_t width;
    uint16_t height;
    uint16_t start;
};

// At 310,190 the arrow keeps 320 - 310 = 10 columns and 200 - 190 = 10 rows, and start is 190 *
// 320 + 310 = 61110. The largest start, 199 * 320 + 319 = 63999, still fits 16 bits.
VisiblePart PointerVisiblePart() {
    VisiblePart part;
    part.width = PointerX <= 303 ? PointerSize : static_cast<uint16_t>(ScreenWidth - PointerX);
    part.height = PointerY <= 183 ? PointerSize : static_cast<uint16_t>(ScreenHeight - PointerY);
    part.start = static_cast<uint16_t>(PointerY * ScreenWidth + PointerX);
    return part;
}

}  // namespace

// clang-format off
const uint8_t PointerPicture[256] = {
    X,X,T,T,T,T,T,T,T,T,T,T,T,T,T,T,
    X,o,X,T,T,T,T,T,T,T,T,T,T,T,T,T,
    X,o,o,X,T,T,T,T,T,T,T,T,T,T,T,T,
    X,o,o,o,X,T,T,T,T,T,T,T,T,T,T,T,
    X,o,o,o,o,X,T,T,T,T,T,T,T,T,T,T,
    X,o,o,o,o,o,X,T,T,T,T,T,T,T,T,T,
    X,o,o,o,o,o,o,X,T,T,T,T,T,T,T,T,
    X,o,o,o,o,o,o,o,X,T,T,T,T,T,T,T,
    X,o,o,o,o,o,o,o,o,X,T,T,T,T,T,T,
    X,o,o,o,o,o,o,o,o,o,X,T,T,T,T,T,
    X,o,o,o,o,o,o,o,X,X,X,X,T,T,T,T,
    X,o,o,X,X,X,o,o,X,T,T,T,T,T,T,T,
    X,X,X,T,T,X,o,o,X,T,T,T,T,T,T,T,
    X,T,T,T,T,T,X,o,o,X,T,T,T,T,T,T,
    T,T,T,T,T,T,X,o,o,X,T,T,T,T,T,T,
    T,T,T,T,T,T,T,X,X,X,T,T,T,T,T,T,
};
// clang-format on

void InitPointerModule() {
    ButtonCount = 0;
    LeftButtonDown = false;
    RightButtonDown = false;
    MiddleButtonDown = false;
}

void SetPointerPicture(const uint8_t* picture) {
    for (int i = 0; i < 256; ++i) {
        PointerOpacity[i] = picture[i] != 0 ? 0xFF : 0x00;
    }
    // Looked up in the palette as it stands now; after a palette change the picture has to be set
    // again.
    const ColorIndex dark = DarkestPaletteEntry();
    const ColorIndex bright = BrightestPaletteEntry();
    for (int i = 0; i < 256; ++i) {
        PointerColors[i] = picture[i] == X ? dark : bright;
    }
}

void InitPointer() {
    SetPointerPicture(PointerPicture);
    InitMouse(ScreenWidth, ScreenHeight);
    // Valid only after InitMouse, whose reset fills MouseButtonCount.
    ButtonCount = MouseButtonCount;
    PointerX = StartX;
    PointerY = StartY;
    SavedPointerX = StartX;
    SavedPointerY = StartY;
    // Nothing is saved yet: ShowPointer has to run before a PollMouse that moves the arrow, or
    // HidePointer would write back pixels that were not read from the surface.
    PointerShown = true;
}

// A second call without HidePointer in between would save the arrow's own pixels as background.
void ShowPointer() {
    const VisiblePart part = PointerVisiblePart();
    // Save every visible row before drawing the first pixel.
    for (uint16_t r = 0; r < part.height; ++r) {
        ReadTargetBytes(static_cast<uint16_t>(part.start + r * ScreenWidth), part.width, &SaveUnder[r * PointerSize]);
    }
    for (uint16_t r = 0; r < part.height; ++r) {
        for (uint16_t c = 0; c < part.width; ++c) {
            const uint16_t cell = static_cast<uint16_t>(r * PointerSize + c);
            if (PointerOpacity[cell] != 0) {
                PutPixelAt(static_cast<uint16_t>(part.start + r * ScreenWidth + c), PointerColors[cell]);
            }
        }
    }
}

// Writes back the whole rectangle, transparent cells included, so anything drawn there since
// ShowPointer is lost.
void HidePointer() {
    const VisiblePart part = PointerVisiblePart();
    for (uint16_t r = 0; r < part.height; ++r) {
        WriteTargetBytes(static_cast<uint16_t>(part.start + r * ScreenWidth), part.width, &SaveUnder[r * PointerSize]);
    }
}

void PollMouse() {
    const uint16_t buttons = MouseGetButtons().buttons;
    LeftButtonDown = (buttons & 0x01) != 0;
    RightButtonDown = (buttons & 0x02) != 0;
    MiddleButtonDown = (buttons & 0x04) != 0;
    MouseReadMotion(MotionX, MotionY);

    // The sum is signed and wide: 3 + -5 gives -2 and is cut to 0, where 16 unsigned bits would
    // wrap to 65534.
    int32_t newX = int32_t{PointerX} + MotionX;
    int32_t newY = int32_t{PointerY} + MotionY;
    if (newX < 0) newX = 0;
    if (newX > ScreenWidth - 1) newX = ScreenWidth - 1;
    if (newY < 0) newY = 0;
    if (newY > ScreenHeight - 1) newY = ScreenHeight - 1;
    // Buttons and motion are already stored; an arrow that stays put costs no retrace wait and no
    // redraw.
    if (newX == PointerX && newY == PointerY) {
        return;
    }
    if (PointerShown) {
        WaitVerticalRetrace();
        // Must come before the new position is stored, since it restores at the current one.
        HidePointer();
        PointerX = static_cast<uint16_t>(newX);
        PointerY = static_cast<uint16_t>(newY);
        ShowPointer();
    } else {
        PointerX = static_cast<uint16_t>(newX);
        PointerY = static_cast<uint16_t>(newY);
    }
}

void WaitButtonRelease(uint8_t button) {
    // Only buttons 1 to 3 exist; a button the mouse does not have is never
    // waited for.
    if (button < 1 || button > 3 || button > ButtonCount) {
        return;
    }
    const uint16_t bit = static_cast<uint16_t>(1u << (button - 1));
    while ((MouseGetButtons().buttons & bit) != 0) {
    }
    // Clears the flag of the last poll, so the caller does not see the button as still down before
    // the next PollMouse.
    switch (button) {
        case 1: LeftButtonDown = false; break;
        case 2: RightButtonDown = false; break;
        default: MiddleButtonDown = false; break;
    }
}

void SavePointerPosition() {
    SavedPointerX = PointerX;
    SavedPointerY = PointerY;
}

// Draws nothing: an arrow on the surface has to be hidden before this call and shown after it.
void RestorePointerPosition() {
    PointerX = SavedPointerX;
    PointerY = SavedPointerY;
}
