// SPDX-License-Identifier: MIT
// The colour text page as a terminal shows it, for what a run leaves on the
// text screen when it ends (the memory report).
#pragma once

#include <cstdint>
#include <string>

// The 80 x 25 cells of `page` as UTF-8, one line per row, each row without
// its trailing blanks, the trailing blank rows left out; empty when the page
// holds nothing but blanks. With `colors`, in ANSI colours (the attribute's
// low nibble the foreground, bits 4-6 the background; a blank on a coloured
// background shows), reset at the end of each line.
std::string RenderTextPage(const uint8_t* page, bool colors = true);

// Whether text for `fd` may be coloured: it is a terminal, and NO_COLOR is
// unset or empty.
bool ColorsWanted(int fd);
