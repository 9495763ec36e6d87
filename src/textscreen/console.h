// SPDX-License-Identifier: MIT
// A small writer for the 80 x 25 colour text page: cells stored straight
// into the page, the BIOS cursor bytes and the hardware cursor kept in step,
// one-row scrolls when text runs past the end. Texts are code page 437 bytes,
// at most 255; no code is a control code.
#pragma once

#include <cstdint>
#include <string_view>

#include "../platform/state_list.h"

extern uint8_t DefaultTextAttribute;
extern const StateList ConsoleState;  // this module's variables

void InitTextConsole();  // DefaultTextAttribute := 7

void ClearTextScreen();
void SetTextCursor(uint8_t column, uint8_t row);
void SetTextCursorOffset(uint16_t offset);
void ScrollTextUp();
void NewTextLine();
void WriteText(std::string_view text);
void WriteTextLine(std::string_view text);
void WriteTextLineAttr(std::string_view text, uint8_t attribute);
void WriteNumberAttr(int32_t value, uint8_t attribute);
void EndTextLine(uint16_t offset);
