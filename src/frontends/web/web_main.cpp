// m13paint's entry in the browser, which owns the run as main.cpp does on
// the desktop: the host the page set up, the machine's reset, the program.
#include "app/fresh_start.h"
#include "app/lifecycle.h"
#include "frontends/web/web_host.h"

int main() {
    MachineConfig config;
    Host* host = OpenWebHost(config, ProgramProbe{ProgramAtRest, ProgramPicture});
    if (host == nullptr) {
        return 0;  // the page says what it could not run
    }
    for (;;) {
        try {
            MachineReset(config, host);
            ClearProgramState();
            InitModules();
            StartUp();
            MainLoop();
        } catch (const MachineRestart&) {
            // An undo or redo: the program runs again from power-on, fed
            // what the host kept.
        }
    }
}
