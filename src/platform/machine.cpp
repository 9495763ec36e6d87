#include "machine.h"

#include "devices.h"

Frontend* MachineFrontend = nullptr;

void MachineReset(const MachineConfig& config, Frontend* frontend)
{
    MachineFrontend = frontend;
    ResetBiosData();  // before the VGA: the text mode puts its cursor there
    ResetVga();
    ResetMouse(config);
    ResetDos(config);
}
