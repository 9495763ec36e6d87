// m13paint's entry in the browser, which owns the run as main.cpp does on
// the desktop: the host the page set up, the machine's reset, the program.
#include "app/lifecycle.h"
#include "frontends/web/web_host.h"

int main()
{
    MachineConfig config;
    Host* host = OpenWebHost(config);
    if (host == nullptr) {
        return 0;  // the page says what it could not run
    }
    MachineReset(config, host);
    InitModules();
    StartUp();
    MainLoop();
}
