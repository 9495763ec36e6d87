#include "run.h"

#include <cstdio>
#include <cstdlib>

#include "devices.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/fiber.h>
#else
#include <sys/mman.h>
#include <ucontext.h>
#endif

#if M13_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

Program program;
bool ended = false;
uint8_t exitCode = 0;
bool stopAtTimePass = false;
MachineStop stop = MachineStop::Retrace;

void CopyDevices(StateCopy& copy) {
    CopyClockState(copy);
    CopyVgaState(copy);
    CopyBiosState(copy);
    CopyMouseState(copy);
    CopyDosState(copy);
}

// Room for the program (the browser's stack holds only what the program
// takes the address of; its calls live in the unwound data beside it).
#if defined(__EMSCRIPTEN__)
constexpr size_t StackBytes = size_t{256} << 10;
constexpr size_t UnwoundBytes = size_t{64} << 10;
#else
constexpr size_t StackBytes = size_t{1} << 20;
constexpr size_t GuardBytes = 64 << 10;  // an overflow faults instead of writing elsewhere
#endif

uint8_t* stackBase = nullptr;  // the lowest usable byte; the top is stackBase + StackBytes

#if defined(__EMSCRIPTEN__)

emscripten_fiber_t hostFiber;
emscripten_fiber_t programFiber;
uint8_t* unwound = nullptr;  // the program's calls, while it is suspended
uint8_t hostUnwound[UnwoundBytes];

void AllocateStack() {
    stackBase = static_cast<uint8_t*>(std::malloc(StackBytes));
    unwound = static_cast<uint8_t*>(std::malloc(UnwoundBytes));
    if (stackBase == nullptr || unwound == nullptr) {
        std::abort();
    }
    emscripten_fiber_init_from_current_context(&hostFiber, hostUnwound, sizeof hostUnwound);
}

void ProgramEntry(void*);

void PrepareProgram() {
    emscripten_fiber_init(&programFiber, ProgramEntry, nullptr, stackBase, StackBytes, unwound, UnwoundBytes);
}

void SwitchToProgram() { emscripten_fiber_swap(&hostFiber, &programFiber); }
void SwitchToHost() { emscripten_fiber_swap(&programFiber, &hostFiber); }

void ProgramEntry(void*) {
    program.run();
    std::abort();  // the program ends only through DosExit
}

#else

ucontext_t hostContext;
ucontext_t programContext;  // never moves: glibc's points into itself
// Where the program's stack was left, from just below the switch's frame:
// what a snapshot copies, up to the top.
uint8_t* suspendedAt = nullptr;

#if M13_ADDRESS_SANITIZER
// The sanitizer is told of every switch, so that it knows which stack runs.
const void* hostStackBottom = nullptr;
size_t hostStackSize = 0;
#endif

void AllocateStack() {
    void* mapped = mmap(nullptr, StackBytes + GuardBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("m13paint: cannot map the program's stack");
        std::exit(2);
    }
    mprotect(mapped, GuardBytes, PROT_NONE);  // stacks grow down, onto the guard
    stackBase = static_cast<uint8_t*>(mapped) + GuardBytes;
}

void ProgramEntry() {
#if M13_ADDRESS_SANITIZER
    __sanitizer_finish_switch_fiber(nullptr, &hostStackBottom, &hostStackSize);
#endif
    program.run();
    std::abort();  // the program ends only through DosExit
}

void PrepareProgram() {
#if M13_ADDRESS_SANITIZER
    // Frames of a run abandoned at its end leave their marks behind.
    __asan_unpoison_memory_region(stackBase, StackBytes);
#endif
    getcontext(&programContext);
    programContext.uc_stack.ss_sp = stackBase;
    programContext.uc_stack.ss_size = StackBytes;
    programContext.uc_link = nullptr;
    makecontext(&programContext, ProgramEntry, 0);
}

void SwitchToProgram() {
#if M13_ADDRESS_SANITIZER
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, stackBase, StackBytes);
#endif
    swapcontext(&hostContext, &programContext);
#if M13_ADDRESS_SANITIZER
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

__attribute__((noinline)) void SwitchToHost() {
    // Well below this frame: the switch itself keeps its registers in
    // programContext, not on the stack.
    suspendedAt = static_cast<uint8_t*>(__builtin_frame_address(0)) - 1024;
#if M13_ADDRESS_SANITIZER
    void* fake = nullptr;
    // The last switch of a run that has ended is never come back to.
    __sanitizer_start_switch_fiber(ended ? nullptr : &fake, hostStackBottom, hostStackSize);
#endif
    swapcontext(&programContext, &hostContext);
#if M13_ADDRESS_SANITIZER
    __sanitizer_finish_switch_fiber(fake, &hostStackBottom, &hostStackSize);
#endif
}

