// The colour text page as a terminal shows it, for what a run leaves on the
// text screen when it ends (the memory report).
#pragma once

#include <cstdint>
#include <string>

// The 80 x 25 cells of `page` as UTF-8 with ANSI colours (the attribute's low
// nibble the foreground, bits 4-6 the background), one line per row, each
// row without its trailing blanks, the trailing blank rows left out and the
// colours reset at the end. Empty when the page holds nothing but blanks.
std::string RenderTextPage(const uint8_t* page);
