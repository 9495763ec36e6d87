// SPDX-License-Identifier: MIT
// The window's icon: the desktop icon's 64 x 64 drawing, compiled in.
#pragma once

#include <SDL.h>

// Gives the window the icon; a window manager that shows none loses nothing.
void SetWindowIcon(SDL_Window* window);