#endif

// The machine's moments, met on the program's stack: each one hands the
// caller of MachineRun its turn.
class RunHost final : public Host {
public:
    void RetraceBegins(uint64_t) override {
        stop = MachineStop::Retrace;
        SwitchToHost();
    }
    void TimePasses(TimePass) override {
        if (stopAtTimePass) {
            stop = MachineStop::TimePass;
            SwitchToHost();
        }
    }
    [[noreturn]] void Exit(uint8_t code) override {
        ended = true;
        exitCode = code;
        stop = MachineStop::Ended;
        for (;;) {
            SwitchToHost();  // never resumed but by a restore, which returns elsewhere
        }
    }
};

RunHost runHost;

}  // namespace

void MachinePowerOn(const MachineConfig& config, const Program& entry) {
    if (stackBase == nullptr) {
        AllocateStack();
    }
    program = entry;
    ended = false;
    exitCode = 0;
    stopAtTimePass = false;
    MachineReset(config, &runHost);
    if (program.clear) {
        program.clear();
    }
    PrepareProgram();
}

MachineStop MachineRun() {
    if (ended) {
        return MachineStop::Ended;
    }
    SwitchToProgram();
    return stop;
}

bool MachineEnded() { return ended; }
uint8_t MachineExitCode() { return exitCode; }
void MachineStopAtTimePass(bool on) { stopAtTimePass = on; }
const Program& MachineProgram() { return program; }

std::vector<uint8_t> DeviceState() {
    std::vector<uint8_t> bytes;
    StateCopy copy(bytes);
    CopyDevices(copy);
    return bytes;
}

// ---- Snapshots ------------------------------------------------------------

struct MachineSnapshot::Saved {
    std::vector<uint8_t> devices;
    std::vector<uint8_t> variables;
    std::vector<uint8_t> stack;  // from `from` to the stack's top
    uint8_t* from = nullptr;
    bool ended = false;
    uint8_t exitCode = 0;
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_t fiber;
    std::vector<uint8_t> unwound;
#else
    ucontext_t context;
#endif
};

MachineSnapshot::MachineSnapshot() : saved(std::make_unique<Saved>()) {}
MachineSnapshot::~MachineSnapshot() = default;

size_t MachineSnapshot::Bytes() const {
    size_t bytes = sizeof(Saved) + saved->devices.capacity() + saved->variables.capacity() + saved->stack.capacity();
#if defined(__EMSCRIPTEN__)
    bytes += saved->unwound.capacity();
#endif
    return bytes;
}

#if M13_ADDRESS_SANITIZER
bool SnapshotsAvailable() { return false; }
#else
bool SnapshotsAvailable() { return true; }
#endif

void TakeSnapshot(MachineSnapshot& into) {
    MachineSnapshot::Saved& saved = *into.saved;
#if defined(__EMSCRIPTEN__)
    saved.fiber = programFiber;
    saved.from = static_cast<uint8_t*>(programFiber.stack_ptr);
    const uint8_t* unwoundEnd = static_cast<const uint8_t*>(programFiber.asyncify_data.stack_ptr);
    saved.unwound.assign(unwound, unwoundEnd);
    saved.unwound.shrink_to_fit();
#else
    saved.context = programContext;
    saved.from = suspendedAt < stackBase ? stackBase : suspendedAt;
#endif
    saved.stack.assign(saved.from, stackBase + StackBytes);
    saved.stack.shrink_to_fit();
    saved.devices.clear();
    StateCopy devices(saved.devices);
    CopyDevices(devices);
    saved.devices.shrink_to_fit();  // kept for long: no room to grow
    saved.variables.resize(program.stateBytes ? program.stateBytes() : 0);
    if (program.save) {
        program.save(saved.variables.data());
    }
    saved.ended = ended;
    saved.exitCode = exitCode;
    into.retrace = MachineRetraces();
}

void RestoreSnapshot(const MachineSnapshot& from) {
    const MachineSnapshot::Saved& saved = *from.saved;
    std::memcpy(saved.from, saved.stack.data(), saved.stack.size());
#if defined(__EMSCRIPTEN__)
    programFiber = saved.fiber;
    std::memcpy(unwound, saved.unwound.data(), saved.unwound.size());
#else
    programContext = saved.context;
#endif
    StateCopy devices(saved.devices);
    CopyDevices(devices);
    if (program.restore) {
        program.restore(saved.variables.data());
    }
    ended = saved.ended;
    exitCode = saved.exitCode;
}
