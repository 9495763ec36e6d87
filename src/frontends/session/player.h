// SPDX-License-Identifier: MIT
// A script played into the machine: its lines run in order as machine time
// reaches them. Every host that takes input from a script or a recording
// uses it: headless runs, replays in the window, the rest of a continued
// session.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "script.h"

class ScriptPlayer {
public:
    enum class Stop : uint8_t {
        None,
        DumpFailed,   // a screenshot or textpage line could not be written
        CheckFailed,  // a check line found another picture
    };
    // Writes a dump line's file; false with a message.
    using DumpWriter = std::function<bool(const ScriptCommand& cmd, const std::string& file, std::string& error)>;
    // Every input line, as it goes into the machine (`taken` false for a
    // key that found the buffer full).
    using InputSeen = std::function<void(const ScriptCommand& cmd, bool taken)>;

    ScriptPlayer(Script script, std::string name);

    void SetDumpWriter(DumpWriter writer) { dump_ = std::move(writer); }
    void SetInputSeen(InputSeen seen) { inputSeen_ = std::move(seen); }

    // Runs the lines that are due: at power-on those before the first wait,
    // at a retrace start those that its wait lets go. Dumps without a writer
    // are passed over. On a Stop, Message() says why, and the lines after
    // the failing one wait for another call.
    Stop RunDue();
    bool Done() const { return next_ >= script_.commands.size(); }
    // Whether the lines that run at retrace start `retrace` (the next one)
    // may end the run or pin the arrow: the end of the script, a check, a
    // dump, a pin to 0,0.
    bool MayStopAt(uint64_t retrace) const;
    // The at-exit dumps; false when one failed (Message() has the last).
    bool WriteAtExitDumps();
    const std::string& Message() const { return message_; }
    // The frame check a check line found true at retrace start `retrace`,
    // if one did: input lines reach only the mouse and keyboard, so it is
    // still the frame's until the machine runs on.
    std::optional<uint32_t> CheckedAt(uint64_t retrace) const {
        return checkedKnown_ && checkedAt_ == retrace ? std::optional<uint32_t>(checked_) : std::nullopt;
    }

    // Resuming at retrace start `retrace`, as from a snapshot taken there
    // before its input: `line` is given each line that ran before it, with
    // the retrace it ran at, and `check` the check line among those that run
    // at `retrace`. False, with nothing given, unless the lines before it are
    // input and checks only and a wait ends there, followed by a check.
    bool LinesBefore(uint64_t retrace, const std::function<void(const ScriptCommand&, uint64_t)>& line,
                     uint32_t& check) const;
    // The lines before `retrace` taken as run (LinesBefore found them) and
    // let go: the next RunDue at `retrace` runs those that wait ends on.
    void SkipTo(uint64_t retrace);

    // The script is the rest of a recording after the lines before retrace
    // `retrace` (its first wait counts from there): set before it runs.
    void StartAt(uint64_t retrace);
    // Drops every line from the first one at source line `line` on.
    void DropFromLine(uint32_t line);
    // Drops what follows the last input line still to run (waits, checks,
    // dumps): it brings the machine nothing more. Everything, when no input
    // is left.
    void DropAfterLastInput();
    // More lines at its end (a recording that is still being made), read
    // from the text after its first `linesBefore` lines. A wait lets go at
    // the retrace its lines add up to, however far the machine has run
    // meanwhile.
    void Append(Script more, uint32_t linesBefore);
    // The retraces its waits add up to, from the start.
    uint64_t Length() const { return length_; }
    const Script& Lines() const { return script_; }
    const std::string& Name() const { return name_; }

private:
    bool Dump(const ScriptCommand& cmd);
    uint64_t CountRetraces() const;
    uint64_t CountRetraces(size_t from, size_t to) const;  // of lines [from, to)
    // The wait that ends at `retrace` (a line index), when the lines before
    // it are input and checks only; the size of the script otherwise.
    size_t WaitEndingAt(uint64_t retrace) const;

    Script script_;
    std::string name_;
    DumpWriter dump_;
    InputSeen inputSeen_;
    std::string message_;
    size_t next_ = 0;          // the next line to run
    bool waiting_ = false;     // next_ is a wait that has taken its target
    uint64_t waitTarget_ = 0;  // retraces begun at which it lets go
    uint64_t linesAt_ = 0;     // the retrace start its lines have reached: the last wait's target
    uint64_t length_ = 0;
    uint64_t skipped_ = 0;  // the waits of the lines SkipTo let go
    bool checkedKnown_ = false;
    uint64_t checkedAt_ = 0;
    uint32_t checked_ = 0;
};
