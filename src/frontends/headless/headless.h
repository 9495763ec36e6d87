// The headless machine: input from a script, virtual time, dumps on request.
#pragma once

#include "../../platform/machine.h"

// Reads the script, sets the machine up (the script's machine lines over
// `config`) and runs the program to its end. Never returns: the exit status
// is the program's own, 3 when the script ran out, 2 for a bad script.
[[noreturn]] void RunHeadless(const char* scriptPath, MachineConfig config);
