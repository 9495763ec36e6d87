// SPDX-License-Identifier: MIT
// The end of a run whose display went away under it.
#pragma once

// Once the video subsystem is up: a lost X connection ends the run with
// "m13paint: the display closed" and ExitDisplayClosed, in place of the
// X library's own message and status 1 (which means "no mouse answers").
// Nothing happens where the display is not X.
void InstallDisplayLossHandler();
