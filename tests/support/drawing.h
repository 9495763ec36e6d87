// SPDX-License-Identifier: MIT
// The continuous drawing the benchmarks time, a retrace at a time: made in
// code so that every figure is taken on the same hand.
#pragma once

#include <cstdint>
#include <vector>

#include "support/script_line.h"

// The input of one retrace of continuous drawing: a stroke of three
// seconds, a short pause, every fourth stroke another tool, every tenth a
// clear; the pointer wanders on its own round all the while.
inline std::vector<ScriptCommand> Drawing(uint64_t r) {
    std::vector<ScriptCommand> lines;
    const uint64_t cycle = r % 240, stroke = r / 240;
    static const int round[8][2] = {{3, 2}, {4, -1}, {-1, 3}, {-4, 2}, {-2, -3}, {2, -4}, {3, 1}, {-4, -1}};
    lines.push_back(ScriptLine(CommandKind::Move, round[r % 8][0], round[r % 8][1]));
    if (cycle == 10) {
        lines.push_back(ScriptLine(CommandKind::Press, 0));
    } else if (cycle == 220) {
        lines.push_back(ScriptLine(CommandKind::Release, 0));
    } else if (cycle == 230 && stroke % 4 == 3) {
        lines.push_back(ScriptLine(CommandKind::Key, 0x20, 0x39));  // the next tool; the motion closes its banner
    } else if (cycle == 235 && stroke % 10 == 9) {
        lines.push_back(ScriptLine(CommandKind::Key, 0x0D, 0x1C));
    }
    return lines;
}
