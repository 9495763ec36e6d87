// The machine for in-process tests: the one clock run as fast as it goes by
// the scripted host, input scheduled by retrace number, the end of the
// process as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "frontends/session/scripted_host.h"
#include "platform/machine.h"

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

class TestMachine {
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
    void WaitForKeystroke();               // retrace by retrace until a key is in; TestStall if nothing is scheduled
    [[noreturn]] void Exit(uint8_t code);  // throws TestExit{code}

    std::vector<uint8_t> modes;  // every video mode set
    uint64_t polls = 0;          // status queries
    uint64_t limitRetraces = 200000;

private:
    ScriptedHost host_;
    std::multimap<uint64_t, std::function<void()>> scheduled_;
};
