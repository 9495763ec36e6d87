// What the device files of the virtual PC share with each other, and with
// nothing else: the host and the clock they call, the start state of each
// device.
#pragma once

#include "machine.h"

// The host of the running machine, set by MachineReset.
extern Host* MachineHost;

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
