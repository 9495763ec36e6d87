// SPDX-License-Identifier: MIT
// The program run by the machine as a coroutine. The program is written as
// a loop that waits for the retrace; here it runs on a stack of its own, and
// one call of MachineRun resumes it until machine time reaches the next
// retrace start (or the program ends) and returns to the caller. Between two
// calls nothing of the caller is on the program's stack, so the whole
// machine (that stack and its registers, the devices, the program's
// variables) is plain bytes: a snapshot is a copy of them, a restore a copy
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine.h"

// The program as the machine runs it: plain functions of the program's own
// layer, handed over by whoever powers the machine on (the platform never
// sees the program's modules).
struct Program {
    void (*run)() = nullptr;    // start-up and the main loop; it ends only through DosExit
    void (*clear)() = nullptr;  // every variable back to its start value
    // Every variable as bytes, for snapshots.
    size_t (*stateBytes)() = nullptr;
    void (*save)(uint8_t* into) = nullptr;
    void (*restore)(const uint8_t* from) = nullptr;
    // What a host may ask of the program for undo, and never more: whether
    // it is at rest in its main loop, and its picture then, without the arrow.
    bool (*atRest)() = nullptr;
    void (*picture)(uint8_t* picture) = nullptr;  // 64,000 bytes
    // The addresses in saved variables that lie in [from, to) moved by
    // `by`, for a snapshot taken by a run that had the program elsewhere.
    void (*relocate)(uint8_t* saved, uintptr_t from, uintptr_t to, intptr_t by) = nullptr;
    // The tool in hand (1-13), for a host to name it beside the picture;
    // read only, as the two above.
    uint16_t (*tool)() = nullptr;
};

// Where a MachineRun stopped.
enum class MachineStop : uint8_t {
    Retrace,   // machine time is at the start of retrace MachineRetraces(), before the program sees the bit
    TimePass,  // the program is about to let time pass (only while MachineStopAtTimePass is on)
    Ended,     // the program ended the process: MachineExitCode()
};

// Every device to its start state (MachineReset), the program's variables
// cleared, and the program ready to start at the first MachineRun. What the
// caller feeds the machine before that is the input at power-on.
void MachinePowerOn(const MachineConfig& config, const Program& program);
// Resumes the program until the next retrace start, a time pass asked for,
// or its end. Once it has ended, returns Ended at once.
MachineStop MachineRun();
// As MachineRun, but each retrace start on the way first calls
// `plain(context)` on the program's stack: where it has done that retrace's
// work itself (it takes no snapshot and runs no machine) and returns true,
// the program goes on at once. A script played unseen so spares a switch
// of stacks at each retrace, which in the browser costs more than the
// retrace itself.
MachineStop MachineRunThrough(bool (*plain)(void* context), void* context);
bool MachineEnded();
uint8_t MachineExitCode();
// While on, MachineRun also stops each time the program is about to let time
// pass (a script that has run out ends the run there).
void MachineStopAtTimePass(bool on);
// The program powered on last, for the probes.
const Program& MachineProgram();

struct MachineSnapshot {
    MachineSnapshot();
    ~MachineSnapshot();
    MachineSnapshot(const MachineSnapshot&) = delete;
    MachineSnapshot& operator=(const MachineSnapshot&) = delete;

    uint64_t retrace = 0;  // the retrace start it was taken at
    size_t Bytes() const;  // memory held

    struct Saved;
    std::unique_ptr<Saved> saved;
};

// False where a stack cannot be copied safely (a sanitizer keeps books on
// every stack): there a restore runs the program again from power-on.
bool SnapshotsAvailable();
// Between two MachineRun calls, after a Retrace stop: everything the
// machine's future depends on, into `into`.
void TakeSnapshot(MachineSnapshot& into);
// The machine back as `from` was taken; the next MachineRun goes on from there.
void RestoreSnapshot(const MachineSnapshot& from);

// A snapshot as bytes for another run of this same program (a file kept
// beside a session). The stack it holds has addresses in it, so it is taken
// back only by a run whose code, data and program stack lie where they lay
// in the run that wrote it (a build whose layout does not move): the bytes
// name those places. Empty when this run cannot write one.
std::string SnapshotFileBytes(const MachineSnapshot& snapshot);
// `bytes` back into `into`, once their layout, sizes and the place of every
// part are found to be this run's; false with why otherwise, and nothing of
// the machine touched. The caller checks that the bytes are whole.
bool SnapshotFromFileBytes(std::string_view bytes, MachineSnapshot& into, std::string& why);
// This build's identity, as hex digits (the linker's build id); empty where
// there is none, and then no snapshot goes to a file.
const std::string& MachineBuildId();
#if defined(__EMSCRIPTEN__)
// A build with no linker's note is named by its host: the page names its
// program by a digest of the code it loaded. Empty (the default) names none.
void SetMachineBuildId(std::string_view id);
#endif

// The state of every device, as bytes, for tests that compare two runs.
std::vector<uint8_t> DeviceState();
