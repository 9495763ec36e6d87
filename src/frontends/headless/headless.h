// SPDX-License-Identifier: MIT
// The headless host: the machine as fast as it runs, input from a script,
// dumps on request.
#pragma once

#include "../../platform/run.h"
#include "../dump.h"

class TimelapseRecorder;

// Reads and checks the script at `path`, lays its machine lines over
// `config` and runs `program` on it; the run's exit status. A script that
// cannot be read or has a bad line ends the process here, with a message
// and status 2. The run ends with the program's own status, 3 when the
// script ran out, 2 when a dump failed, 4 when a check found another
// picture. With `gifs`, every retrace start's frame goes to them and they
// are finished at the end; a GIF that could not be written turns a status
// of 0 or 3 into 2. A signal that asks the run to end (SIGTERM, SIGINT,
// SIGHUP) ends it at the next retrace start, dumps and GIFs written, and
// then by that signal. Its PNG screenshots are sized as `png` says and carry
// the session up to the frame pictured. A file that calls itself a
// recording (the session header) and holds dump lines is refused, unless
// `allowDumps`: a recording received from someone else must not write the
// receiver's files.
int RunHeadless(const char* path, MachineConfig config, const Program& program, TimelapseRecorder* gifs = nullptr,
                const PngChoices& png = {}, bool allowDumps = false);
