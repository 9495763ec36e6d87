// SPDX-License-Identifier: MIT
#include "mouse.h"

#include "../platform/pc.h"

uint8_t MouseButtonCount = 0;

constexpr StateVariable MouseVariables[] = {M13_STATE(MouseButtonCount)};
const StateList MouseState = MouseVariables;

namespace {

constexpr uint8_t MouseInterrupt = 0x33;

constexpr std::string_view NoDriverMessage = "Le pilote de la souris est introuvable";
constexpr std::string_view NoMouseMessage =
    "Aucune souris n'est connect\202"
    "e ou aucun pilote pour souris n'est install\202";

}  // namespace

void InitMouseModule() { MouseButtonCount = 0; }

std::string_view DetectMouse() {
    uint16_t segment = 0;
    uint16_t offset = 0;
    DosGetInterruptVector(MouseInterrupt, segment, offset);
    // A null vector, or one whose handler starts with four zero bytes, has no
    // driver behind it: never call through it.
    if ((segment == 0 && offset == 0) || ReadFarDword(segment, offset) == 0) {
        return NoDriverMessage;
    }
    if (MouseReset().status == 0) {
        return NoMouseMessage;
    }
    return {};
}

void InitMouse(int16_t width, int16_t height) {
    MouseSetHorizontalRange(0, width);
    MouseSetVerticalRange(0, height);
    MouseButtonCount = static_cast<uint8_t>(MouseReset().buttons);
    // Empty the counters so the first poll sees only motion made from now on.
    int16_t dx = 0;
    int16_t dy = 0;
    MouseReadMotion(dx, dy);
}
