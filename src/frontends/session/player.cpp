// SPDX-License-Identifier: MIT
#include "player.h"

#include <cstdio>

#include "frame_check.h"
#include "input.h"

ScriptPlayer::ScriptPlayer(Script script, std::string name) : script_(std::move(script)), name_(std::move(name)) {
    length_ = CountRetraces();
}

bool ScriptPlayer::MayStopAt(uint64_t retrace) const {
    if (Done() || !waiting_) {
        return true;
    }
    if (waitTarget_ != retrace) {
        return false;
    }
    for (size_t i = next_ + 1; i < script_.commands.size(); ++i) {
        const ScriptCommand& cmd = script_.commands[i];
        switch (cmd.kind) {
            case CommandKind::Wait: return false;  // never 0: the lines after it come later
            case CommandKind::Screenshot:
            case CommandKind::TextPage:
            case CommandKind::Check: return true;
            default:
                if (cmd.placing == ArrowPlacing::Pin) {
                    return true;
                }
                break;
        }
    }
    return true;
}

ScriptPlayer::Stop ScriptPlayer::RunDue() {
    const uint64_t retraces = MachineRetraces();
    while (next_ < script_.commands.size()) {
        const ScriptCommand& cmd = script_.commands[next_];
        switch (cmd.kind) {
            case CommandKind::Wait:
                if (!waiting_) {
                    waiting_ = true;
                    waitTarget_ = retraces + static_cast<uint64_t>(cmd.value);
                }
                if (retraces < waitTarget_) {
                    return Stop::None;
                }
                waiting_ = false;
                break;
            case CommandKind::Screenshot:
            case CommandKind::TextPage:
                if (!Dump(cmd)) {
                    ++next_;
                    return Stop::DumpFailed;
                }
                break;
            case CommandKind::Check:
                checkedKnown_ = false;
                if (MachineFrameCheck() != static_cast<uint32_t>(cmd.value)) {
                    message_ = name_ + ":" + std::to_string(cmd.line) +
                               ": the picture differs from the recording at retrace " + std::to_string(retraces);
                    ++next_;
                    return Stop::CheckFailed;
                }
                checkedKnown_ = true;
                checkedAt_ = retraces;
                checked_ = static_cast<uint32_t>(cmd.value);
                break;
            default:
                if (IsInput(cmd.kind)) {
                    bool taken = ApplyInput(cmd);
                    if (inputSeen_) {
                        inputSeen_(cmd, taken);
                    }
                }
                break;  // machine lines were applied before power-on; at-exit dumps wait for the end
        }
        ++next_;
    }
    return Stop::None;
}

bool ScriptPlayer::Dump(const ScriptCommand& cmd) {
    if (!dump_) {
        return true;
    }
    std::string error;
    if (dump_(cmd, script_.File(cmd), error)) {
        return true;
    }
    message_ = name_ + ":" + std::to_string(cmd.line) + ": " + error;
    return false;
}

bool ScriptPlayer::WriteAtExitDumps() {
    bool ok = true;
    for (const ScriptCommand& cmd : script_.commands) {
        if ((cmd.kind == CommandKind::AtExitScreenshot || cmd.kind == CommandKind::AtExitTextPage) && !Dump(cmd)) {
            std::fputs(("m13paint: " + message_ + "\n").c_str(), stderr);
            ok = false;
        }
    }
    return ok;
}

void ScriptPlayer::DropFromLine(uint32_t line) {
    auto& commands = script_.commands;
    size_t keep = 0;
    while (keep < commands.size() && commands[keep].line < line) {
        ++keep;
    }
    commands.resize(keep);
    length_ = CountRetraces();
}

void ScriptPlayer::DropAfterLastInput() {
    auto& commands = script_.commands;
    size_t keep = next_;
    for (size_t i = next_; i < commands.size(); ++i) {
        if (IsInput(commands[i].kind)) {
            keep = i + 1;
        }
    }
    // At-exit dumps stay: they are written however the run ends.
    size_t to = keep;
    for (size_t i = keep; i < commands.size(); ++i) {
        if (commands[i].kind == CommandKind::AtExitScreenshot || commands[i].kind == CommandKind::AtExitTextPage) {
            commands[to++] = commands[i];
        }
    }
    commands.resize(to);
    if (next_ >= keep) {
        waiting_ = false;
    }
    length_ = CountRetraces();
}

uint64_t ScriptPlayer::CountRetraces() const {
    uint64_t retraces = 0;
    for (const ScriptCommand& cmd : script_.commands) {
        if (cmd.kind == CommandKind::Wait) {
            retraces += static_cast<uint64_t>(cmd.value);
        }
    }
    return retraces;
}
