#include "snapshot.h"

#include "devices.h"

#if !M13_ADDRESS_SANITIZER && !defined(__EMSCRIPTEN__)
#define M13_SWITCHABLE_STACK 1
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#endif

#if M13_SWITCHABLE_STACK
struct MachineSnapshot::Saved {
    ucontext_t context;  // never moves: glibc's points into itself
    std::vector<uint8_t> devices;
    std::vector<uint8_t> program;
    std::vector<uint8_t> stack;  // from stackFrom to the stack's top
    uint8_t* stackFrom = nullptr;
};
#else
struct MachineSnapshot::Saved {};
#endif

namespace {

ProgramStateHooks programHooks;
bool enabled = true;
uint64_t resumes = 0;

void CopyDevices(StateCopy& copy) {
    CopyClockState(copy);
    CopyVgaState(copy);
    CopyBiosState(copy);
    CopyMouseState(copy);
    CopyDosState(copy);
}

#if M13_SWITCHABLE_STACK

// Room for the program and for the host's libraries that run on its stack
// (a window system, a GL driver); only the pages touched are ever mapped.
constexpr size_t StackBytes = size_t{8} << 20;
constexpr size_t GuardBytes = 64 << 10;  // an overflow faults instead of writing elsewhere

uint8_t* stackBase = nullptr;  // the lowest usable byte; the top is stackBase + StackBytes
bool onOwnStack = false;
ucontext_t hostContext;  // RunMachine's, where a resume is prepared
ucontext_t programContext;
void (*runProgram)() = nullptr;
const MachineSnapshot* resumeAsked = nullptr;  // by the host, before its MachineRestart
const MachineSnapshot* resuming = nullptr;     // handed to RunMachine
// Set just before a snapshot is resumed, so that CaptureMachine, returning
// the second time, knows.
volatile bool justResumed = false;

void ProgramEntry() {
    for (;;) {
        bool restart = false;
        try {
            runProgram();
        } catch (const MachineRestart&) {
            restart = true;
        }
        if (!restart) {
            return;  // to RunMachine, through uc_link
        }
        if (resumeAsked != nullptr) {
            // The stack is copied back from the host's side: this one is
            // about to be overwritten. The exception is over by now; none
            // may cross a switch of stacks.
            resuming = resumeAsked;
            resumeAsked = nullptr;
            ucontext_t abandoned;
            swapcontext(&abandoned, &hostContext);
        }
    }
}

// The stack in use, from just below this call's frame (deeper than the
// caller's) to the top.
__attribute__((noinline)) void SaveStack(MachineSnapshot::Saved& saved) {
    uint8_t* here = static_cast<uint8_t*>(__builtin_frame_address(0));
    uint8_t* from = here - 256;
    uint8_t* top = stackBase + StackBytes;
    if (from < stackBase || from >= top) {
        std::fprintf(stderr, "m13paint: a snapshot was taken off the program's stack\n");
        std::abort();
    }
    saved.stackFrom = from;
    saved.stack.assign(from, top);
}

#endif

}  // namespace

void SetProgramStateHooks(const ProgramStateHooks& hooks) { programHooks = hooks; }

MachineSnapshot::MachineSnapshot() : saved(std::make_unique<Saved>()) {}
MachineSnapshot::~MachineSnapshot() = default;

size_t MachineSnapshot::Bytes() const {
#if M13_SWITCHABLE_STACK
    return sizeof(Saved) + saved->devices.capacity() + saved->program.capacity() + saved->stack.capacity();
#else
    return 0;
#endif
}

void EnableSnapshots(bool on) { enabled = on; }

uint64_t SnapshotResumes() { return resumes; }

std::vector<uint8_t> DeviceState() {
    std::vector<uint8_t> bytes;
    StateCopy copy(bytes);
    CopyDevices(copy);
    return bytes;
}

#if M13_SWITCHABLE_STACK

void RunMachine(void (*program)()) {
    if (stackBase == nullptr) {
        void* mapped = mmap(nullptr, StackBytes + GuardBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) {
            std::perror("m13paint: cannot map the program's stack");
            std::exit(2);
        }
        mprotect(mapped, GuardBytes, PROT_NONE);  // stacks grow down, onto the guard
        stackBase = static_cast<uint8_t*>(mapped) + GuardBytes;
    }
    runProgram = program;
    getcontext(&programContext);
    programContext.uc_stack.ss_sp = stackBase;
    programContext.uc_stack.ss_size = StackBytes;
    programContext.uc_link = &hostContext;
    makecontext(&programContext, ProgramEntry, 0);
    onOwnStack = true;
    const ucontext_t* next = &programContext;
    for (;;) {
        swapcontext(&hostContext, next);
        if (resuming == nullptr) {
            break;  // the program returned
        }
        // On the host's stack, with the program's free to be written: every
        // byte its future depends on back as it was.
        const MachineSnapshot::Saved& saved = *resuming->saved;
        std::memcpy(saved.stackFrom, saved.stack.data(), saved.stack.size());
        StateCopy devices(saved.devices);
        CopyDevices(devices);
        if (programHooks.restore) {
            programHooks.restore(saved.program.data());
        }
        ++resumes;
        justResumed = true;
        next = &saved.context;
        resuming = nullptr;
    }
    onOwnStack = false;
}

bool SnapshotsAvailable() { return enabled && onOwnStack; }

bool CaptureMachine(MachineSnapshot& into) {
    MachineSnapshot::Saved& saved = *into.saved;
    justResumed = false;
    getcontext(&saved.context);
    if (justResumed) {
        justResumed = false;
        return true;
    }
    SaveStack(saved);
    saved.devices.clear();
    StateCopy devices(saved.devices);
    CopyDevices(devices);
    saved.devices.shrink_to_fit();  // kept for long: no room to grow
    saved.program.resize(programHooks.bytes);
    if (programHooks.save) {
        programHooks.save(saved.program.data());
    }
    into.retrace = MachineRetraces();
    return false;
}

void ResumeFrom(const MachineSnapshot* snapshot) { resumeAsked = snapshot; }

#else

void RunMachine(void (*program)()) {
    for (;;) {
        try {
            program();
            return;
        } catch (const MachineRestart&) {
            // Again from power-on, fed what the host kept.
        }
    }
}

bool SnapshotsAvailable() { return false; }
bool CaptureMachine(MachineSnapshot&) { return false; }
void ResumeFrom(const MachineSnapshot*) {}

#endif
