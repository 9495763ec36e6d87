// Snapshots of the running machine, for a host that puts it back in time
// (undo, redo) faster than a run again from power-on can. The program runs
// on a stack of its own; a snapshot is everything its future depends on:
// the devices, the program's own variables (registered by whoever runs it:
// the platform never sees the program), the bytes of that stack in use and
// the registers. Resumed, the snapshot returns where it was taken, inside
// the host's RetraceBegins, as if nothing had happened since.
//
// Where the stack cannot be switched and copied safely (a sanitizer watches
// every stack, a browser has no such stacks), there are no snapshots: the
// run again from power-on serves alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine.h"

// The program's variables, as bytes: how many, and how they are read out
// and written back.
struct ProgramStateHooks {
    size_t bytes = 0;
    void (*save)(uint8_t* into) = nullptr;
    void (*restore)(const uint8_t* from) = nullptr;
};
void SetProgramStateHooks(const ProgramStateHooks& hooks);

// Runs `program` (power-on, then the program) until it returns: again from
// power-on after each MachineRestart, or from the snapshot a host asked to
// resume before it threw one. The program runs on a stack of its own when
// snapshots are possible, on the caller's stack otherwise.
void RunMachine(void (*program)());

// True while the program runs on its own stack, so that a snapshot can be
// taken and resumed.
bool SnapshotsAvailable();
// For tests and benchmarks: false turns snapshots off, so that the run
// again from power-on serves every restore.
void EnableSnapshots(bool enabled);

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

// Called by the host at a retrace start, with SnapshotsAvailable(): takes
// `into` and returns false; returns true when, later, the snapshot was
// resumed. Nothing on the program's stack may own memory elsewhere at this
// point (a std::string in a caller's frame): copied back with the stack, it
// would point at memory freed since.
bool CaptureMachine(MachineSnapshot& into);

// The host that is about to throw MachineRestart asks for `snapshot` to be
// resumed instead of a power-on. It must stay alive until then.
void ResumeFrom(const MachineSnapshot* snapshot);
uint64_t SnapshotResumes();  // how many were, since the process started

// The state of every device, as bytes, for tests that compare two runs.
std::vector<uint8_t> DeviceState();
