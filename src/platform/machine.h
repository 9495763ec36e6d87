// SPDX-License-Identifier: MIT
// The virtual PC as a host sees it: set the machine up, feed it input,
// read what it shows. The program never includes this file; it sees only pc.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc.h"

// Machine time, in ticks of 1/70,000,000 s: one vertical retrace period of
// mode 13h is exactly RetracePeriod ticks. Retrace k (k >= 1) begins at
// k * RetracePeriod and the retrace bit reads 1 for RetraceLength ticks.
constexpr uint64_t TicksPerSecond = 70'000'000;
constexpr uint64_t RetracePeriod = 1'000'000;
constexpr uint64_t RetraceLength = 4'480;  // 64 microseconds
// How far a driver or keyboard status query moves machine time.
constexpr uint64_t QueryStep = 700;                                     // 10 microseconds
constexpr uint64_t RetracesPerSecond = TicksPerSecond / RetracePeriod;  // 70

// The one machine clock. Machine time moves only as the program meets the
// machine: a retrace-bit read moves it to the bit's next change, a driver or
// keyboard status query by QueryStep, a key wait retrace by retrace. The
// program's behaviour is then a function of its input and of the retrace at
// which each input came, and nothing else: the same input gives the same
// frames in every host, which is what makes a session replayable.
//
// The Host below hears the machine's moments on the program's stack: the
// run of run.h, which hands each retrace start to its caller, or an
// in-process test that calls the program's functions itself. Input is fed
// only at a retrace start (and at power-on), so that what any host did can
// be said as a script.
enum class TimePass : uint8_t {
    RetraceBit,  // a read of the retrace bit: time moves to its next change
    Query,       // a driver or keyboard status query: QueryStep
    KeyWait,     // a key wait with an empty buffer: to the next retrace start
};

class Host {
public:
    virtual ~Host() = default;
    // MachineReset has put every device in its start state; the program has
    // not run yet.
    virtual void PoweredOn() {}
    // Machine time has just reached the start of retrace `retrace` (1, 2, ...),
    // before the program sees the bit: pace, show, apply this retrace's input.
    virtual void RetraceBegins(uint64_t retrace) = 0;
    // The program is about to let time pass, and why.
    virtual void TimePasses(TimePass) {}
    // A video mode was set (03h or 13h).
    virtual void VideoModeChanged(uint8_t) {}
    // The program ends the process; never returns.
    [[noreturn]] virtual void Exit(uint8_t code) = 0;
};

enum class MouseKind : uint8_t {
    Present,  // a driver that answers
    None,     // a null INT 33h vector
    Zero,     // a vector that points at four zero bytes
    Silent,   // a driver whose reset reports status 0
};

struct MachineConfig {
    uint32_t heapBytes = 560'000;  // 0 to 655,360
    MouseKind mouse = MouseKind::Present;
    uint16_t mouseButtons = 3;  // what the driver's reset reports
    DosTime clock{0, 0, 0, 0};  // time of day when the program starts
};

// Powers the machine on: every device to its start state (text mode 03h with
// a blank page, frame memory 0, default mode-13h palette in the DAC, empty
// keyboard buffer, mouse counters 0, the heap as configured, the clock at 0),
// then tells the host. The host must outlive the run.
void MachineReset(const MachineConfig& config, Host* host);

// The machine clock, in ticks since the reset, and the retraces begun.
uint64_t MachineNow();
uint64_t MachineRetraces();
// How many retraces in a row have begun while the program waits for a key
// (INT 16h 00h with an empty buffer); 0 once it does anything else.
uint64_t MachineKeyWaitRetraces();

// ---- Input, fed by hosts ----------------------------------------------

// Adds mickeys to the driver's motion counters (right and down positive).
void MouseAddMotion(int32_t dx, int32_t dy);
// button: 0 left, 1 right, 2 middle.
void MouseSetButton(int button, bool down);
uint16_t MouseButtonsHeld();
// True while motion or a button change fed here has not yet reached the
// program (its next motion read, function 000Bh, or button read, 0003h):
// a host that must know the program has seen one input before it feeds
// the next (the web host placing the arrow) asks this.
bool MouseInputUnread();
// How many times the program has read the motion counters (function 000Bh)
// since the reset: a host that moves the program's pointer in steps waits
// for each step to be read before it sends the next.
uint64_t MouseMotionReads();
// One keystroke into the BIOS buffer; false (and dropped) when it is full.
bool KeyboardPush(uint8_t character, uint8_t scan);
// The buffer's slots, for a host that names the keystrokes in them: the
// slot before the one `offset` (the head or tail word) points at, and the
// keystroke word a slot holds.
constexpr size_t KeyboardSlots = 16;
size_t KeyboardSlotBefore(uint16_t offset);
uint16_t KeyboardSlotWord(size_t slot);

// ---- What the machine shows -----------------------------------------------

uint8_t CurrentVideoMode();
// 256 entries of red, green, blue, 6 bits each.
const uint8_t* DacPalette();
// Loads 768 bytes into the DAC, as a program that sets the palette would;
// for tests of the palette look-ups. 256 entries of red, green, blue, 0..63.
void DacLoadPalette(const uint8_t* rgb);
// The hardware cursor's cell number (row * 80 + column), from the CRTC.
uint16_t HardwareCursorCell();
// Code page 437 to UTF-8, appended to `out`; tab, line feed and carriage
// return stay as they are. DosWrite and the window's text report use it.
void Cp437ToUtf8(std::string_view bytes, std::string& out);

// The default mode-13h palette that setting the mode loads (768 bytes).
extern const uint8_t DefaultVgaPalette[768];
