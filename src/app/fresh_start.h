// The program's memory as a fresh process holds it: every module variable
// back at its start value. A host that runs the program again in the same
// process (a replay, an undo) clears it first, so that the second run is
// the first one over again.
#pragma once

void ClearProgramState();
