// SPDX-License-Identifier: MIT
// Which SDL renderer draws the window. Where OpenGL would run on a software
// rasteriser (a remote desktop, a virtual machine, Xvfb) its threads, memory
// and start-up cost far more than SDL's own software renderer writing
// straight into the window; a real GPU keeps SDL's accelerated default.
#pragma once

#include <SDL.h>

enum class RendererKind {
    Accelerated,  // SDL's default, with vsync
    Software,     // SDL's software renderer, framebuffer acceleration off
};

// The choice from what is known before any GL library is loaded: the video
// driver, a renderer the person asked for (SDL_RENDER_DRIVER, which SDL then
// honours), LIBGL_ALWAYS_SOFTWARE, and whether the display offers direct
// rendering by a GPU (on X11: the DRI3, DRI2 or NV-GLX extension).
RendererKind ChooseRenderer(const char* videoDriver, const char* askedRenderer, const char* alwaysSoftware,
                            bool directRendering);

// Whether `window`'s display offers direct rendering by a GPU. Only X11 can
// tell; any other driver answers true (its default is kept).
bool DisplayRendersDirectly(SDL_Window* window);

// The renderer for `window` of that kind; null with SDL's error.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window, RendererKind kind);

// Where the pointer is in `window`'s coordinates, asked of the X server
// itself (SDL's own answer may be one it kept from an earlier event); false
// where the display is not X11.
bool AskPointerInWindow(SDL_Window* window, int& x, int& y);
