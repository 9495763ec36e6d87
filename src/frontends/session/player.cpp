// SPDX-License-Identifier: MIT
#include "player.h"

#include <cstdio>

#include "../messages.h"
#include "frame_check.h"
#include "input.h"

// Runs a script against the machine's retrace count. A cursor walks the command list: a Wait holds
// it until its target retrace, and the lines after that Wait all take effect in the same call, as
// input, dumps or picture checks. A failed dump or check stops the run and leaves its text for the
// caller. Other methods extend, trim or fast-forward the script, and they keep the total length in
// step with the waits that remain plus the retraces skipped.
ScriptPlayer::ScriptPlayer(Script script, std::string name) : script_(std::move(script)), name_(std::move(name)) {
    length_ = CountRetraces();
}

// Joins a further script to the end of this one. The length grows by each added wait, so no
// recount is needed.
void ScriptPlayer::Append(Script more, uint32_t linesBefore) {
    // Taken before the new files are added, because a dump's value is an index into the file list:
    // with 2 files already here, the new script's file 0 becomes 2.
    const int64_t files = static_cast<int64_t>(script_.files.size());
    for (ScriptCommand& cmd : more.commands) {
        cmd.line += linesBefore;
        switch (cmd.kind) {
            case CommandKind::Screenshot:
            case CommandKind::TextPage:
            case CommandKind::AtExitScreenshot:
            case CommandKind::AtExitTextPage: cmd.value += files; break;
            case CommandKind::Wait: length_ += static_cast<uint64_t>(cmd.value); break;
            default: break;
        }
        script_.commands.push_back(std::move(cmd));
    }
    for (std::string& file : more.files) {
        script_.files.push_back(std::move(file));
    }
}

// Between waits, or when done, any retrace will do. During a wait only its target qualifies, and
// then only if a dump, a check or a pinned line follows before the next wait, or the script ends
// there.
bool ScriptPlayer::MayStopAt(uint64_t retrace) const {
    if (Done() || !waiting_) {
        return true;
    }
    if (waitTarget_ != retrace) {
        return false;
    }
    // next_ is still the wait in progress, so the search begins with the line after it.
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
                    // Counted from where the previous wait was due, not from the current retrace,
                    // so a late call adds no drift: waits of 10 and 5 end at 10 and 15 even if the
                    // first is noticed at 12.
                    waitTarget_ = linesAt_ + static_cast<uint64_t>(cmd.value);
                }
                if (retraces < waitTarget_) {
                    return Stop::None;
                }
                waiting_ = false;
                linesAt_ = waitTarget_;
                break;
            case CommandKind::Screenshot:
            case CommandKind::TextPage:
                if (!Dump(cmd)) {
                    // Step past the failed line before returning, so that another call carries on
                    // after it instead of repeating it.
                    ++next_;
                    return Stop::DumpFailed;
                }
                break;
            case CommandKind::Check:
                // Cleared first, so a check that fails leaves no earlier match standing as the
                // last known one.
                checkedKnown_ = false;
                if (MachineFrameCheck() != static_cast<uint32_t>(cmd.value)) {
                    message_ = name_ + ":" + std::to_string(cmd.line) + ": " +
                               Say(Text::PictureDiffersAt, {std::to_string(retraces)});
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
    // With no dump callback set, a dump counts as done.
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

// A failed dump is reported and the rest are still tried; the result is false if any failed.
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
    // Stops at the first line that is too late, which relies on line numbers rising through the
    // list; Append's shift keeps them so.
    while (keep < commands.size() && commands[keep].line < line) {
        ++keep;
    }
    commands.resize(keep);
    length_ = CountRetraces();
}

void ScriptPlayer::DropAfterLastInput() {
    auto& commands = script_.commands;
    // Commands already run stay, whether or not any input is left.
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
            // Compacts in place: to never passes i, so no command is overwritten before it is
            // read.
            commands[to++] = commands[i];
        }
    }
    commands.resize(to);
    // No input was left, so the wait in progress went too, and its target must not be applied to
    // whatever now stands at next_.
    if (next_ >= keep) {
        waiting_ = false;
    }
    length_ = CountRetraces();
}

