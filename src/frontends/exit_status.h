// SPDX-License-Identifier: MIT
// How a run ends, as its exit status tells: the program's own statuses (0
// after Escape, 1 without a mouse, 8 short of memory) pass through; these
// are the hosts' own, named once.
#pragma once

enum ExitStatus : int {
    ExitRefused = 2,        // a bad option or script, a failed write, no window to open
    ExitScriptRanOut = 3,   // a headless script ended with the program still running
    ExitCheckFailed = 4,    // a replayed check found another picture than the one recorded
    ExitDisplayClosed = 5,  // the display closed under the window
    ExitSignalled = 128,    // plus the number of the signal that ended the run
};
