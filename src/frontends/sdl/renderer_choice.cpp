// SPDX-License-Identifier: MIT
#include "renderer_choice.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <string_view>

RendererKind ChooseRenderer(const char* videoDriver, const char* askedRenderer, const char* alwaysSoftware,
                            bool directRendering) {
    if (askedRenderer != nullptr && *askedRenderer != '\0') {
        return RendererKind::Accelerated;  // SDL picks the one asked for
    }
    std::string_view driver = videoDriver ? videoDriver : "";
    // The drivers that show nothing have no GL at all.
    if (driver == "dummy" || driver == "offscreen") {
        return RendererKind::Software;
    }
    std::string_view software = alwaysSoftware ? alwaysSoftware : "";
    if (!software.empty() && software != "0" && software != "false") {
        return RendererKind::Software;
    }
    return directRendering ? RendererKind::Accelerated : RendererKind::Software;
}

bool DisplayRendersDirectly(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib is already in the process, loaded by SDL; it is asked, not linked.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return true;
    }
    auto query = reinterpret_cast<decltype(&XQueryExtension)>(dlsym(xlib, "XQueryExtension"));
    bool direct = query == nullptr;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (!direct && query(info.info.x11.display, name, &opcode, &event, &error)) {
            direct = true;
        }
    }
    dlclose(xlib);
    return direct;
#else
    return true;
#endif
}

bool AskPointerInWindow(SDL_Window* window, int& x, int& y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return false;
    }
    auto query = reinterpret_cast<decltype(&XQueryPointer)>(dlsym(xlib, "XQueryPointer"));
    bool ok = false;
    if (query != nullptr) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0;
        unsigned int mask = 0;
        ok = query(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
    }
    dlclose(xlib);
    return ok;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

SDL_Renderer* CreateWindowRenderer(SDL_Window* window, RendererKind kind) {
    if (kind == RendererKind::Software) {
        // The window's own framebuffer (shared memory on X11), not a texture
        // of some GL context underneath.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    // Vsync keeps the picture whole; the pace is our own clock's.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    return renderer ? renderer : SDL_CreateRenderer(window, -1, 0);
}
