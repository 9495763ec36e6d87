// SPDX-License-Identifier: MIT
// A private X server for the tests that run the real program in a window:
// Xvfb on a display number it picks itself, a window manager where one is
// wanted, X clients (xdotool, xwininfo) run on it with a time limit, and
// screenshots read from it with the X library. A test that makes one fails,
// naming the program, when a program it needs is not installed or the
// server does not start. Everything started here ends with the object.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/process.h"

class XDisplay {
public:
    // A screen of `width` x `height` at 24 bits; openbox on it when `manager`.
    explicit XDisplay(int width = 1024, int height = 768, bool manager = true);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // ":N"; "" when the server could not be started.
    const std::string& Display() const { return name_; }
    // Why it is not ok: the programs missing, or what the server did.
    const std::string& Error() const { return error_; }
    // Ends the server at once, as a crash of the X server would.
    void Kill();

    // `command` (words split at spaces, no quoting) on this display: true when
    // it ran and exited with 0; its standard output in `out`.
    bool Run(const std::string& command, std::string* out = nullptr) const;
    bool Xdotool(const std::string& args, std::string* out = nullptr) const { return Run("xdotool " + args, out); }

    // The whole screen as it shows now, as RGBA, kept in `file` as a PNG
    // too when one is named; not ok, with the reason, when it cannot be read.
    Png ScreenShot(const std::string& file = "") const;

    // The window that process `pid` shows, waited for up to `seconds`; "".
    std::string WindowOf(pid_t pid, double seconds = 60) const;
    // The environment of the program run in a window here, its desktop data
    // (XDG_DATA_HOME) in `dataHome` and its pictures folder in
    // `dataHome`/pictures rather than the user's own.
    std::vector<std::string> WindowEnv(const std::string& dataHome) const;

private:
    std::unique_ptr<Process> server_;
    std::unique_ptr<Process> manager_;
    std::unique_ptr<ScratchDir> ready_;  // where the manager notes that it has started
    std::string name_;
    std::string error_;
};

// The programs the window tests run that are not on PATH, each with the
// package that has it, as a sentence; "" when every one is there.
std::string MissingWindowTools();
