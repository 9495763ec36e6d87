// The host that runs the machine as fast as it allows, with input from a
// script or a generator: headless runs, tests, the soak, benchmarks and fuzz
// targets all use this one.
#pragma once

#include <cstdint>
#include <functional>

#include "../../platform/machine.h"
#include "player.h"

class ScriptedHost : public Host {
public:
    // `finish(status)` ends the run with its exit status; it never returns
    // (it exits, or throws to whoever started the program).
    explicit ScriptedHost(std::function<void(int status)> finish) : finish_(std::move(finish)) {}

    // Input from a script. With `endWhenDone`, the run ends with status 3
    // when the program lets time pass after the script's last line.
    void SetPlayer(ScriptPlayer* player, bool endWhenDone) {
        player_ = player;
        endWhenDone_ = endWhenDone;
    }
    // Called at each retrace start, after the script's lines.
    void SetGenerator(std::function<void(uint64_t retrace)> generator) { generator_ = std::move(generator); }
    // Called whenever the program lets time pass, after the end rule.
    void SetTimeHook(std::function<void(TimePass)> hook) { timeHook_ = std::move(hook); }
    void SetModeHook(std::function<void(uint8_t)> hook) { modeHook_ = std::move(hook); }

    void PoweredOn() override;
    void RetraceBegins(uint64_t retrace) override;
    void TimePasses(TimePass pass) override;
    void VideoModeChanged(uint8_t mode) override;
    [[noreturn]] void Exit(uint8_t code) override;

    // The at-exit dumps, then finish(status).
    [[noreturn]] void End(int status);

private:
    void RunScript();

    std::function<void(int)> finish_;
    ScriptPlayer* player_ = nullptr;
    bool endWhenDone_ = false;
    std::function<void(uint64_t)> generator_;
    std::function<void(TimePass)> timeHook_;
    std::function<void(uint8_t)> modeHook_;
};
