// SPDX-License-Identifier: MIT
// Finds the mouse driver at start-up and prepares it for the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "../platform/state_list.h"

// Low 8 bits of the button count that InitMouse's reset reported.
extern uint8_t MouseButtonCount;
extern const StateList MouseState;  // this module's variables

void InitMouseModule();  // MouseButtonCount := 0

// Empty when a driver is installed and answers; otherwise the message to
// report (code page 437, no line end).
std::string_view DetectMouse();
// Ranges 0..width and 0..height, a reset for the button count, and the
// motion counters emptied so the first poll sees only later motion.
void InitMouse(int16_t width, int16_t height);
