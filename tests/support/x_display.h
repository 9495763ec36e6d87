// SPDX-License-Identifier: MIT
// A private X server for the tests that run the real program in a window:
// Xvfb on a display number it picks itself, a window manager where one is
// wanted, X clients (xdotool, xwininfo) run on it with a time limit.
// Everything started here ends with the object.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

class XDisplay {
public:
    // A screen of `width` x `height` at 24 bits; openbox on it when `manager`.
    explicit XDisplay(int width = 1024, int height = 768, bool manager = true);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // ":N"; "" when the server could not be started (Xvfb missing).
    const std::string& Display() const { return name_; }
    // Ends the server at once, as a crash of the X server would.
    void Kill();

    // `command` (words split at spaces, no quoting) on this display: true when
    // it ran and exited with 0; its standard output in `out`.
    bool Run(const std::string& command, std::string* out = nullptr) const;
    bool Xdotool(const std::string& args, std::string* out = nullptr) const { return Run("xdotool " + args, out); }

    // The window that process `pid` shows, waited for up to `seconds`; "".
    std::string WindowOf(pid_t pid, double seconds = 60) const;
    // The environment of the program run in a window here, its desktop data
    // (XDG_DATA_HOME) in `dataHome` rather than the user's own.
    std::vector<std::string> WindowEnv(const std::string& dataHome) const;

private:
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> manager_;
    std::unique_ptr<ScratchDir> ready_;  // where the manager notes that it has started
    std::string name_;
};

// Whether the programs the window tests need are on this machine.
bool HaveWindowTools();
