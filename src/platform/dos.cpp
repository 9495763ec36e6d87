// SPDX-License-Identifier: MIT
// The DOS services: the heap, the time of day, standard output, the end of
// the process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "devices.h"

#if M13_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The heap is one arena for the whole process, its blocks placed first fit
// by offset: the same calls give the same addresses in every run, so that
// the program's pointers into it (its own, and those on its stack) stay true
// when the machine is put back to a snapshot.
constexpr uint32_t ArenaBytes = 1u << 20;  // the largest heap, and room for the gaps
constexpr uint32_t Paragraph = 16;         // where DOS places blocks
// Free bytes after every block, so that an overrun under a sanitizer lands
// on memory that is no block.
constexpr uint32_t Gap = Paragraph;
alignas(Paragraph) uint8_t arena[ArenaBytes];

uint32_t freeHeap = 0;
// Every block handed out, by offset, with its size, so a release gives back
// what it took.
std::map<uint32_t, uint32_t> blocks;
uint32_t clockHundredths = 0;  // time of day at reset

constexpr uint32_t HundredthsPerDay = 24u * 60 * 60 * 100;
constexpr uint64_t TicksPerHundredth = TicksPerSecond / 100;

uint32_t Paragraphs(uint32_t bytes) { return (bytes + Paragraph - 1) / Paragraph * Paragraph; }

// What the sanitizer may see as memory: the blocks only.
void MarkBlock([[maybe_unused]] uint32_t offset, [[maybe_unused]] uint32_t bytes, [[maybe_unused]] bool inUse) {
#if M13_ADDRESS_SANITIZER
    if (inUse) {
        ASAN_UNPOISON_MEMORY_REGION(arena + offset, bytes);
    } else {
        ASAN_POISON_MEMORY_REGION(arena + offset, bytes);
    }
#endif
}

}  // namespace

void ResetDos(const MachineConfig& config) {
    blocks.clear();
    MarkBlock(0, ArenaBytes, false);
    freeHeap = config.heapBytes;
    const DosTime& c = config.clock;
    clockHundredths = ((uint32_t{c.hours} * 60 + c.minutes) * 60 + c.seconds) * 100 + c.hundredths;
}

void CopyDosState(StateCopy& copy) {
    copy(freeHeap);
    copy(clockHundredths);
    uint32_t count = static_cast<uint32_t>(blocks.size());
    copy(count);
    if (copy.Saving()) {
        for (auto& [offset, size] : blocks) {
            uint32_t entry[2] = {offset, size};
            copy(entry);
            copy.Bytes(arena + offset, size);
        }
        return;
    }
    blocks.clear();
    MarkBlock(0, ArenaBytes, false);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry[2] = {};
        copy(entry);
        blocks.emplace(entry[0], entry[1]);
        MarkBlock(entry[0], entry[1], true);
        copy.Bytes(arena + entry[0], entry[1]);
    }
}

uint32_t DosFreeHeap() { return freeHeap; }

uint8_t* DosAllocate(uint32_t bytes) {
    if (bytes > freeHeap) {
        return nullptr;
    }
    // A zero-byte block still gets an address of its own.
    const uint32_t need = Paragraphs(bytes == 0 ? 1 : bytes) + Gap;
    uint32_t start = 0;
    for (const auto& [offset, size] : blocks) {
        if (offset - start >= need) {
            break;
        }
        start = offset + Paragraphs(size == 0 ? 1 : size) + Gap;
    }
    if (start > ArenaBytes || ArenaBytes - start < need) {
        return nullptr;
    }
    blocks.emplace(start, bytes);
    freeHeap -= bytes;
    MarkBlock(start, bytes, true);
    // Zeroed, so that a run never sees what an earlier one left.
    std::memset(arena + start, 0, bytes);
    return arena + start;
}

void DosRelease(uint8_t* block) {
    if (block < arena || block >= arena + ArenaBytes) {
        return;  // not a block of this heap: DOS refuses it
    }
    auto it = blocks.find(static_cast<uint32_t>(block - arena));
    if (it == blocks.end()) {
        return;
    }
    freeHeap += it->second;
    MarkBlock(it->first, it->second, false);
    blocks.erase(it);
}

DosTime DosGetTime() {
    uint64_t elapsed = MachineNow() / TicksPerHundredth;
    uint32_t t = static_cast<uint32_t>((clockHundredths + elapsed) % HundredthsPerDay);
    DosTime time;
    time.hundredths = static_cast<uint8_t>(t % 100);
    t /= 100;
    time.seconds = static_cast<uint8_t>(t % 60);
    t /= 60;
    time.minutes = static_cast<uint8_t>(t % 60);
    time.hours = static_cast<uint8_t>(t / 60);
    return time;
}

void DosWrite(std::string_view bytes) {
    std::string text;
    Cp437ToUtf8(bytes, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void DosExit(uint8_t code) {
    std::fflush(stdout);
    HostExit(code);
}
