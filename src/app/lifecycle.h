// SPDX-License-Identifier: MIT
// The program's spine: start-up checks, the main loop with its key and
// button dispatch, shut-down.
#pragma once

#include <cstdint>

#include "../graphics/surface.h"
#include "../platform/state_list.h"

constexpr uint32_t RequiredMemory = 2 * uint32_t{SurfaceSize};

extern uint8_t* BackBuffer;
extern uint8_t* SnapshotBuffer;
extern ColorIndex BackgroundColor;
extern uint8_t LastKey;
extern const StateList LifecycleState;  // this module's variables

// Every module's initialiser, in start-up order.
void InitModules();
// Returns only when the program can run; otherwise ends the process (8, 1).
void StartUp();
// One frame after another until a frame ends with Escape; never returns.
[[noreturn]] void MainLoop();
// Text mode, the surfaces released, exit code 0.
[[noreturn]] void ShutDown();
// The whole program: InitModules, StartUp, MainLoop.
[[noreturn]] void RunProgram();
