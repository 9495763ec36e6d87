// SPDX-License-Identifier: MIT
// A session's input lines with their retraces, kept compactly: an hour of
// drawing is a quarter of a million lines, and a host keeps them all for
// undo. Lines are only ever added at the end, read in order (a restore
// feeds thousands of them) or now and then one by one, and cut off at the
// end (the steps undone).
//
// Each line is a few bytes:
//   head      kind (bits 0-3), value2 follows (bit 4), mouse follows (bit 5)
//   retrace   the change from the line before (from 0 for the first),
//             zig-zag varint, so that any sequence of retraces comes back
//   value     zig-zag varint
//   value2    zig-zag varint, when not 0
//   mouse     one byte, when not MouseKind::Present
// A command's `line` (its place in a script) is not kept: it reads back 0.
// A move of a few mickeys is four bytes, a press three, a check at most seven.
// The kind must be one of CommandKind's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script.h"

// A line of a recording and the retrace it was written at.
struct TimedLine {
    uint64_t retrace;
    ScriptCommand cmd;
};

class InputLog {
public:
    class Cursor;
    using const_iterator = Cursor;

    void push_back(const TimedLine& line);
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Line `index` (< size()), decoded from the checkpoint before it.
    TimedLine operator[](size_t index) const;
    // The first `count` lines kept; a count of size() or more keeps all.
    void resize(size_t count);
    void clear();
    // The lines of `other` after these, in order.
    void Append(const InputLog& other);

    Cursor begin() const;
    Cursor end() const;
    // A cursor at line `index` (at the end when index is size() or more).
    Cursor At(size_t index) const;

    // The memory the log holds, what it has reserved included.
    size_t Bytes() const;

    // The first `count` lines in the form above, for a file; and a log of
    // such bytes read back, `count` lines exactly. False for bytes that are
    // not that (cut short, a kind or mouse that is none, more or fewer
    // lines): nothing is read past the end.
    std::string Encoded(size_t count) const;
    static bool FromEncoded(std::string_view bytes, size_t count, InputLog& log);

    // A forward reader that decodes each line once. It reads the log as it
    // was when it was made: after any change to the log, make a new one.
    class Cursor {
    public:
        Cursor() = default;
        size_t Index() const { return index_; }
        const TimedLine& operator*() const { return line_; }
        const TimedLine* operator->() const { return &line_; }
        Cursor& operator++();
        bool operator==(const Cursor& other) const { return index_ == other.index_; }

    private:
        friend class InputLog;
        const InputLog* log_ = nullptr;
        size_t index_ = 0;
        size_t next_ = 0;   // where the line after this one begins
        TimedLine line_{};  // at the end, only its retrace: the last line's
    };

private:
    // Every Stride lines: where the line begins and the retrace of the one
    // before it, the two things decoding needs to start there.
    static constexpr size_t Stride = 64;
    struct Checkpoint {
        size_t offset;
        uint64_t retrace;
    };

    size_t Decode(size_t offset, uint64_t before, TimedLine& line) const;

    std::vector<uint8_t> bytes_;
    std::vector<Checkpoint> checkpoints_;
    size_t size_ = 0;
    uint64_t last_ = 0;  // the retrace of the last line, 0 when empty
};
