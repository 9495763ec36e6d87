// SPDX-License-Identifier: MIT
// The full-screen editor opened by the right button: the current tool's
// size limit follows the pointer's row.
#pragma once

#include <cstdint>
#include <string_view>

#include "../platform/state_list.h"

constexpr uint16_t SliderBarWidth = 20;
constexpr uint16_t SliderBarHeight = 150;

extern uint16_t SliderRange;
extern uint16_t ParameterMinimum;
extern uint16_t ParameterMaximum;
extern int16_t SliderBarX;
extern int16_t SliderBarY;
extern int16_t ValueTextX;
extern int16_t ValueTextY;
extern const StateList EditorState;  // this module's variables

void EditToolParameter();
void SetUpSlider(int16_t x, int16_t y, std::string_view label, uint16_t value);
uint16_t UpdateSlider();
