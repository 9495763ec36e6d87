// SPDX-License-Identifier: MIT
#include "run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/em_js.h>
#include <emscripten/fiber.h>
#else
#include <link.h>
#include <sys/mman.h>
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
// Asked at each retrace start during MachineRunThrough.
bool (*plainRetrace)(void*) = nullptr;
void* plainContext = nullptr;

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
// Static, where the build alone lays them out: a snapshot kept by the page
// fits the next visit's run of the same build, whatever that run allocated
// before powering on (the kept drawing's text, a few megabytes).
alignas(16) uint8_t programStackRoom[StackBytes];
alignas(16) uint8_t programUnwoundRoom[UnwoundBytes];

void AllocateStack() {
    stackBase = programStackRoom;
    unwound = programUnwoundRoom;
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

// The switch between the caller's stack and the program's saves the
// registers a call must keep on the stack it leaves, and the stack pointer
// where `from` says; then loads the other stack pointer and pops them
// there. A suspended program is then its stack's bytes and one pointer.
extern "C" void m13_switch_stack(void** from, void* to);
#if defined(__x86_64__)
asm(R"(
    .text
    .globl m13_switch_stack
    .type m13_switch_stack, @function
m13_switch_stack:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size m13_switch_stack, .-m13_switch_stack
    .section .note.GNU-stack,"",@progbits
)");
constexpr size_t SavedWords = 6;  // below the return address
#elif defined(__aarch64__)
asm(R"(
    .text
    .globl m13_switch_stack
    .type m13_switch_stack, %function
m13_switch_stack:
    sub sp, sp, #160
    stp x19, x20, [sp, #0]
    stp x21, x22, [sp, #16]
    stp x23, x24, [sp, #32]
    stp x25, x26, [sp, #48]
    stp x27, x28, [sp, #64]
    stp x29, x30, [sp, #80]
    stp d8, d9, [sp, #96]
    stp d10, d11, [sp, #112]
    stp d12, d13, [sp, #128]
    stp d14, d15, [sp, #144]
    mov x2, sp
    str x2, [x0]
    mov sp, x1
    ldp x19, x20, [sp, #0]
    ldp x21, x22, [sp, #16]
    ldp x23, x24, [sp, #32]
    ldp x25, x26, [sp, #48]
    ldp x27, x28, [sp, #64]
    ldp x29, x30, [sp, #80]
    ldp d8, d9, [sp, #96]
    ldp d10, d11, [sp, #112]
    ldp d12, d13, [sp, #128]
    ldp d14, d15, [sp, #144]
    add sp, sp, #160
    ret
    .size m13_switch_stack, .-m13_switch_stack
    .section .note.GNU-stack,"",@progbits
)");
#else
#error "the program's stack switch is written for x86-64 and AArch64"
#endif

void* hostStack = nullptr;     // the caller's stack pointer while the program runs
void* programStack = nullptr;  // the program's while it is suspended

#if M13_ADDRESS_SANITIZER
// The sanitizer is told of every switch, so that it knows which stack runs.
const void* hostStackBottom = nullptr;
size_t hostStackSize = 0;
#endif

// Where the program's stack is mapped when that place is free: the same in
// every run, so that a snapshot kept in a file (which holds addresses on
// that stack) can be taken back by the next run. On x86-64 above 2^44,
// clear of the address sanitizer's shadow and its gap, which take the
// space below (a stack mapped elsewhere there would make every snapshot
// of a sanitized run not fit); elsewhere below 2^39, which every 64-bit
// Linux can map.
#if defined(__x86_64__)
constexpr uintptr_t StackPlace = uintptr_t{0x5D13} << 32;
#else
constexpr uintptr_t StackPlace = uintptr_t{0x5D13} << 24;
#endif

void AllocateStack() {
    constexpr int Flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK;
    void* mapped = MAP_FAILED;
#if defined(MAP_FIXED_NOREPLACE) && UINTPTR_MAX > 0xFFFFFFFFu
    mapped = mmap(reinterpret_cast<void*>(StackPlace), StackBytes + GuardBytes, PROT_READ | PROT_WRITE,
                  Flags | MAP_FIXED_NOREPLACE, -1, 0);
#endif
    if (mapped == MAP_FAILED) {
        mapped = mmap(nullptr, StackBytes + GuardBytes, PROT_READ | PROT_WRITE, Flags, -1, 0);
    }
    if (mapped == MAP_FAILED) {
        std::perror("m13paint: cannot map the program's stack");
        std::exit(2);
    }
    mprotect(mapped, GuardBytes, PROT_NONE);  // stacks grow down, onto the guard
    stackBase = static_cast<uint8_t*>(mapped) + GuardBytes;
}

// Where the first switch to the program returns to: its entry, on its own
// stack, aligned as a call leaves it.
[[noreturn]] void ProgramEntry() {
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
    // The top, aligned: a return address that is never used, the entry the
    // switch returns to, and the registers it pops (zero).
    auto top = reinterpret_cast<uintptr_t>(stackBase + StackBytes) & ~uintptr_t{15};
    auto* words = reinterpret_cast<uintptr_t*>(top);
#if defined(__x86_64__)
    words[-1] = 0;
    words[-2] = reinterpret_cast<uintptr_t>(&ProgramEntry);
    for (size_t i = 3; i < 3 + SavedWords; ++i) {
        words[-static_cast<ptrdiff_t>(i)] = 0;
    }
    programStack = &words[-static_cast<ptrdiff_t>(2 + SavedWords)];
#else
    uintptr_t* frame = words - 20;  // the 160 bytes the switch pops
    for (size_t i = 0; i < 20; ++i) {
        frame[i] = 0;
    }
    frame[11] = reinterpret_cast<uintptr_t>(&ProgramEntry);  // x30, where its ret goes
    programStack = frame;
#endif
}

void SwitchToProgram() {
#if M13_ADDRESS_SANITIZER
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, stackBase, StackBytes);
#endif
    m13_switch_stack(&hostStack, programStack);
#if M13_ADDRESS_SANITIZER
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

void SwitchToHost() {
#if M13_ADDRESS_SANITIZER
    void* fake = nullptr;
    // The last switch of a run that has ended is never come back to.
    __sanitizer_start_switch_fiber(ended ? nullptr : &fake, hostStackBottom, hostStackSize);
#endif
    m13_switch_stack(&programStack, hostStack);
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
        if (plainRetrace != nullptr && plainRetrace(plainContext)) {
            return;
        }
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

void HostRetraceBegins(uint64_t retrace) {
    if (MachineHost == &runHost) {
        runHost.RetraceBegins(retrace);
    } else {
        MachineHost->RetraceBegins(retrace);
    }
}

void HostTimePasses(TimePass pass) {
    if (MachineHost == &runHost) {
        runHost.TimePasses(pass);
    } else {
        MachineHost->TimePasses(pass);
    }
}

void HostExit(uint8_t code) {
    if (MachineHost == &runHost) {
        runHost.Exit(code);
    }
    MachineHost->Exit(code);
    std::abort();  // the call is virtual, so the compiler cannot see that it never returns
}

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

MachineStop MachineRunThrough(bool (*plain)(void*), void* context) {
    plainRetrace = plain;
    plainContext = context;
    const MachineStop stopped = MachineRun();
    plainRetrace = nullptr;
    plainContext = nullptr;
    return stopped;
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
// The sanitizer keeps books on the stack beside it (which bytes lie between
// two frames' variables); they are not copied with the bytes. Before a copy
// the stack is declared whole, so that neither the copy nor the frames it
// brings back trip over marks another run left: those frames are watched a
// little less closely, and nothing is reported falsely. Variables kept off
// the stack (a run that detects use after return) would not be copied at all.
bool SnapshotsAvailable() { return __asan_get_current_fake_stack() == nullptr; }
namespace {
void StackUnwatched(const uint8_t* from) {
    __asan_unpoison_memory_region(from, static_cast<size_t>(stackBase + StackBytes - from));
}
}  // namespace
#else
bool SnapshotsAvailable() { return true; }
namespace {
void StackUnwatched(const uint8_t*) {}
}  // namespace
#endif

void TakeSnapshot(MachineSnapshot& into) {
    MachineSnapshot::Saved& saved = *into.saved;
#if defined(__EMSCRIPTEN__)
    saved.fiber = programFiber;
    saved.from = static_cast<uint8_t*>(programFiber.stack_ptr);
    const uint8_t* unwoundEnd = static_cast<const uint8_t*>(programFiber.asyncify_data.stack_ptr);
    saved.unwound.assign(static_cast<const uint8_t*>(unwound), unwoundEnd);
    saved.unwound.shrink_to_fit();
#else
    saved.from = static_cast<uint8_t*>(programStack);
#endif
    StackUnwatched(saved.from);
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
    StackUnwatched(stackBase);
    std::memcpy(saved.from, saved.stack.data(), saved.stack.size());
#if defined(__EMSCRIPTEN__)
    programFiber = saved.fiber;
    std::memcpy(unwound, saved.unwound.data(), saved.unwound.size());
#else
    programStack = saved.from;
#endif
    StateCopy devices(saved.devices);
    CopyDevices(devices);
    if (program.restore) {
        program.restore(saved.variables.data());
    }
    ended = saved.ended;
    exitCode = saved.exitCode;
}

// ---- Snapshots in files ----------------------------------------------------

namespace {

constexpr char SnapshotMagic[8] = {'m', '1', '3', 's', 'n', 'a', 'p', '1'};

// The program as loaded: its build id and where its code and data lie.
struct Image {
    std::string id;
    uintptr_t start = 0, end = 0;
};
const Image& ThisImage();

// What a snapshot's addresses depend on: where the program was loaded (its
// code and data move together), the program's stack (and in the browser the
// buffer of its unwound calls).
struct Layout {
    uint64_t image = 0;
    uint64_t imageBytes = 0;
    uint64_t stack = 0;
    uint64_t unwound = 0;
};

Layout ThisLayout() {
    Layout layout;
    layout.image = ThisImage().start;
    layout.imageBytes = ThisImage().end - ThisImage().start;
    layout.stack = reinterpret_cast<uintptr_t>(stackBase);
#if defined(__EMSCRIPTEN__)
    layout.unwound = reinterpret_cast<uintptr_t>(unwound);
#endif
    return layout;
}

#if !defined(__EMSCRIPTEN__)
// The words of a stack taken at `from` that point into the program as
// another run had it loaded at [start, end), moved to where this run has it.
// A stack holds its addresses aligned; a word of some other value that
// happened to lie in those few megabytes would be moved too, which no value
// the program keeps does (its counts and coordinates are small).
void RelocateStack(std::vector<uint8_t>& stack, const uint8_t* from, uintptr_t start, uintptr_t end, intptr_t by) {
    const size_t first =
        (sizeof(uintptr_t) - reinterpret_cast<uintptr_t>(from) % sizeof(uintptr_t)) % sizeof(uintptr_t);
    for (size_t at = first; at + sizeof(uintptr_t) <= stack.size(); at += sizeof(uintptr_t)) {
        uintptr_t word = 0;
        std::memcpy(&word, stack.data() + at, sizeof word);
        if (word >= start && word < end) {
            word += static_cast<uintptr_t>(by);
            std::memcpy(stack.data() + at, &word, sizeof word);
        }
    }
}
#endif

struct SnapshotHead {
    char magic[8];
    Layout layout;
    uint64_t retrace;
    uint64_t stack;  // bytes, from the saved stack pointer to the top
    uint64_t devices;
    uint64_t variables;
    uint64_t unwound;
    uint64_t fiber;
    uint8_t ended;
    uint8_t exitCode;
    uint8_t pad[6];
};

// The devices' state is a few hundred kilobytes: the frame, the text page,
// the heap's blocks.
constexpr uint64_t MaxDeviceBytes = uint64_t{4} << 20;

#if defined(__EMSCRIPTEN__)
// The runtime numbers the call a fiber is rewound into (its entry, through
// which the program first ran) as calls are first made in that instance of
// the page, so another visit numbers it otherwise: a file names it instead.
constexpr size_t RewindNameBytes = 16;
constexpr uint64_t FiberBytes = sizeof(emscripten_fiber_t) + RewindNameBytes;
constexpr uint64_t UnwoundLimit = UnwoundBytes;
// The browser's stack holds only what the program takes the address of,
// which may be nothing at a retrace start; a native one holds at least
// the registers of the switch.
constexpr uint64_t MinStackBytes = 0;
#else
constexpr uint64_t FiberBytes = 0;
constexpr uint64_t UnwoundLimit = 0;
constexpr uint64_t MinStackBytes = 8;
#endif

void Append(std::string& out, const void* data, size_t count) { out.append(static_cast<const char*>(data), count); }

#if defined(__EMSCRIPTEN__)
// The bodies are JavaScript, which the C++ formatter would mangle.
// clang-format off
EM_JS(void, rewind_name_of, (int id, char* out, int size), {
    stringToUTF8(Asyncify.callStackIdToName[id] || "", out, size);
});
// This instance's number for the call named so; -1 unless this build has it.
EM_JS(int, rewind_id_of, (const char* name), {
    var call = UTF8ToString(name);
    return call && typeof Module["asm"][call] === "function" ? Asyncify.getCallStackId(call) : -1;
});
// clang-format on
#endif

}  // namespace

std::string SnapshotFileBytes(const MachineSnapshot& snapshot) {
    const MachineSnapshot::Saved& saved = *snapshot.saved;
    if (MachineBuildId().empty() || stackBase == nullptr || saved.from == nullptr) {
        return "";
    }
    SnapshotHead head{};
    std::memcpy(head.magic, SnapshotMagic, sizeof head.magic);
    head.layout = ThisLayout();
    head.retrace = snapshot.retrace;
    head.stack = saved.stack.size();
    head.devices = saved.devices.size();
    head.variables = saved.variables.size();
    head.fiber = FiberBytes;
#if defined(__EMSCRIPTEN__)
    head.unwound = saved.unwound.size();
#endif
    head.ended = saved.ended ? 1 : 0;
    head.exitCode = saved.exitCode;
    std::string out;
    out.reserve(sizeof head + head.stack + head.devices + head.variables + head.unwound + head.fiber);
    Append(out, &head, sizeof head);
    Append(out, saved.stack.data(), saved.stack.size());
    Append(out, saved.devices.data(), saved.devices.size());
    Append(out, saved.variables.data(), saved.variables.size());
#if defined(__EMSCRIPTEN__)
    Append(out, saved.unwound.data(), saved.unwound.size());
    Append(out, &saved.fiber, sizeof saved.fiber);
    char rewind[RewindNameBytes] = {};
    rewind_name_of(saved.fiber.asyncify_data.rewind_id, rewind, sizeof rewind);
    Append(out, rewind, sizeof rewind);
#endif
    return out;
}

bool SnapshotFromFileBytes(std::string_view bytes, MachineSnapshot& into, std::string& why) {
    SnapshotHead head{};
    if (bytes.size() < sizeof head) {
        why = "too short";
        return false;
    }
    std::memcpy(&head, bytes.data(), sizeof head);
    const uint64_t variables = program.stateBytes ? program.stateBytes() : 0;
    if (std::memcmp(head.magic, SnapshotMagic, sizeof head.magic) != 0) {
        why = "not a snapshot of this machine";
        return false;
    }
    const Layout here = ThisLayout();
#if defined(__EMSCRIPTEN__)
    const bool moved = head.layout.image != here.image;
#else
    const bool moved = false;
#endif
    if (stackBase == nullptr || moved || head.layout.imageBytes != here.imageBytes || head.layout.stack != here.stack ||
        head.layout.unwound != here.unwound) {
        why = "made by a run laid out otherwise";
        return false;
    }
    if (head.stack < MinStackBytes || head.stack > StackBytes || head.devices > MaxDeviceBytes ||
        head.variables != variables || head.fiber != FiberBytes || head.unwound > UnwoundLimit || head.ended > 1) {
        why = "its parts have sizes this machine does not have";
        return false;
    }
    if (bytes.size() != sizeof head + head.stack + head.devices + head.variables + head.unwound + head.fiber) {
        why = "its size is not that of its parts";
        return false;
    }
    MachineSnapshot::Saved& saved = *into.saved;
    const char* at = bytes.data() + sizeof head;
    auto take = [&at](std::vector<uint8_t>& part, uint64_t count) {
        part.assign(at, at + count);
        at += count;
    };
    take(saved.stack, head.stack);
    take(saved.devices, head.devices);
    take(saved.variables, head.variables);
#if defined(__EMSCRIPTEN__)
    take(saved.unwound, head.unwound);
    std::memcpy(&saved.fiber, at, sizeof saved.fiber);
    char rewind[RewindNameBytes + 1] = {};
    std::memcpy(rewind, at + sizeof saved.fiber, RewindNameBytes);
    saved.fiber.asyncify_data.rewind_id = rewind_id_of(rewind);
    if (saved.fiber.asyncify_data.rewind_id < 0) {
        why = "made by a run laid out otherwise";
        return false;
    }
#endif
    saved.from = stackBase + StackBytes - head.stack;
#if !defined(__EMSCRIPTEN__)  // linear memory never moves: there it is refused above
    if (head.layout.image != here.image) {
        const uintptr_t start = static_cast<uintptr_t>(head.layout.image);
        const uintptr_t end = start + static_cast<uintptr_t>(head.layout.imageBytes);
        const auto by = static_cast<intptr_t>(here.image - head.layout.image);
        RelocateStack(saved.stack, saved.from, start, end, by);
        if (program.relocate) {
            program.relocate(saved.variables.data(), start, end, by);
        }
    }
#endif
    saved.ended = head.ended != 0;
    saved.exitCode = head.exitCode;
    into.retrace = head.retrace;
    return true;
}

#if defined(__EMSCRIPTEN__)
namespace {

// Linear memory is laid out by the build alone; the build's identity is
// what the host names it by (SetMachineBuildId).
Image pageImage;
const Image& ThisImage() { return pageImage; }

}  // namespace
#else
namespace {

// The linker's build id note of the program itself, in hex, and the extent
// of its loaded segments.
int FindImage(dl_phdr_info* info, size_t, void* found) {
    auto* image = static_cast<Image*>(found);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        return 0;  // a shared library; the program is the first, unnamed
    }
    image->start = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD) {
            image->start = std::min<uintptr_t>(image->start, info->dlpi_addr + header.p_vaddr);
            image->end = std::max<uintptr_t>(image->end, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
        if (header.p_type != PT_NOTE || !image->id.empty()) {
            continue;
        }
        const auto* note = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
        size_t offset = 0;
        while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
            ElfW(Nhdr) nhdr;
            std::memcpy(&nhdr, note + offset, sizeof nhdr);
            const size_t name = offset + sizeof nhdr;
            const size_t desc = name + ((nhdr.n_namesz + 3) & ~size_t{3});
            const size_t next = desc + ((nhdr.n_descsz + 3) & ~size_t{3});
            if (next > header.p_memsz) {
                break;
            }
            if (nhdr.n_type == NT_GNU_BUILD_ID && nhdr.n_namesz == 4 && std::memcmp(note + name, "GNU", 4) == 0) {
                static constexpr char Hex[] = "0123456789abcdef";
                for (size_t b = 0; b < nhdr.n_descsz; ++b) {
                    image->id.push_back(Hex[note[desc + b] >> 4]);
                    image->id.push_back(Hex[note[desc + b] & 15]);
                }
                break;
            }
            offset = next;
        }
    }
    if (image->start >= image->end) {
        *image = Image{};
    }
    return 1;
}

const Image& ThisImage() {
    static const Image image = [] {
        Image found;
        dl_iterate_phdr(FindImage, &found);
        return found;
    }();
    return image;
}

}  // namespace
#endif

const std::string& MachineBuildId() { return ThisImage().id; }

#if defined(__EMSCRIPTEN__)
void SetMachineBuildId(std::string_view id) { pageImage.id = id; }
#endif
