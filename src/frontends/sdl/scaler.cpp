// SPDX-License-Identifier: MIT
#include "scaler.h"

Prescale ChoosePrescale(const View& view) {
    bool wholeAcross = view.w % FrameWidth == 0;
    bool wholeDown = view.h % FrameHeight == 0;
    if (wholeAcross && wholeDown) {
        return {1, 1, false};
    }
    // Up to the next whole factor, then down to the view with two taps: a
    // frame row boundary blends into one host row at most.
    return {(view.w + FrameWidth - 1) / FrameWidth, (view.h + FrameHeight - 1) / FrameHeight, true};
}

void DestroyScaledFrame(ScaledFrame& scaled) {
    if (scaled.prescaled) {
        SDL_DestroyTexture(scaled.prescaled);
    }
    scaled = ScaledFrame{};
}

bool DrawScaledFrame(SDL_Renderer* renderer, SDL_Texture* frame, const View& view, ScaledFrame& scaled) {
    SDL_Rect target{view.x, view.y, view.w, view.h};
    Prescale p = ChoosePrescale(view);
    if (!p.smooth) {
        return SDL_RenderCopy(renderer, frame, nullptr, &target) == 0;
    }
    int w = FrameWidth * p.x, h = FrameHeight * p.y;
    if (scaled.prescaled && (scaled.w != w || scaled.h != h)) {
        DestroyScaledFrame(scaled);
    }
    if (!scaled.prescaled) {
        scaled.prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!scaled.prescaled || SDL_SetTextureScaleMode(scaled.prescaled, SDL_ScaleModeLinear) != 0) {
            DestroyScaledFrame(scaled);
            SDL_RenderCopy(renderer, frame, nullptr, &target);
            return false;
        }
        scaled.w = w;
        scaled.h = h;
        scaled.stale = true;
    }
    if (scaled.stale) {
        SDL_SetRenderTarget(renderer, scaled.prescaled);
        SDL_RenderCopy(renderer, frame, nullptr, nullptr);  // whole blocks, the frame texture is nearest
        SDL_SetRenderTarget(renderer, nullptr);
        scaled.stale = false;
    }
    return SDL_RenderCopy(renderer, scaled.prescaled, nullptr, &target) == 0;
}
