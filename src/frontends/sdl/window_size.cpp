// SPDX-License-Identifier: MIT
#include "window_size.h"

#include <algorithm>
#include <cstdio>

#include "../messages.h"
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

namespace {

// Whether the picture alone at `scale` fits the usable area of the window's
// display, the window's frame aside.
bool PictureFits(SDL_Window* window, SDL_Renderer* renderer, int scale, bool aspect) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) != 0) {
        return true;
    }
    int ratio = PixelRatio(window, renderer);
    return FrameWidth * scale <= usable.w * ratio && (aspect ? AspectHeight : FrameHeight) * scale <= usable.h * ratio;
}

// The window's picture `w` x `h` points placed at x, y with its frame in
// the usable area where it fits there, otherwise the picture itself, the
// title bar kept on screen where there is room for it.
void PlaceWindow(SDL_Window* window, int w, int h, int& x, int& y) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) != 0) {
        return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    auto place = [](int at, int size, int before, int after, int from, int length) {
        if (size + before + after <= length) {
            return std::clamp(at, from + before, from + length - size - after);
        }
        // Too large with its frame: the picture on screen, its leading edge
        // (the title bar) as far in as room allows.
        return std::clamp(from + before, from, std::max(from + length - size, from));
    };
    x = place(x, w, left, right, usable.x, usable.w);
    y = place(y, h, top, bottom, usable.y, usable.h);
}

}  // namespace

// The window at its start scale (the largest that fits, or the one asked for
// if the picture fits), centred with its frame in the usable area.
int FitWindowToDisplay(SDL_Window* window, SDL_Renderer* renderer, int asked, bool aspect, bool note) {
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
    // A scale asked for is kept where the picture fits, even when the
    // frame's border would not.
    if (asked > largest && !PictureFits(window, renderer, asked, aspect)) {
        if (note) {
            std::fprintf(stderr, "m13paint: %s\n",
                         Say(Text::ScaleDoesNotFit, {std::to_string(asked), std::to_string(largest)}).c_str());
        }
        asked = largest;
    }
    int scale = asked > 0 ? asked : largest;
    int ratio = PixelRatio(window, renderer);
    int w = (FrameWidth * scale + ratio - 1) / ratio;
    int h = ((aspect ? AspectHeight : FrameHeight) * scale + ratio - 1) / ratio;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) {
        SDL_RestoreWindow(window);
    }
    SDL_SetWindowSize(window, w, h);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) == 0) {
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        int x = usable.x + left + (usable.w - w - left - right) / 2;
        int y = usable.y + top + (usable.h - h - top - bottom) / 2;
        PlaceWindow(window, w, h, x, y);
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
    // Plus never makes the picture smaller, nor Minus larger: a window
    // already past what fits (a scale asked for, or made so by hand) keeps
    // its scale on Plus.
    int next = step > 0 ? std::max(current, std::min(current + step, largest)) : std::max(current + step, 1);
    if (full) {
        return next;
    }
    if (next == current) {
        KeepWindowOnDisplay(window, renderer, aspect);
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
    PlaceWindow(window, nw, nh, x, y);
    SDL_SetWindowSize(window, nw, nh);
    SDL_SetWindowPosition(window, x, y);
    return next;
}

// The window still fits its display (one that changed, or a size the
// person or the desktop gave it): smaller where the picture no longer fits
// the usable area, and its picture on screen.
void KeepWindowOnDisplay(SDL_Window* window, SDL_Renderer* renderer, bool aspect) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) {
        return;
    }
    int x = 0, y = 0, w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    int scale = FitScale(pw, ph, aspect);
    if (!PictureFits(window, renderer, scale, aspect)) {
        int ratio = PixelRatio(window, renderer);
        scale = LargestWindowScale(window, renderer, aspect);
        w = (FrameWidth * scale + ratio - 1) / ratio;
        h = ((aspect ? AspectHeight : FrameHeight) * scale + ratio - 1) / ratio;
        SDL_SetWindowSize(window, w, h);
    }
    int nx = x, ny = y;
    PlaceWindow(window, w, h, nx, ny);
    if (nx != x || ny != y) {
        SDL_SetWindowPosition(window, nx, ny);
    }
}
