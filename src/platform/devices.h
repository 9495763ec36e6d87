// SPDX-License-Identifier: MIT
// What the device files of the virtual PC share with each other, and with
// nothing else: the host and the clock they call, the start state of each
// device.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "machine.h"

// AddressSanitizer watches this build: the heap marks what is not a block,
// and the program's stack is never switched or copied.
#if defined(__SANITIZE_ADDRESS__)
#define M13_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define M13_ADDRESS_SANITIZER 1
#endif
#endif

// The host of the running machine, set by MachineReset.
extern Host* MachineHost;
// Its moments on the program's way, where the host may take its turn
// while the program waits suspended (run.cpp). A run's own host is called
// directly, not through its table, so that the web build's stack switching
// sees every call that can suspend (src/frontends/web/CMakeLists.txt).
void HostRetraceBegins(uint64_t retrace);
void HostTimePasses(TimePass pass);
[[noreturn]] void HostExit(uint8_t code);

// The clock's three ways for time to pass. The retrace bit will not change
// before `until` (> MachineNow()): let time pass to it.
void ClockPassTime(uint64_t until);
// A driver or keyboard status query: the program may spin on its answer.
void ClockPoll();
// INT 16h 00h with an empty buffer: retrace by retrace until a key is in.
void ClockWaitForKeystroke();
void ResetClock();

void ResetVga();
void ResetBiosData();
void ResetMouse(const MachineConfig& config);
void ResetDos(const MachineConfig& config);

// A device's state copied out into bytes, or back from them, by one list
// per device, so that what is saved and what is restored cannot drift.
class StateCopy {
public:
    explicit StateCopy(std::vector<uint8_t>& saved) : out_(&saved) {}
    explicit StateCopy(const std::vector<uint8_t>& saved) : in_(&saved) {}

    bool Saving() const { return out_ != nullptr; }
    void Bytes(void* data, size_t count) {
        auto* bytes = static_cast<uint8_t*>(data);
        if (out_) {
            out_->insert(out_->end(), bytes, bytes + count);
        } else {
            std::memcpy(bytes, in_->data() + at_, count);
            at_ += count;
        }
    }
    template <class T>
    void operator()(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&value, sizeof value);
    }

private:
    std::vector<uint8_t>* out_ = nullptr;
    const std::vector<uint8_t>* in_ = nullptr;
    size_t at_ = 0;
};

void CopyClockState(StateCopy& copy);
void CopyVgaState(StateCopy& copy);
void CopyBiosState(StateCopy& copy);
void CopyMouseState(StateCopy& copy);
void CopyDosState(StateCopy& copy);
