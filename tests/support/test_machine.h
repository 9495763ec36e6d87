// SPDX-License-Identifier: MIT
// The machine for in-process tests that call the program's functions on
// their own stack: the one clock run as fast as it goes, input scheduled by
// retrace number, the end of the process as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/machine.h"
#include "platform/run.h"

struct TestExit {  // thrown when the program ends the process
    uint8_t code;
};
struct TestStall {};  // the run passed limitRetraces, or waits for a key that never comes

// A machine with a mouse of this kind and, when it has one, this many buttons.
inline MachineConfig WithMouse(MouseKind kind, uint16_t buttons = 3) {
    MachineConfig config;
    config.mouse = kind;
    config.mouseButtons = buttons;
    return config;
}

// A program that only ever waits for the retrace, for tests of a host that
// take its steps themselves and set the frame between them.
Program WaitingProgram();

class TestMachine final : public Host {
public:
    explicit TestMachine(const MachineConfig& config = {});  // MachineReset(config, host)

    // Runs `action` (e.g. MouseAddMotion, MouseSetButton, KeyboardPush) as
    // soon as retrace n (1-based, counted from this machine's reset) has
    // begun, before the program sees the bit. Actions for the same retrace run
    // in the order given; one for a retrace already begun runs at once.
    void AtRetrace(uint64_t n, std::function<void()> action);
    uint64_t RetracesBegun() const { return MachineRetraces(); }

    // The clock's own ways for time to pass, as the devices use them.
    uint64_t Now() const { return MachineNow(); }
    void PassTime(uint64_t until);
    void Poll();
    void WaitForKeystroke();  // retrace by retrace until a key is in; TestStall if nothing is scheduled
    [[noreturn]] void Exit(uint8_t code) override;  // throws TestExit{code}

    void RetraceBegins(uint64_t retrace) override;
    void TimePasses(TimePass pass) override;
    void VideoModeChanged(uint8_t mode) override { modes.push_back(mode); }

    std::vector<uint8_t> modes;  // every video mode set
    uint64_t polls = 0;          // status queries
    uint64_t limitRetraces = 200000;

private:
    std::multimap<uint64_t, std::function<void()>> scheduled_;
};
