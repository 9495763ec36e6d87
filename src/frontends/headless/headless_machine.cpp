/*
 * Runs a script against a virtual clock that moves only when the program passes time, polls or
 * waits for a key. Those calls go through AdvanceTo, which halts at each retrace start so that
 * RunDueLines can feed input and write dumps there. Start must come first, for the lines due at
 * time zero. A finished script, a failed dump or the program's own exit all lead to End, which
 * does not return.
 */
#include "headless_machine.h"

#include <cstdio>
#include <cstdlib>

#include "../dump.h"

HeadlessMachine::HeadlessMachine(std::vector<ScriptCommand> commands, std::string scriptName,
                                 std::function<void(int)> finish)
    : commands_(std::move(commands)), scriptName_(std::move(scriptName)), finish_(std::move(finish))
{
}

void HeadlessMachine::Start() { RunDueLines(); }

// Lines run in order as long as none holds: input and dumps at once, a wait
// until its retrace has begun.
void HeadlessMachine::RunDueLines()
{
    while (next_ < commands_.size()) {
        const ScriptCommand& cmd = commands_[next_];
        if (cmd.kind == CommandKind::Wait) {
            // The target is taken once, when the wait is first reached; later calls find waiting_
            // set and only compare. A wait of 3 reached with 5 retraces begun lets go at 8, and a
            // wait of 0 at once.
            if (!waiting_) {
                waiting_ = true;
                waitTarget_ = RetracesBegun() + static_cast<uint64_t>(cmd.value);
            }
            if (RetracesBegun() < waitTarget_) {
                return;
            }
            waiting_ = false;
        } else {
            RunLine(cmd);
        }
        ++next_;
    }
}

void HeadlessMachine::RunLine(const ScriptCommand& cmd)
{
    switch (cmd.kind) {
    case CommandKind::Move:
        MouseAddMotion(static_cast<int32_t>(cmd.value), static_cast<int32_t>(cmd.value2));
        break;
    case CommandKind::Press:
    case CommandKind::Release:
        MouseSetButton(static_cast<int>(cmd.value), cmd.kind == CommandKind::Press);
        break;
    case CommandKind::Key:
        KeyboardPush(static_cast<uint8_t>(cmd.value), static_cast<uint8_t>(cmd.value2));  // a full buffer drops it
        break;
    case CommandKind::Screenshot:
    case CommandKind::TextPage:
        if (!Dump(cmd)) {
            End(2);
        }
        break;
    default:
        break;  // machine lines were applied before the start; at-exit dumps wait for the end
    }
}

bool HeadlessMachine::Dump(const ScriptCommand& cmd)
{
    std::string error;
    bool screenshot = cmd.kind == CommandKind::Screenshot || cmd.kind == CommandKind::AtExitScreenshot;
    bool ok = screenshot ? WriteFrameDump(cmd.file, VideoSurface, DacPalette(), error)
                         : WriteRawDump(cmd.file, TextPage, TextPageSize, error);
    if (!ok) {
        std::fprintf(stderr, "m13paint: %s:%u: %s\n", scriptName_.c_str(), cmd.line, error.c_str());
    }
    return ok;
}

void HeadlessMachine::AdvanceTo(uint64_t until)
{
    // Stop at every retrace start on the way: lines run there.
    while (until >= (RetracesBegun() + 1) * RetracePeriod) {
        // The clock stands exactly on the boundary before lines run, so that RetracesBegun already
        // counts this retrace. From 2.5 periods to 4.2, lines run at 3 and 4.
        now_ = (RetracesBegun() + 1) * RetracePeriod;
        RunDueLines();
    }
    // A time already past leaves the clock alone; it never goes back.
    if (until > now_) {
        now_ = until;
    }
}

void HeadlessMachine::EndIfScriptDone()
{
    // Tested before time moves, so the program can still act on the last lines until its next call
    // that finds none left.
    if (next_ < commands_.size()) {
        return;
    }
    std::fprintf(stderr, "m13paint: script %s ended; the program was still running\n", scriptName_.c_str());
    End(3);
}

void HeadlessMachine::PassTime(uint64_t until)
{
    EndIfScriptDone();
    AdvanceTo(until);
}

void HeadlessMachine::Poll()
{
    EndIfScriptDone();
    // Each poll costs time, so a loop that only polls still reaches the next retrace and its
    // lines.
    AdvanceTo(now_ + QueryStep);
}

void HeadlessMachine::WaitForKeystroke()
{
    // Equal head and tail mean an empty buffer. A key already there returns at once, even after
    // the script's end.
    while (BiosReadWord(BiosKeyboardHead) == BiosReadWord(BiosKeyboardTail)) {
        EndIfScriptDone();
        AdvanceTo((RetracesBegun() + 1) * RetracePeriod);
    }
}

void HeadlessMachine::Exit(uint8_t code) { End(code); }

void HeadlessMachine::End(int status)
{
    // Scans the whole script, so at-exit lines not yet reached count too. One failure turns the
    // status into 2, and the remaining dumps are still tried.
    for (const ScriptCommand& cmd : commands_) {
        if ((cmd.kind == CommandKind::AtExitScreenshot || cmd.kind == CommandKind::AtExitTextPage) && !Dump(cmd)) {
            status = 2;
        }
    }
    std::fflush(stdout);
    finish_(status);
    std::abort();  // finish never returns
}
