// SPDX-License-Identifier: MIT
// The VGA adapter and its BIOS: frame memory, text page, DAC, CRT
// controller, the retrace status bit and the ROM font.
#include <cstring>

#include "devices.h"
#include "rom_font.h"

// Models the display adapter as plain bytes: the BIOS calls and register writes change them, and
// the accessors return what they hold. ResetVga gives every one its start value, while
// BiosSetVideoMode resets only what the new mode uses. The retrace bit alone is not stored but
// worked out from the machine clock at each read.
uint8_t VideoSurface[VideoWindowSize] = {};
uint8_t TextPage[TextPageSize] = {};

namespace {

uint8_t videoMode = TextVideoMode;
uint8_t dac[768] = {};
uint8_t dacPixelMask = 0xFF;
uint8_t dacReadEntry = 0;
uint8_t dacReadComponent = 0;  // 0 red, 1 green, 2 blue
uint8_t crtc[256] = {};

constexpr uint8_t CrtcCursorHigh = 0x0E;
constexpr uint8_t CrtcCursorLow = 0x0F;

void BlankTextPage() {
    for (uint16_t i = 0; i < TextPageSize; i += 2) {
        TextPage[i] = ' ';
        TextPage[i + 1] = 7;
    }
    BiosDataArea[BiosCursorColumn] = 0;
    BiosDataArea[BiosCursorRow] = 0;
    crtc[CrtcCursorHigh] = 0;
    crtc[CrtcCursorLow] = 0;
}

}  // namespace

void ResetVga() {
    std::memset(VideoSurface, 0, sizeof VideoSurface);
    std::memcpy(dac, DefaultVgaPalette, sizeof dac);
    std::memset(crtc, 0, sizeof crtc);
    dacPixelMask = 0xFF;
    dacReadEntry = 0;
    dacReadComponent = 0;
    videoMode = TextVideoMode;
    BlankTextPage();
}

void BiosSetVideoMode(uint8_t mode) {
    if (mode == GraphicsVideoMode) {
        std::memset(VideoSurface, 0, sizeof VideoSurface);
        std::memcpy(dac, DefaultVgaPalette, sizeof dac);
        dacPixelMask = 0xFF;
    } else if (mode == TextVideoMode) {
        BlankTextPage();
    }
    // Stored before the host is told, so CurrentVideoMode already gives the new mode during that
    // call.
    videoMode = mode;
    MachineHost->VideoModeChanged(mode);
}

// A variable added to the adapter must be added here as well as in ResetVga.
void CopyVgaState(StateCopy& copy) {
    copy(VideoSurface);
    copy(TextPage);
    copy(videoMode);
    copy(dac);
    copy(dacPixelMask);
    copy(dacReadEntry);
    copy(dacReadComponent);
    copy(crtc);
}

const uint8_t* BiosGetRomFont() { return RomFontData; }

uint8_t VgaReadInputStatus() {
    uint64_t t = MachineNow();
    uint64_t k = t / RetracePeriod;
    uint64_t start = k * RetracePeriod;
    // Retrace k (k >= 1) is under way from its start for RetraceLength ticks.
    bool inRetrace = k >= 1 && t - start < RetraceLength;
    // The tick at which the bit next flips: at start + 5 with RetraceLength above 5, that is start
    // + RetraceLength.
    uint64_t nextChange = inRetrace ? start + RetraceLength : start + RetracePeriod;
    ClockPassTime(nextChange);
    return inRetrace ? VerticalRetraceBit : 0;
}

void VgaWriteDacPixelMask(uint8_t mask) { dacPixelMask = mask; }

void VgaWriteDacReadIndex(uint8_t entry) {
    dacReadEntry = entry;
    dacReadComponent = 0;
}

uint8_t VgaReadDacData() {
    // Entry 10, blue reads dac[32]; entry 255, blue reads dac[767], the last byte.
    uint8_t value = dac[dacReadEntry * 3 + dacReadComponent];
    if (++dacReadComponent == 3) {
        dacReadComponent = 0;
        ++dacReadEntry;  // wraps from 255 to 0, as the DAC does
    }
    return value;
}

// Low byte register, high byte value: 0x070E stores 7 in register 0x0E.
void VgaWriteCrtc(uint16_t indexAndValue) { crtc[indexAndValue & 0xFF] = static_cast<uint8_t>(indexAndValue >> 8); }

uint8_t CurrentVideoMode() { return videoMode; }

const uint8_t* DacPalette() { return dac; }

// The caller must supply all 768 bytes.
void DacLoadPalette(const uint8_t* rgb) { std::memcpy(dac, rgb, sizeof dac); }

uint16_t HardwareCursorCell() { return static_cast<uint16_t>(crtc[CrtcCursorHigh] << 8 | crtc[CrtcCursorLow]); }
