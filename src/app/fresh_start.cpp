// SPDX-License-Identifier: MIT
#include "fresh_start.h"

#include <cstring>
#include <vector>

#include "../graphics/circle.h"
#include "../graphics/font.h"
#include "../graphics/surface.h"
#include "../input/mouse.h"
#include "../input/pointer.h"
#include "../textscreen/console.h"
#include "editor.h"
#include "lifecycle.h"
#include "random.h"
#include "stroke.h"
#include "tools.h"

namespace {

// A module that gains variables lists them beside them; one with its first
// list adds a line here.
const StateList* const ModuleLists[] = {
    &EditorState, &LifecycleState, &RandomState, &StrokeState,  &ToolsState,
    &FontState,   &SurfaceState,   &MouseState,  &PointerState, &ConsoleState,
};

std::vector<uint8_t> SavedNow() {
    std::vector<uint8_t> bytes(ProgramStateBytes());
    SaveProgramState(bytes.data());
    return bytes;
}

// Every module variable is defined with a constant initialiser, and no
// module runs code at static initialisation, so before main every one holds
// its start value: the copy is taken then. (Not at a first call: a test may
// well run program functions long before anything clears.)
std::vector<uint8_t> StartValues = SavedNow();

constexpr StateVariable OwnVariables[] = {M13_STATE(StartValues)};
const StateList FreshStartOwn = OwnVariables;
const StateList* const KeptLists[] = {&CircleCache, &FreshStartOwn};

}  // namespace

const std::span<const StateList* const> ProgramStateLists = ModuleLists;
const std::span<const StateList* const> ProcessOnlyLists = KeptLists;

void ClearProgramState() { RestoreProgramState(StartValues.data()); }

size_t ProgramStateBytes() {
    size_t bytes = 0;
    for (const StateList* list : ModuleLists) {
        for (const StateVariable& v : *list) {
            bytes += v.bytes;
        }
    }
    return bytes;
}

void SaveProgramState(uint8_t* into) {
    for (const StateList* list : ModuleLists) {
        for (const StateVariable& v : *list) {
            std::memcpy(into, v.address, v.bytes);
            into += v.bytes;
        }
    }
}

void RestoreProgramState(const uint8_t* from) {
    for (const StateList* list : ModuleLists) {
        for (const StateVariable& v : *list) {
            std::memcpy(v.address, from, v.bytes);
            from += v.bytes;
        }
    }
}

void RelocateProgramState(uint8_t* saved, uintptr_t from, uintptr_t to, intptr_t by) {
    for (const StateList* list : ModuleLists) {
        for (const StateVariable& v : *list) {
            if (v.pointer && v.bytes == sizeof(uintptr_t)) {
                uintptr_t address = 0;
                std::memcpy(&address, saved, sizeof address);
                if (address >= from && address < to) {
                    address += static_cast<uintptr_t>(by);
                    std::memcpy(saved, &address, sizeof address);
                }
            }
            saved += v.bytes;
        }
    }
}

bool ProgramAtRest() { return PointerShown && !LeftButtonDown && !RightButtonDown && !MiddleButtonDown; }

// The back buffer with the pixels under the arrow put back: the arrow is
// drawn where the pointer stands (SavedPointerX/Y is only the place a
// stroke or a banner comes back to).
void ProgramPicture(uint8_t* picture) {
    std::memcpy(picture, BackBuffer, SurfaceSize);
    uint16_t w = PointerX <= ScreenWidth - 16 ? 16 : static_cast<uint16_t>(ScreenWidth - PointerX);
    uint16_t h = PointerY <= ScreenHeight - 16 ? 16 : static_cast<uint16_t>(ScreenHeight - PointerY);
    for (uint16_t r = 0; r < h; ++r) {
        std::memcpy(picture + (PointerY + r) * ScreenWidth + PointerX, SaveUnder + r * 16, w);
    }
}
