// The headless host: the machine as fast as it runs, input from a script,
// dumps on request.
#pragma once

#include "../../platform/machine.h"

// Reads and checks the script at `path` and lays its machine lines over
// `config`; the host that plays it. A script that cannot be read or has a
// bad line ends the process here, with a message and status 2. The run
// ends with the program's own status, 3 when the script ran out, 2 when a
// dump failed, 4 when a check found another picture.
Host* OpenHeadless(const char* path, MachineConfig& config);
