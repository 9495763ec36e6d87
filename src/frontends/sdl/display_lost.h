// SPDX-License-Identifier: MIT
// The end of a run whose display went away under it.
#pragma once

#include <functional>

// Once the video subsystem is up: a lost X connection ends the run with
// "m13paint: the display closed" and ExitDisplayClosed, in place of the
// X library's own message and status 1 (which means "no mouse answers").
// Nothing happens where the display is not X. `finish` runs first, once:
// it ends what the run writes (the recording, the GIFs) as a closed window
// would, without touching the display.
void InstallDisplayLossHandler(std::function<void()> finish);
