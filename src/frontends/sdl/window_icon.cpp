// SPDX-License-Identifier: MIT
#include "window_icon.h"

#include "window_icon_pixels.h"  // made at build time by m13-icon (packaging/)

void SetWindowIcon(SDL_Window* window) {
    if (window == nullptr) return;
    // SDL only reads the pixels while it copies them, so they can stay const.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(WindowIconPixels), WindowIconSide, WindowIconSide, 32,
                                           4 * WindowIconSide, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}
