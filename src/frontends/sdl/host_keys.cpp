#include "host_keys.h"

#include <SDL_keycode.h>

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
    const PcKey* row = key >= 0 && key <= 0xFFFF ? KeyByUsage(static_cast<uint16_t>(key)) : nullptr;
    if (row == nullptr) {
        return std::nullopt;
    }
    return KeyStroke(*row, PcModifiers(mods));
}
