// SPDX-License-Identifier: MIT
// The software pointer: a 16 x 16 arrow drawn into DrawTarget with its
// save-under, moved one pixel per mickey, plus the button state of the last
// poll for the application.
#pragma once

#include <cstdint>

#include "../graphics/surface.h"
#include "../platform/state_list.h"

constexpr uint16_t PointerSize = 16;

extern uint16_t PointerX;  // the arrow's tip, 0..319
extern uint16_t PointerY;  // 0..199
extern int16_t MotionX;    // mickeys read by the last poll
extern int16_t MotionY;
extern bool LeftButtonDown;
extern bool RightButtonDown;
extern bool MiddleButtonDown;
extern uint8_t ButtonCount;
extern bool PointerShown;  // written by the application
extern uint16_t SavedPointerX;
extern uint16_t SavedPointerY;
extern ColorIndex PointerColors[256];
extern uint8_t PointerOpacity[256];
extern uint8_t SaveUnder[256];
extern const StateList PointerState;  // this module's variables

// 00h transparent, 6Fh outline (darkest colour), DEh fill (brightest).
extern const uint8_t PointerPicture[256];

void InitPointerModule();  // ButtonCount := 0, the three flags cleared

void InitPointer();
void SetPointerPicture(const uint8_t* picture);  // 256 codes
void ShowPointer();
void HidePointer();
void PollMouse();
void WaitButtonRelease(uint8_t button);  // 1 left, 2 right, 3 middle
void SavePointerPosition();
void RestorePointerPosition();
