// SPDX-License-Identifier: MIT
// The program's memory as a fresh process holds it: every module variable
// back at its start value. A host that runs the program again in the same
// process (a replay, an undo) clears it first, so that the second run is
// the first one over again; a host that puts the machine back to a
// snapshot saves and restores the same variables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "../platform/state_list.h"

void ClearProgramState();

// Every module variable as bytes: how many, read out, written back.
size_t ProgramStateBytes();
void SaveProgramState(uint8_t* into);
void RestoreProgramState(const uint8_t* from);
// In `saved` (as SaveProgramState wrote it), every address that lies in
// [from, to) moved by `by`: the program loaded elsewhere by another run.
void RelocateProgramState(uint8_t* saved, uintptr_t from, uintptr_t to, intptr_t by);

// What a host may ask of the program for undo, and never more: whether it is
// at rest in its main loop, and its picture then, without the arrow.
bool ProgramAtRest();
void ProgramPicture(uint8_t* picture);  // 64,000 bytes

// The registry: every module's list of its variables, which the functions
// above clear, save and restore; and the variables kept for the whole
// process instead, which they leave alone (a cache whose contents no run
// changes, the start values themselves). Between them they name every
// writable variable of the program's modules.
extern const std::span<const StateList* const> ProgramStateLists;
extern const std::span<const StateList* const> ProcessOnlyLists;
