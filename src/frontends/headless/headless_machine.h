// The frontend of a headless run: virtual time, the script's lines run as
// time reaches them, and the end of the run with its at-exit dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../platform/machine.h"
#include "script.h"

class HeadlessMachine : public Frontend {
public:
    // `finish` ends the process with the run's exit status and never returns.
    HeadlessMachine(std::vector<ScriptCommand> commands, std::string scriptName, std::function<void(int)> finish);

    // After MachineReset: runs the lines due before the program starts.
    void Start();
    uint64_t RetracesBegun() const { return now_ / RetracePeriod; }

    uint64_t Now() override { return now_; }
    void PassTime(uint64_t until) override;
    void Poll() override;
    void WaitForKeystroke() override;
    void VideoModeChanged(uint8_t) override {}
    [[noreturn]] void Exit(uint8_t code) override;

private:
    void AdvanceTo(uint64_t until);
    void RunDueLines();
    void RunLine(const ScriptCommand& cmd);
    void EndIfScriptDone();
    bool Dump(const ScriptCommand& cmd);
    [[noreturn]] void End(int status);

    std::vector<ScriptCommand> commands_;
    std::string scriptName_;
    std::function<void(int)> finish_;
    uint64_t now_ = 0;
    size_t next_ = 0;          // the next line to run
    bool waiting_ = false;     // next_ is a wait that has taken its target
    uint64_t waitTarget_ = 0;  // retraces begun at which it lets go
};
