// SPDX-License-Identifier: MIT
// The mouse driver behind INT 33h, and where its vector points.
#include <algorithm>
#include <limits>

#include "devices.h"

namespace {

// Where an installed driver's handler lies, and its first bytes
// (push bp; mov bp, sp; push ds; push es), so the check for a handler of
// four zero bytes finds something there.
constexpr uint16_t HandlerSegment = 0xC800;
// Segment times 16 plus offset puts the handler at linear address C8010h, which is what
// ReadFarDword compares against.
constexpr uint16_t HandlerOffset = 0x0010;
constexpr uint8_t DriverHandler[4] = {0x55, 0x8B, 0xEC, 0x1E};
constexpr uint8_t ZeroHandler[4] = {0, 0, 0, 0};

// Default ranges of a freshly reset driver, whose position starts centred.
constexpr int16_t DefaultMaxX = 639;
constexpr int16_t DefaultMaxY = 199;

MouseKind kind = MouseKind::Present;
uint16_t buttonCount = 3;
uint16_t held = 0;
bool buttonsUnread = false;  // a change since the program last read the buttons
int32_t motionX = 0, motionY = 0;
int16_t minX = 0, maxX = DefaultMaxX, minY = 0, maxY = DefaultMaxY;
int16_t positionX = 0, positionY = 0;
uint64_t motionReads = 0;

// Silent counts as installed: it answers like a present driver except that its reset status is 0.
bool DriverInstalled() { return kind == MouseKind::Present || kind == MouseKind::Silent; }

// The 64-bit sum cannot overflow, so unread motion stops at the 32-bit limits and does not wrap
// round to the other direction.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Motion is counted in 32 bits but answered in 16: 40000 becomes 32767, where a plain cast would
// give -25536.
int16_t ToInt16(int64_t v) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

void SetRange(int16_t a, int16_t b, int16_t& lo, int16_t& hi, int16_t& position) {
    // Drivers take the two limits in either order.
    lo = std::min(a, b);
    hi = std::max(a, b);
    // The position moves at once when a new range leaves it outside. std::clamp needs lo <= hi,
    // which the two lines above ensure.
    position = std::clamp(position, lo, hi);
}

// Shared by power-on and function 0000h. held, buttonsUnread and motionReads are left alone, so a
// reset by the program does not lose a button the user holds.
void ResetDriverState() {
    motionX = motionY = 0;
    minX = 0;
    maxX = DefaultMaxX;
    minY = 0;
    maxY = DefaultMaxY;
    positionX = static_cast<int16_t>((DefaultMaxX + 1) / 2);
    positionY = static_cast<int16_t>((DefaultMaxY + 1) / 2);
}

}  // namespace

void ResetMouse(const MachineConfig& config) {
    kind = config.mouse;
    buttonCount = config.mouseButtons;
    held = 0;
    buttonsUnread = false;
    motionReads = 0;
    ResetDriverState();
}

// Each variable above that can change has to be listed here, or a copy of the mouse state would
// lack it.
void CopyMouseState(StateCopy& copy) {
    copy(kind);
    copy(buttonCount);
    copy(held);
    copy(buttonsUnread);
    copy(motionReads);
    copy(motionX);
    copy(motionY);
    copy(minX);
    copy(maxX);
    copy(minY);
    copy(maxY);
    copy(positionX);
    copy(positionY);
}

MouseResetResult MouseReset() {
    if (!DriverInstalled()) {
        return {0, 0};
    }
    ResetDriverState();
    return {static_cast<uint16_t>(kind == MouseKind::Present ? 0xFFFF : 0), buttonCount};
}

MouseButtonState MouseGetButtons() {
    // Time passes first, so input that a host feeds at a retrace reached here is already in the
    // answer, and clearing buttonsUnread below covers it.
    ClockPoll();
    if (!DriverInstalled()) {
        return {0, 0, 0};
    }
    buttonsUnread = false;
    return {held, positionX, positionY};
}

void MouseSetHorizontalRange(int16_t min, int16_t max) {
    if (DriverInstalled()) {
        SetRange(min, max, minX, maxX, positionX);
    }
}

void MouseSetVerticalRange(int16_t min, int16_t max) {
    if (DriverInstalled()) {
        SetRange(min, max, minY, maxY, positionY);
    }
}

void MouseReadMotion(int16_t& dx, int16_t& dy) {
    ClockPoll();
    ++motionReads;
    if (!DriverInstalled()) {
        dx = dy = 0;
        return;
    }
    dx = ToInt16(motionX);
    dy = ToInt16(motionY);
    motionX = motionY = 0;
}

void MouseAddMotion(int32_t dx, int32_t dy) {
    motionX = SaturatingAdd(motionX, dx);
    motionY = SaturatingAdd(motionY, dy);
    // The driver's own position follows one pixel per mickey within its ranges.
    positionX = static_cast<int16_t>(std::clamp<int64_t>(int64_t{positionX} + dx, minX, maxX));
    positionY = static_cast<int16_t>(std::clamp<int64_t>(int64_t{positionY} + dy, minY, maxY));
}

void MouseSetButton(int button, bool down) {
    if (button < 0 || button > 2) {
        return;
    }
    uint16_t bit = static_cast<uint16_t>(1u << button);
    uint16_t now = down ? static_cast<uint16_t>(held | bit) : static_cast<uint16_t>(held & ~bit);
    // The flag stays set until the program reads the buttons, so a press and release between two
    // reads still counts as unread although held is back at its old value.
    buttonsUnread = buttonsUnread || now != held;
    held = now;
}

uint16_t MouseButtonsHeld() { return held; }

bool MouseInputUnread() { return buttonsUnread || motionX != 0 || motionY != 0; }
uint64_t MouseMotionReads() { return motionReads; }

void DosGetInterruptVector(uint8_t vector, uint16_t& segment, uint16_t& offset) {
    segment = offset = 0;
    // Zero gets an address too; only reading the bytes there tells it from a driver.
    if (vector == 0x33 && kind != MouseKind::None) {
        segment = HandlerSegment;
        offset = HandlerOffset;
    }
}

uint32_t ReadFarDword(uint16_t segment, uint16_t offset) {
    if (kind == MouseKind::None) {
        return 0;
    }
    const uint8_t* handler = DriverInstalled() ? DriverHandler : ZeroHandler;
    uint32_t base = uint32_t{HandlerSegment} * 16 + HandlerOffset;
    uint32_t address = uint32_t{segment} * 16 + offset;
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        // Each byte is checked on its own, in linear addresses, low byte first. With a driver,
        // C800h:0010h and C801h:0000h both give 1EEC8B55h, and C800h:0011h gives 001EEC8Bh, the
        // byte past the handler reading as 0.
        uint32_t a = address + i;
        if (a >= base && a < base + sizeof DriverHandler) {
            value |= uint32_t{handler[a - base]} << (8 * i);
        }
    }
    return value;
}
