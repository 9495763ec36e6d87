// SPDX-License-Identifier: MIT
// m13paint-draw: drawing commands on standard input, one a line, drawn with
// the program's own shapes and text into a 320 x 200 surface that starts
// at colour 0; `dump` writes the surface out.
#include <iostream>

#include "draw_commands.h"
#include "frontends/keeper.h"
#include "frontends/process_streams.h"
#include "graphics/font.h"
#include "graphics/surface.h"

namespace {

uint8_t Surface[SurfaceSize] = {};

}  // namespace

int main() {
    LetWritesFailPastFileSizeLimit();
    std::ios::sync_with_stdio(false);
    NoteStandardInput();  // `dump FILE` never lands on the commands being read
    InitFont();
    SetDrawTarget(Surface);
    return RunDrawScript(std::cin, std::cout, std::cerr);
}
