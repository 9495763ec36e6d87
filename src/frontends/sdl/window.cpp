#include "window.h"

#include "../../app/lifecycle.h"
#include "window_frontend.h"

void RunWindow(const WindowOptions& options, const MachineConfig& config) {
    // Kept for the whole process: the run ends in std::exit, never here.
    static WindowFrontend* frontend = new WindowFrontend(options);
    MachineReset(config, frontend);
    RunProgram();
}
