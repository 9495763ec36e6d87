// SPDX-License-Identifier: MIT
// The window host: the frame scaled into an SDL window in real time, the
// host's mouse and keys fed to the machine, every session recorded.
#pragma once

#include <cstdint>
#include <string>

#include "../../platform/run.h"
#include "../dump.h"

class TimelapseRecorder;

struct WindowOptions {
    int scale = 0;        // 0: the largest integer factor that fits
    bool aspect = false;  // stretch to 4:3, as a CRT showed mode 13h
    bool fullscreen = false;
    bool mouseCapture = false;  // relative motion, captured by the first click
    int mouseSpeed = 100;       // captured motion times this / 100
    PngChoices png = {};        // how F12 pictures the frame (no session here)
    std::string saveDir = ".";  // where F12's pictures go (Ctrl+F12's clips: the recorder's own)
};

struct SessionOptions {
    std::string record;         // --record FILE: the recording goes there
    bool keep = true;           // keep the session among the recent ones (not with --no-record)
    std::string replay;         // --replay FILE: played in the window first
    bool continueLast = false;  // --continue: a session played unseen
    std::string continueWhich;  // --continue N (of ListSessions) or FILE; empty: the newest kept
    int speed = 1;              // the replay's speed, 1 to 64
    int runAhead = 3;           // retraces the picture runs ahead of the machine, 0 to 4
    std::string live;           // --live URL: the session sent live through the relay there
};

// Runs `program` in a window: the replay or continued session (whose
// machine lines then replace `config`'s) and the recording set up first;
// the run's exit status. Refuses what cannot be done with a message and
// status 2: an unreadable or bad replay, no kept session to continue, a
// --record file that cannot be written. A kept session that cannot be
// written only warns. `gifs`, when given, are fed what the window shows and
// make the Ctrl+F12 clips.
int RunWindow(const WindowOptions& window, const SessionOptions& session, MachineConfig config, const Program& program,
              TimelapseRecorder* gifs = nullptr);

// --sessions: the kept sessions, newest first, on standard output; status 0,
// or 2 when it cannot be written.
int ListSessions();
