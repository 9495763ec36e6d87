// SPDX-License-Identifier: MIT
// The window's size on the desktop: the whole scales that fit the display
// with the window's frame included, counted in the display's real pixels.
#pragma once

#include <SDL.h>

// Output pixels per window point: 1 but on high-DPI displays.
int PixelRatio(SDL_Window* window, SDL_Renderer* renderer);
// The largest whole scale at which the window, its frame included, fits the
// usable area of its display (the desktop less panels and docks); at most 16.
int LargestWindowScale(SDL_Window* window, SDL_Renderer* renderer, bool aspect);
// The window at its start scale, centred with its frame in the usable area:
// the largest that fits when `asked` is 0, otherwise `asked` where the
// picture fits the usable area (its frame's border may not), or else
// lowered to the largest that fits, with a note when `note`. The scale
// asked for from now on.
int FitWindowToDisplay(SDL_Window* window, SDL_Renderer* renderer, int asked, bool aspect, bool note = true);
// Ctrl+Plus and Ctrl+Minus: the picture `step` whole scales from `current`,
// within what fits the display (the window resized around its centre, kept
// on screen) or, in fullscreen, the screen; never smaller on a step up. The
// new scale.
int StepWindowScale(SDL_Window* window, SDL_Renderer* renderer, int current, int step, bool aspect);
// After a change of display or of size: the window lowered to the largest
// scale that fits where its picture no longer fits the usable area, and
// moved to have its picture on screen. Nothing in fullscreen or maximized.
void KeepWindowOnDisplay(SDL_Window* window, SDL_Renderer* renderer, bool aspect);
