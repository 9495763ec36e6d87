#include "font.h"

#include "platform/pc.h"

const uint8_t* RomFont = nullptr;

void InitFont() { RomFont = BiosGetRomFont(); }
