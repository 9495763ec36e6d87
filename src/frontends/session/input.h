// SPDX-License-Identifier: MIT
// Input lines as the machine takes them and as a script writes them: the
// one place where a host's input meets the devices.
#pragma once

#include <string>

#include "script.h"

// A move, press, release or key line into the devices. False when a key
// found the BIOS buffer full and was dropped, as the PC drops it.
bool ApplyInput(const ScriptCommand& cmd);
bool IsInput(CommandKind kind);
// The line that says `cmd` (an input or a check), without its line end.
std::string FormatLine(const ScriptCommand& cmd);
// The same at the end of `line`, which keeps its room from one to the next.
void AppendLine(std::string& line, const ScriptCommand& cmd);
