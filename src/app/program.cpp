// SPDX-License-Identifier: MIT
#include "program.h"

#include "fresh_start.h"
#include "lifecycle.h"

namespace {

void Run() { RunProgram(); }

// Fixed when the program is built: nothing here to save or clear.
constexpr Program TheProgram{
    Run,           ClearProgramState, ProgramStateBytes,   SaveProgramState, RestoreProgramState,
    ProgramAtRest, ProgramPicture,    RelocateProgramState};

}  // namespace

const Program& M13Program() { return TheProgram; }
