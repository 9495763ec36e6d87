// The window frontend: the frame scaled into an SDL window in real time, the
// host's mouse and keys fed to the machine's devices.
#pragma once

#include "../../platform/machine.h"

struct WindowOptions {
    int scale = 0;          // 0: the largest integer factor that fits
    bool aspect = false;    // stretch to 4:3, as a CRT showed mode 13h
    bool fullscreen = false;
};

// Sets the machine up and runs the program in a window. Never returns.
[[noreturn]] void RunWindow(const WindowOptions& options, const MachineConfig& config);
