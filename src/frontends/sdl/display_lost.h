// SPDX-License-Identifier: MIT
// The end of a run whose display went away under it.
#pragma once

// The exit status of a run whose display closed (its server ended, or the
// window's connection was killed).
constexpr int DisplayClosedStatus = 5;

// Once the video subsystem is up: a lost X connection ends the run with
// "m13paint: the display closed" and DisplayClosedStatus, in place of the
// X library's own message and status 1 (which means "no mouse answers").
// Nothing happens where the display is not X.
void InstallDisplayLossHandler();