uint64_t ScriptPlayer::CountRetraces() const { return skipped_ + CountRetraces(0, script_.commands.size()); }

uint64_t ScriptPlayer::CountRetraces(size_t from, size_t to) const {
    uint64_t retraces = 0;
    for (size_t i = from; i < to; ++i) {
        if (script_.commands[i].kind == CommandKind::Wait) {
            retraces += static_cast<uint64_t>(script_.commands[i].value);
        }
    }
    return retraces;
}

namespace {

// Lines applied before power-on, which the run itself never sees.
bool IsMachineLine(CommandKind kind) {
    return kind == CommandKind::Heap || kind == CommandKind::Mouse || kind == CommandKind::MouseButtons ||
           kind == CommandKind::Clock;
}

}  // namespace

// The index of the wait that ends exactly at the retrace, or the command count if there is none.
// With waits of 10 and 20, retrace 30 gives the second and 25 gives none. Only input, checks and
// machine lines may come before it; a dump on the way also gives none, since skipping over it
// would lose its output.
size_t ScriptPlayer::WaitEndingAt(uint64_t retrace) const {
    const auto& commands = script_.commands;
    uint64_t at = skipped_;
    for (size_t i = 0; i < commands.size(); ++i) {
        const ScriptCommand& cmd = commands[i];
        if (cmd.kind == CommandKind::Wait) {
            at += static_cast<uint64_t>(cmd.value);
            if (at == retrace) {
                return i;
            }
            if (at > retrace) {
                break;
            }
        } else if (!IsInput(cmd.kind) && cmd.kind != CommandKind::Check && !IsMachineLine(cmd.kind)) {
            break;
        }
    }
    return commands.size();
}

bool ScriptPlayer::LinesBefore(uint64_t retrace, const std::function<void(const ScriptCommand&, uint64_t)>& line,
                               uint32_t& check) const {
    const auto& commands = script_.commands;
    const size_t wait = WaitEndingAt(retrace);
    if (wait >= commands.size()) {
        return false;
    }
    bool found = false;
    // Only checks due at this very retrace count, and the last of them wins. This comes before any
    // line is handed out, so a false result means the callback was never called.
    for (size_t i = wait + 1; i < commands.size() && commands[i].kind != CommandKind::Wait; ++i) {
        if (commands[i].kind == CommandKind::Check) {
            check = static_cast<uint32_t>(commands[i].value);
            found = true;
        }
    }
    if (!found) {
        return false;
    }
    // Each line is passed with the retrace it is due at, counted from the skipped ones.
    uint64_t at = skipped_;
    for (size_t i = 0; i < wait; ++i) {
        if (commands[i].kind == CommandKind::Wait) {
            at += static_cast<uint64_t>(commands[i].value);
        } else if (!IsMachineLine(commands[i].kind)) {
            line(commands[i], at);
        }
    }
    return true;
}

void ScriptPlayer::StartAt(uint64_t retrace) {
    skipped_ = retrace;
    linesAt_ = retrace;
    length_ = CountRetraces();
}

void ScriptPlayer::SkipTo(uint64_t retrace) {
    const size_t wait = WaitEndingAt(retrace);
    if (wait >= script_.commands.size()) {
        return;
    }
    // The lines before it are the session's now: their memory goes back
    // (an hour of drawing is a quarter of a million of them).
    skipped_ += CountRetraces(0, wait);
    script_.commands.erase(script_.commands.begin(), script_.commands.begin() + static_cast<std::ptrdiff_t>(wait));
    script_.commands.shrink_to_fit();
    next_ = 0;
    // The kept wait is entered as already under way with its target set, so RunDue does not work
    // one out from the old linesAt_.
    waiting_ = true;
    waitTarget_ = retrace;
    checkedKnown_ = false;
}
