// SPDX-License-Identifier: MIT
// The draw target and the operations on whole surfaces: mode switches, the
// retrace wait, present, clear, copy, and the unclipped runs and boxes that
// the clipped shapes and the pointer are built on. Nothing here clips or
// checks: each operation writes exactly the bytes its arguments name.
#pragma once

#include <cstdint>

#include "../platform/pc.h"
#include "../platform/state_list.h"

using ColorIndex = uint8_t;

// A surface has the geometry of the mode-13h picture.
constexpr int16_t ScreenWidth = VideoWidth;
constexpr int16_t ScreenHeight = VideoHeight;
constexpr uint16_t SurfaceSize = VideoFrameSize;

// The surface every drawing operation writes to; VideoSurface until start-up
// makes it the back buffer.
extern uint8_t* DrawTarget;
extern const StateList SurfaceState;  // this module's variables

void InitGraphics();  // DrawTarget := VideoSurface

void SetGraphicsMode();  // mode 13h
void SetTextMode();      // mode 03h
void SetDrawTarget(uint8_t* surface);

// Returns at the start of the next vertical retrace; a call made during a
// retrace waits for the following one.
void WaitVerticalRetrace();
// DrawTarget to VideoSurface, unless DrawTarget is VideoSurface.
void PresentBackBuffer();
void ClearSurface(ColorIndex color);
void CopySurface(const uint8_t* source, uint8_t* destination);

// Callers keep: 0 <= x <= 319, 0 <= y <= 199.
void PutPixel(int16_t x, int16_t y, ColorIndex color);
// offset <= 63,999.
void PutPixelAt(uint16_t offset, ColorIndex color);
// 0 <= x, x + count <= 320, 0 <= y <= 199.
void DrawHorizontalSpan(int16_t x, int16_t y, uint16_t count, ColorIndex color);
// offset + count <= 64,000 (also for the two byte copies below).
void FillSpanAt(uint16_t offset, uint16_t count, ColorIndex color);
// 0 <= x <= 319, 0 <= y, y + count <= 200.
void DrawVerticalSpan(int16_t x, int16_t y, uint16_t count, ColorIndex color);
// 0 <= x, x + width <= 320, 0 <= y, y + height <= 200.
void FillBox(int16_t x, int16_t y, uint16_t width, uint16_t height, ColorIndex color);
void ReadTargetBytes(uint16_t offset, uint16_t count, uint8_t* destination);
void WriteTargetBytes(uint16_t offset, uint16_t count, const uint8_t* source);
