// A frontend for in-process tests: virtual time as in the headless machine,
// input scheduled by retrace number, the end of the process as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/machine.h"

struct TestExit {  // thrown by Exit(): the program ended the process
    uint8_t code;
};
struct TestStall {};  // the run passed limitRetraces, or waits for a key that never comes

class TestMachine : public Frontend {
public:
    explicit TestMachine(const MachineConfig& config = {});  // MachineReset(config, this)

    // Runs `action` (e.g. MouseAddMotion, MouseSetButton, KeyboardPush) as
    // soon as retrace n (1-based, counted from this machine's reset) has
    // begun, before the program sees the bit. Actions for the same retrace run
    // in the order given; one for a retrace already begun runs at once.
    void AtRetrace(uint64_t n, std::function<void()> action);
    uint64_t RetracesBegun() const;

    uint64_t Now() override;
    void PassTime(uint64_t until) override;
    void Poll() override;              // advances QueryStep, counts polls
    void WaitForKeystroke() override;  // retrace by retrace until a key is in; TestStall if nothing is scheduled
    void VideoModeChanged(uint8_t mode) override;  // appends to modes
    [[noreturn]] void Exit(uint8_t code) override;  // throws TestExit{code}

    std::vector<uint8_t> modes;
    uint64_t polls = 0;
    uint64_t limitRetraces = 200000;

private:
    void AdvanceTo(uint64_t until);

    uint64_t now_ = 0;
    std::multimap<uint64_t, std::function<void()>> scheduled_;
};
