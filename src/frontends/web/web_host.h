// The browser host: the one machine clock paced by the page's time, the
// frame in the page's canvas at each retrace start, the page's mouse,
// fingers and keys applied at retrace starts (and recorded in memory as a
// script the page offers for download), and a replay given by the page
// played in first. Every wait the program makes comes down to a retrace
// start, where this host yields to the browser (the build's ASYNCIFY).
#pragma once

#include "../../platform/machine.h"
#include "../session/undo_timeline.h"  // ProgramProbe

// Sets the host up from what the page gives it: the clock (the page's time
// of day, or one it was asked for), and the replay it fetched, whose machine
// lines then replace `config`'s. Null when the page was given something it
// cannot run (a bad clock, a damaged replay): the page then says why, and
// the program is not started.
// `probe` lets the host judge which inputs changed the picture, for undo.
Host* OpenWebHost(MachineConfig& config, const ProgramProbe& probe);
