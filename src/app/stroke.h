// SPDX-License-Identifier: MIT
// What happens while the left button is held: the current tool draws, and
// the right button held at the release undoes the whole stroke.
#pragma once

#include <cstdint>

#include "../graphics/surface.h"
#include "../platform/state_list.h"

extern ColorIndex StrokeColor;
extern int32_t StrokeStartX;
extern int32_t StrokeStartY;
extern const StateList StrokeState;  // this module's variables

void RunStroke();
