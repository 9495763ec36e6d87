// SPDX-License-Identifier: MIT
// The words and numbers of the two line languages a person types: the
// scripts of the headless machine and the commands of m13paint-draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Space, tab, and the carriage return, vertical tab and form feed that
// files from other systems bring.
bool IsBlank(char c);
// The next word of `line` from `at` on (empty at the end); `at` moves past it.
std::string_view NextWord(std::string_view line, size_t& at);
// The value of digit `c` in `base` (10 or 16, either case), or -1.
int DigitValue(char c, int base);
// A number as both languages write it: decimal or 0x hexadecimal, with a
// minus sign only when `allowSign`. False when it is not a number or lies
// outside min..max; past 2^62 a number stops growing, so a huge one is still
// read as one, out of any range asked for.
bool ParseNumber(std::string_view text, int64_t min, int64_t max, bool allowSign, int64_t& value);
