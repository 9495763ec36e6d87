// What the device files of the virtual PC share with each other, and with
// nothing else: the frontend they call and the start state of each device.
#pragma once

#include "machine.h"

// The frontend of the running machine, set by MachineReset.
extern Frontend* MachineFrontend;

void ResetVga();
void ResetBiosData();
void ResetMouse(const MachineConfig& config);
void ResetDos(const MachineConfig& config);
