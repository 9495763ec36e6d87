// SPDX-License-Identifier: MIT
// Buttons and keys a host has taken from the person, in the order they came,
// waiting for the retrace starts that apply them: the window's and the
// page's one rule for when each is due.
#pragma once

#include <cstdint>
#include <deque>

#include "script.h"

class PendingInput {
public:
    void Push(CommandKind kind, int64_t value, int32_t value2 = 0) {
        ScriptCommand cmd;
        cmd.kind = kind;
        cmd.value = value;
        cmd.value2 = value2;
        lines_.push_back(cmd);
    }
    bool Empty() const { return lines_.empty(); }
    void Clear() { lines_.clear(); }
    // The buttons held once every waiting line is applied, `held` now.
    uint16_t HeldAfter(uint16_t held) const {
        for (const ScriptCommand& cmd : lines_) {
            if (cmd.kind == CommandKind::Press) {
                held = static_cast<uint16_t>(held | 1u << cmd.value);
            } else if (cmd.kind == CommandKind::Release) {
                held = static_cast<uint16_t>(held & ~(1u << cmd.value));
            }
        }
        return held;
    }

    // At each retrace start, before its first TakeDue.
    void NewRetrace() { changed_ = 0; }
    // The next line due at this retrace start, taken into `cmd`; false when
    // the rest waits. A button changes at most once a retrace, so that a
    // click shorter than a frame still reaches the program; with
    // `pressesWait`, a press waits too, and everything after it.
    bool TakeDue(ScriptCommand& cmd, bool pressesWait) {
        if (lines_.empty()) {
            return false;
        }
        const ScriptCommand& next = lines_.front();
        if (next.kind == CommandKind::Press || next.kind == CommandKind::Release) {
            unsigned bit = 1u << next.value;
            if ((changed_ & bit) || (next.kind == CommandKind::Press && pressesWait)) {
                return false;
            }
            changed_ |= bit;
        }
        cmd = next;
        lines_.pop_front();
        return true;
    }

private:
    std::deque<ScriptCommand> lines_;
    unsigned changed_ = 0;
};
