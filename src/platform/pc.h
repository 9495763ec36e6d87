// SPDX-License-Identifier: MIT
// The program's whole view of the machine: the VGA adapter and video BIOS,
// the BIOS keyboard, the mouse driver and the few DOS services it asks for.
// One function per service, named after the PC interface it stands for.
// Everything here is plain data and plain functions; the devices behind it
// live in the other files of this folder and call the frontend only where
// time passes or the outside world is seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- VGA adapter and video BIOS -------------------------------------------

// The mode-13h frame at A000:0000. The window is 64 KiB; the picture is its
// first 64,000 bytes, pixel (x, y) at y * 320 + x.
constexpr uint32_t VideoWindowSize = 65536;
// The picture of mode 13h: its width and height in pixels, and its bytes.
constexpr uint16_t VideoWidth = 320;
constexpr uint16_t VideoHeight = 200;
constexpr uint32_t VideoFrameSize = uint32_t{VideoWidth} * VideoHeight;
extern uint8_t VideoSurface[VideoWindowSize];

// The colour text page at B800:0000: 80 x 25 cells, character then attribute.
constexpr uint16_t TextPageSize = 4000;
extern uint8_t TextPage[TextPageSize];

// INT 10h, AH = 00h: 03h is 80 x 25 colour text (page cleared to blanks in
// attribute 7, cursor at the top left), 13h is 320 x 200 x 256 (frame
// cleared to 0, default palette loaded).
void BiosSetVideoMode(uint8_t mode);
constexpr uint8_t TextVideoMode = 0x03;
constexpr uint8_t GraphicsVideoMode = 0x13;

// INT 10h, AX = 1130h, BH = 03h: the ROM's 8 x 8 font, 256 glyphs of 8 bytes,
// glyph c at byte 8c, byte r the pixel row r from the top, bit 7 leftmost.
const uint8_t* BiosGetRomFont();

// Port 3DAh, the input status register; bit 3 is 1 during a vertical retrace.
// A read that finds the bit as it was lets time pass to its next change.
constexpr uint8_t VerticalRetraceBit = 0x08;
uint8_t VgaReadInputStatus();

// The DAC read: port 3C6h (pixel mask), 3C7h (entry to read), three reads of
// 3C9h giving red, green and blue, 6 bits each.
void VgaWriteDacPixelMask(uint8_t mask);
void VgaWriteDacReadIndex(uint8_t entry);
uint8_t VgaReadDacData();

// One 16-bit write to the CRT controller's index port 3D4h: the register
// index in the low byte, its new value in the high byte (0Eh and 0Fh are the
// hardware cursor's cell number, high and low byte).
void VgaWriteCrtc(uint16_t indexAndValue);

// ---- BIOS data area (segment 40h) -----------------------------------------

constexpr uint16_t BiosKeyboardHead = 0x1A;  // word: next keystroke to read
constexpr uint16_t BiosKeyboardTail = 0x1C;  // word: where the next one goes
constexpr uint16_t BiosCursorColumn = 0x50;  // byte, display page 0
constexpr uint16_t BiosCursorRow = 0x51;     // byte, display page 0

extern uint8_t BiosDataArea[256];
uint16_t BiosReadWord(uint16_t offset);
void BiosWriteWord(uint16_t offset, uint16_t value);  // one 16-bit store

// ---- BIOS keyboard service (INT 16h) ---------------------------------------

// Function 00h: waits for a keystroke and removes it; scan code in the high
// byte, character code in the low byte.
uint16_t BiosReadKeystroke();
// Function 01h: true when a keystroke is waiting; it stays in the buffer.
bool BiosKeystrokeWaiting();

// ---- Mouse driver (INT 33h) ------------------------------------------------

struct MouseResetResult {
    uint16_t status;   // 0: no driver answers
    uint16_t buttons;  // number of buttons
};
struct MouseButtonState {
    uint16_t buttons;  // bit 0 left, bit 1 right, bit 2 middle
    int16_t x, y;      // the driver's own position, never used by the program
};

MouseResetResult MouseReset();                           // function 0000h
MouseButtonState MouseGetButtons();                      // function 0003h
void MouseSetHorizontalRange(int16_t min, int16_t max);  // function 0007h
void MouseSetVerticalRange(int16_t min, int16_t max);    // function 0008h
void MouseReadMotion(int16_t& dx, int16_t& dy);          // function 000Bh

// ---- DOS (INT 21h) ---------------------------------------------------------

// Function 35h: the handler address of an interrupt vector.
void DosGetInterruptVector(uint8_t vector, uint16_t& segment, uint16_t& offset);
// The 32-bit value stored at segment:offset (only the vector's target is
// mapped; elsewhere it reads 0).
uint32_t ReadFarDword(uint16_t segment, uint16_t offset);

// The heap: the total of all free space, and block allocation and release.
uint32_t DosFreeHeap();
uint8_t* DosAllocate(uint32_t bytes);  // nullptr when it does not fit
void DosRelease(uint8_t* block);

// Function 2Ch: the time of day.
struct DosTime {
    uint8_t hours, minutes, seconds, hundredths;
};
DosTime DosGetTime();

// Writes code page 437 bytes to standard output. The host's terminal or file
// receives them as UTF-8 (é, 82h, as C3 A9); line ends stay as written.
void DosWrite(std::string_view bytes);

// Function 4Ch: ends the process with an exit code.
[[noreturn]] void DosExit(uint8_t code);
