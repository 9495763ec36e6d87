// SPDX-License-Identifier: MIT
// The machine clock, the same in every host: time passes only where the
// program lets it, and each retrace start on the way is the host's moment.
#include "devices.h"

namespace {

uint64_t now = 0;
// Retrace starts met in a row while the program waits for a key: a watch on
// the run, not the machine's state.
uint64_t keyWaitRetraces = 0;

uint64_t NextRetraceStart() { return (now / RetracePeriod + 1) * RetracePeriod; }

// Stops at every retrace start on the way, where the host paces the run
// and applies that retrace's input before the program sees anything.
void AdvanceTo(uint64_t until) {
    while (until >= NextRetraceStart()) {
        now = NextRetraceStart();
        HostRetraceBegins(now / RetracePeriod);
    }
    if (until > now) {
        now = until;
    }
}

bool KeyboardEmpty() { return BiosReadWord(BiosKeyboardHead) == BiosReadWord(BiosKeyboardTail); }

}  // namespace

void ResetClock() {
    now = 0;
    keyWaitRetraces = 0;
}

void CopyClockState(StateCopy& copy) { copy(now); }

uint64_t MachineNow() { return now; }

uint64_t MachineRetraces() { return now / RetracePeriod; }

uint64_t MachineKeyWaitRetraces() { return keyWaitRetraces; }

void ClockPassTime(uint64_t until) {
    keyWaitRetraces = 0;
    HostTimePasses(TimePass::RetraceBit);
    AdvanceTo(until);
}

void ClockPoll() {
    keyWaitRetraces = 0;
    HostTimePasses(TimePass::Query);
    AdvanceTo(now + QueryStep);
}

void ClockWaitForKeystroke() {
    while (KeyboardEmpty()) {
        HostTimePasses(TimePass::KeyWait);
        ++keyWaitRetraces;
        AdvanceTo(NextRetraceStart());
    }
}
