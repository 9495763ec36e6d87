// SPDX-License-Identifier: MIT
// Words of a user's input as an error message shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes outside printable ASCII as \xHH, and no more than `maxShown` of them
// ("..." after), so that a stray binary file neither drives the terminal nor
// floods it. A file name is shown whole, up to the longest path there is.
constexpr size_t MaxShownWord = 40;
constexpr size_t MaxShownPath = 4096;
std::string ShownWord(std::string_view word, size_t maxShown = MaxShownWord);
