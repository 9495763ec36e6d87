// SPDX-License-Identifier: MIT
// The 320 x 200 frame drawn into its view: whole blocks of host pixels where
// the view allows them, otherwise sharp-bilinear (a whole prescale, smoothed
// only in the last step), so that no frame row is a pixel taller than the
// next, as nearest scaling by 1.2 would make them (5, 5, 4, 5, 5 at scale 4).
#pragma once

#include <SDL.h>

#include "view.h"

// The whole factors the frame is first enlarged by; {1, 1} with `smooth`
// false when the view is whole multiples of the frame both ways.
struct Prescale {
    int x, y;
    bool smooth;
};
// At or just above the view's own factors: across always the scale, down
// the next whole number above the 4:3 row height.
Prescale ChoosePrescale(const View& view);

// The prescaled picture, made again only when the frame has changed.
struct ScaledFrame {
    SDL_Texture* prescaled = nullptr;
    int w = 0, h = 0;
    bool stale = true;  // set it when the frame texture was filled again
};

// Copies `frame` (a 320 x 200 texture) into `view` on `renderer`; false, with
// SDL's error, when the prescale cannot be made (it then draws nearest).
bool DrawScaledFrame(SDL_Renderer* renderer, SDL_Texture* frame, const View& view, ScaledFrame& scaled);
// Frees the prescaled picture; before its renderer goes.
void DestroyScaledFrame(ScaledFrame& scaled);
