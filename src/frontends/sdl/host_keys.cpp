// SPDX-License-Identifier: MIT
#include "host_keys.h"

#include <SDL_keycode.h>

// Sorts a host key press into an action of the window's own or a keystroke for the PC. The
// frontend asks WhichHostKey first and calls MapHostKey only on HostKey::None. No state is kept:
// the modifiers come in with each call.
uint8_t PcModifiers(uint16_t mods) {
    uint8_t flags = 0;
    flags |= (mods & KMOD_SHIFT) ? ModShift : 0;
    flags |= (mods & KMOD_CTRL) ? ModCtrl : 0;
    flags |= (mods & KMOD_ALT) ? ModAlt : 0;
    flags |= (mods & KMOD_CAPS) ? ModCaps : 0;
    flags |= (mods & KMOD_NUM) ? ModNum : 0;
    return flags;
}

std::optional<KeyCodes> MapHostKey(SDL_Scancode key, uint16_t mods) {
    // The range is checked before the cast, since 0x10004 would otherwise wrap to 4 and find
    // another key's row.
    const PcKey* row = key >= 0 && key <= 0xFFFF ? KeyByUsage(static_cast<uint16_t>(key)) : nullptr;
    if (row == nullptr) {
        return std::nullopt;
    }
    return KeyStroke(*row, PcModifiers(mods));
}

HostKey WhichHostKey(SDL_Scancode code, int32_t sym, uint16_t mods, bool captured) {
    const bool ctrl = (mods & KMOD_CTRL) != 0, alt = (mods & KMOD_ALT) != 0;
    // Tested before the Ctrl combinations, so Ctrl+Alt+Enter is Fullscreen too.
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && alt) {
        return HostKey::Fullscreen;
    }
    const bool ctrlKey = code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL;
    const bool altKey = code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT;
    // Either key may come second: the one pressed now is in code, the one already down in mods.
    if (captured && ((ctrlKey && alt) || (altKey && ctrl))) {
        return HostKey::ReleaseMouse;
    }
    if (ctrl && !alt) {
        if (sym == SDLK_PLUS || sym == SDLK_EQUALS || sym == SDLK_KP_PLUS || code == SDL_SCANCODE_EQUALS ||
            code == SDL_SCANCODE_KP_PLUS) {
            return HostKey::ScaleUp;
        }
        if (sym == SDLK_MINUS || sym == SDLK_KP_MINUS || code == SDL_SCANCODE_MINUS || code == SDL_SCANCODE_KP_MINUS) {
            return HostKey::ScaleDown;
        }
    }
    if (code == SDL_SCANCODE_F12) {
        return ctrl ? HostKey::GifClip : HostKey::Screenshot;
    }
    if (ctrl && code == SDL_SCANCODE_Z) {
        return (mods & KMOD_SHIFT) ? HostKey::Redo : HostKey::Undo;
    }
    if (ctrl && code == SDL_SCANCODE_Y) {
        return HostKey::Redo;
    }
    return HostKey::None;
}
