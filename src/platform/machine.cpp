// SPDX-License-Identifier: MIT
#include "machine.h"

#include "devices.h"

Host* MachineHost = nullptr;

void MachineReset(const MachineConfig& config, Host* host) {
    MachineHost = host;
    ResetClock();
    ResetBiosData();  // before the VGA: the text mode puts its cursor there
    ResetVga();
    ResetMouse(config);
    ResetDos(config);
    host->PoweredOn();
}
