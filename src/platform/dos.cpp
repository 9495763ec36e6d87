// The DOS services: the heap, the time of day, standard output, the end of
// the process.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>

#include "devices.h"

namespace {

uint32_t freeHeap = 0;
// Every block handed out, with its size, so a release gives back what it took.
std::unordered_map<uint8_t*, uint32_t> blocks;
uint32_t clockHundredths = 0;  // time of day at reset

constexpr uint32_t HundredthsPerDay = 24u * 60 * 60 * 100;
constexpr uint64_t TicksPerHundredth = TicksPerSecond / 100;

}  // namespace

void ResetDos(const MachineConfig& config)
{
    for (auto& [block, size] : blocks) {
        delete[] block;
    }
    blocks.clear();
    freeHeap = config.heapBytes;
    const DosTime& c = config.clock;
    clockHundredths = ((uint32_t{c.hours} * 60 + c.minutes) * 60 + c.seconds) * 100 + c.hundredths;
}

uint32_t DosFreeHeap() { return freeHeap; }

uint8_t* DosAllocate(uint32_t bytes)
{
    if (bytes > freeHeap) {
        return nullptr;
    }
    // A zero-byte block still gets an address of its own.
    uint8_t* block = new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes];
    if (block == nullptr) {
        return nullptr;
    }
    blocks.emplace(block, bytes);
    freeHeap -= bytes;
    return block;
}

void DosRelease(uint8_t* block)
{
    auto it = blocks.find(block);
    if (it == blocks.end()) {
        return;  // not a block of this heap: DOS refuses it
    }
    freeHeap += it->second;
    delete[] it->first;
    blocks.erase(it);
}

DosTime DosGetTime()
{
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

void DosWrite(std::string_view bytes)
{
    std::string text;
    Cp437ToUtf8(bytes, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void DosExit(uint8_t code)
{
    std::fflush(stdout);
    MachineHost->Exit(code);
    std::abort();  // the call is virtual, so the compiler cannot see that it never returns
}
