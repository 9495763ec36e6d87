// SPDX-License-Identifier: MIT
#include "window_size.h"

#include <algorithm>
#include <cstdio>

#include "view.h"

namespace {

constexpr int MaxScale = 16;

}  // namespace

int PixelRatio(SDL_Window* window, SDL_Renderer* renderer) {
    int points = 0, pixels = 0, h = 0;
    SDL_GetWindowSize(window, &points, &h);
    SDL_GetRendererOutputSize(renderer, &pixels, &h);
    return points > 0 && pixels >= 2 * points ? pixels / points : 1;
}

// The largest whole scale at which the window, its frame included, fits the
// usable area of its display (the desktop less panels and docks).
int LargestWindowScale(SDL_Window* window, SDL_Renderer* renderer, bool aspect) {
    int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        return MaxScale;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    int ratio = PixelRatio(window, renderer);
    int fit = FitScale((usable.w - left - right) * ratio, (usable.h - top - bottom) * ratio, aspect);
    return std::min(fit, MaxScale);
}

// The window at its start scale (the largest that fits, or the one asked for
// if it fits too), centred with its frame in the usable area.
int FitWindowToDisplay(SDL_Window* window, SDL_Renderer* renderer, int asked, bool aspect) {
    // The frame's size comes from the window manager soon after the window
    // is shown; a moment is all it takes, and none without a manager.
    int top = 0, left = 0, bottom = 0, right = 0;
    for (int i = 0; i < 20 && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top == 0 &&
                    left == 0 && bottom == 0 && right == 0;
         ++i) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    int largest = LargestWindowScale(window, renderer, aspect);
    if (asked > largest) {
        std::fprintf(stderr, "m13paint: scale %d does not fit this screen; the window opens at scale %d\n", asked,
                     largest);
        asked = largest;
    }
    int scale = asked > 0 ? asked : largest;
    int ratio = PixelRatio(window, renderer);
    int w = (FrameWidth * scale + ratio - 1) / ratio;
    int h = ((aspect ? AspectHeight : FrameHeight) * scale + ratio - 1) / ratio;
    SDL_SetWindowSize(window, w, h);
    int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        int x = usable.x + left + std::max((usable.w - w - left - right) / 2, 0);
        int y = usable.y + top + std::max((usable.h - h - top - bottom) / 2, 0);
        SDL_SetWindowPosition(window, x, y);
    }
    return asked;
}

int StepWindowScale(SDL_Window* window, SDL_Renderer* renderer, int current, int step, bool aspect) {
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    int largest = 1;
    if (full) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        largest = std::min(FitScale(w, h, aspect), MaxScale);
    } else {
        largest = LargestWindowScale(window, renderer, aspect);
    }
    int next = std::clamp(current + step, 1, std::max(largest, 1));
    if (full) {
        return next;
    }
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) {
        SDL_RestoreWindow(window);
    }
    // The window keeps its centre, moved only as far as it takes to stay on screen.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    int ratio = PixelRatio(window, renderer);
    int nw = (FrameWidth * next + ratio - 1) / ratio;
    int nh = ((aspect ? AspectHeight : FrameHeight) * next + ratio - 1) / ratio;
    x += (w - nw) / 2;
    y += (h - nh) / 2;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) == 0) {
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        x = std::clamp(x, usable.x + left, std::max(usable.x + usable.w - nw - right, usable.x + left));
        y = std::clamp(y, usable.y + top, std::max(usable.y + usable.h - nh - bottom, usable.y + top));
    }
    SDL_SetWindowSize(window, nw, nh);
    SDL_SetWindowPosition(window, x, y);
    return next;
}
