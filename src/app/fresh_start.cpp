#include "fresh_start.h"

#include <cstring>

#include "../graphics/font.h"
#include "../graphics/surface.h"
#include "../input/mouse.h"
#include "../input/pointer.h"
#include "../platform/pc.h"
#include "../textscreen/console.h"
#include "editor.h"
#include "lifecycle.h"
#include "random.h"
#include "stroke.h"
#include "tools.h"

// Every variable that a module header exports, with the value it is
// defined with (arrays start all zero). A module that gains one adds it
// here, and clearing, saving and restoring all see it.
#define M13_PROGRAM_STATE(VALUE, ZEROED) \
    VALUE(BackBuffer, nullptr)           \
    VALUE(SnapshotBuffer, nullptr)       \
    VALUE(BackgroundColor, 0)            \
    VALUE(LastKey, 0)                    \
    VALUE(ToolSettings, {})              \
    VALUE(RandomSeed, 0)                 \
    VALUE(StrokeColor, 0)                \
    VALUE(StrokeStartX, 0)               \
    VALUE(StrokeStartY, 0)               \
    VALUE(SliderRange, 0)                \
    VALUE(ParameterMinimum, 0)           \
    VALUE(ParameterMaximum, 0)           \
    VALUE(SliderBarX, 0)                 \
    VALUE(SliderBarY, 0)                 \
    VALUE(ValueTextX, 0)                 \
    VALUE(ValueTextY, 0)                 \
                                         \
    VALUE(MouseButtonCount, 0)           \
    VALUE(PointerX, 0)                   \
    VALUE(PointerY, 0)                   \
    VALUE(MotionX, 0)                    \
    VALUE(MotionY, 0)                    \
    VALUE(LeftButtonDown, false)         \
    VALUE(RightButtonDown, false)        \
    VALUE(MiddleButtonDown, false)       \
    VALUE(ButtonCount, 0)                \
    VALUE(PointerShown, false)           \
    VALUE(SavedPointerX, 0)              \
    VALUE(SavedPointerY, 0)              \
    ZEROED(PointerColors)                \
    ZEROED(PointerOpacity)               \
    ZEROED(SaveUnder)                    \
                                         \
    VALUE(DefaultTextAttribute, 7)       \
    VALUE(RomFont, nullptr)              \
    VALUE(DrawTarget, VideoSurface)

namespace {

#define M13_SIZE(name, ...) +sizeof name
constexpr size_t StateBytes = 0 M13_PROGRAM_STATE(M13_SIZE, M13_SIZE);
#undef M13_SIZE

}  // namespace

void ClearProgramState() {
#define M13_VALUE(name, value) name = value;
#define M13_ZEROED(name) std::memset(name, 0, sizeof name);
    M13_PROGRAM_STATE(M13_VALUE, M13_ZEROED)
#undef M13_VALUE
#undef M13_ZEROED
}

size_t ProgramStateBytes() { return StateBytes; }

void SaveProgramState(uint8_t* into) {
#define M13_SAVE(name, ...)                \
    std::memcpy(into, &name, sizeof name); \
    into += sizeof name;
    M13_PROGRAM_STATE(M13_SAVE, M13_SAVE)
#undef M13_SAVE
}

void RestoreProgramState(const uint8_t* from) {
#define M13_RESTORE(name, ...)             \
    std::memcpy(&name, from, sizeof name); \
    from += sizeof name;
    M13_PROGRAM_STATE(M13_RESTORE, M13_RESTORE)
#undef M13_RESTORE
}

bool ProgramAtRest() { return PointerShown && !LeftButtonDown && !RightButtonDown && !MiddleButtonDown; }

// The back buffer with the pixels under the arrow put back.
void ProgramPicture(uint8_t* picture) {
    std::memcpy(picture, BackBuffer, SurfaceSize);
    uint16_t w = SavedPointerX <= ScreenWidth - 16 ? 16 : static_cast<uint16_t>(ScreenWidth - SavedPointerX);
    uint16_t h = SavedPointerY <= ScreenHeight - 16 ? 16 : static_cast<uint16_t>(ScreenHeight - SavedPointerY);
    for (uint16_t r = 0; r < h; ++r) {
        std::memcpy(picture + (SavedPointerY + r) * ScreenWidth + SavedPointerX, SaveUnder + r * 16, w);
    }
}
