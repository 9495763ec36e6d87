// SPDX-License-Identifier: MIT
#include "program.h"

#include "fresh_start.h"
#include "lifecycle.h"
#include "tools.h"

namespace {

void Run() { RunProgram(); }
uint16_t ToolInHand() { return ToolSettings.CurrentTool; }

// Fixed when the program is built: nothing here to save or clear.
constexpr Program TheProgram{
    Run,           ClearProgramState, ProgramStateBytes,    SaveProgramState, RestoreProgramState,
    ProgramAtRest, ProgramPicture,    RelocateProgramState, ToolInHand};

}  // namespace

const Program& M13Program() { return TheProgram; }
