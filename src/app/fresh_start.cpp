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
// defined with. A module that gains one adds it here.
void ClearProgramState()
{
    BackBuffer = nullptr;
    SnapshotBuffer = nullptr;
    BackgroundColor = 0;
    LastKey = 0;
    ToolSettings = {};
    RandomSeed = 0;
    StrokeColor = 0;
    StrokeStartX = 0;
    StrokeStartY = 0;
    SliderRange = 0;
    ParameterMinimum = 0;
    ParameterMaximum = 0;
    SliderBarX = 0;
    SliderBarY = 0;
    ValueTextX = 0;
    ValueTextY = 0;

    MouseButtonCount = 0;
    PointerX = 0;
    PointerY = 0;
    MotionX = 0;
    MotionY = 0;
    LeftButtonDown = false;
    RightButtonDown = false;
    MiddleButtonDown = false;
    ButtonCount = 0;
    PointerShown = false;
    SavedPointerX = 0;
    SavedPointerY = 0;
    std::memset(PointerColors, 0, sizeof PointerColors);
    std::memset(PointerOpacity, 0, sizeof PointerOpacity);
    std::memset(SaveUnder, 0, sizeof SaveUnder);

    DefaultTextAttribute = 7;
    RomFont = nullptr;
    DrawTarget = VideoSurface;
}
