// SPDX-License-Identifier: MIT
#include "display_lost.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "../exit_status.h"
#include "../messages.h"

namespace {

std::function<void()> finishRun;

// Called by the X library when the connection breaks; it must not return.
// Whatever the run writes is finished first, so that a recording is whole
// and no temporary file is left beside the one it was to replace.
int DisplayClosed(Display*) {
    if (std::function<void()> finish = std::move(finishRun)) {
        finish();
    }
    std::fprintf(stderr, "m13paint: %s\n", Say(Text::DisplayClosed).c_str());
    std::exit(ExitDisplayClosed);
}

}  // namespace

void InstallDisplayLossHandler(std::function<void()> finish) {
    finishRun = std::move(finish);
    // The X library is the one SDL loaded, if it did: looked up, not linked,
    // so that a display of another kind needs nothing of it.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (x11 == nullptr) {
        return;
    }
    using Setter = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<Setter>(dlsym(x11, "XSetIOErrorHandler"))) {
        set(DisplayClosed);
    }
    dlclose(x11);  // SDL's own reference keeps it loaded
}
