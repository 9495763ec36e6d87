// SPDX-License-Identifier: MIT
#include "input_log.h"

#include <algorithm>

namespace {

// Keeps timed input lines packed in one byte vector, each as a head byte, two or three varints and
// sometimes a mouse byte. A line's retrace is stored as its difference from the line before, so
// lines are decoded forward from a known retrace. push_back notes a checkpoint every Stride lines,
// and At starts from the last one at or before its index. FromEncoded checks the bytes it is given
// before keeping them, because Decode reads without bounds.
constexpr uint8_t KindBits = 0x0F;
constexpr uint8_t HasValue2 = 0x10;
constexpr uint8_t HasMouse = 0x20;
static_assert(static_cast<uint8_t>(CommandKind::Check) <= KindBits, "a kind must fit the head's low bits");

// The head, three varints of at most ten bytes and the mouse byte.
constexpr size_t MaxLineBytes = 1 + 3 * 10 + 1;

// Small magnitudes of either sign in few bytes: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
uint64_t ZigZag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t UnZigZag(uint64_t z) { return static_cast<int64_t>((z >> 1) ^ (0 - (z & 1))); }

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC, 0x02.
void PutVarint(std::vector<uint8_t>& bytes, uint64_t v) {
    while (v >= 0x80) {
        bytes.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(v));
}

uint64_t GetVarint(const uint8_t*& p) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        uint8_t byte = *p++;
        v |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return v;
        }
    }
}

}  // namespace

void InputLog::push_back(const TimedLine& line) {
    // Taken before the line is written, so that the offset is that of its head and the retrace
    // that of the line before, just what Decode needs.
    if (size_ % Stride == 0) {
        checkpoints_.push_back(Checkpoint{bytes_.size(), last_});
    }
    // Room for the longest line is made first, so that the appends below never set off the
    // vector's own growth. A full 40,000 bytes ask for 54,096.
    if (bytes_.capacity() - bytes_.size() < MaxLineBytes) {
        // A quarter more, not twice as much: in a long session the log is
        // most of what is kept, and it stays near its size.
        bytes_.reserve(bytes_.size() + bytes_.size() / 4 + 4096);
    }
    const ScriptCommand& cmd = line.cmd;
    uint8_t head = static_cast<uint8_t>(cmd.kind);
    if (cmd.value2 != 0) {
        head |= HasValue2;
    }
    if (cmd.mouse != MouseKind::Present) {
        head |= HasMouse;
    }
    bytes_.push_back(head);
    // The difference wraps, and wraps back on reading: exact for any retrace.
    PutVarint(bytes_, ZigZag(static_cast<int64_t>(line.retrace - last_)));
    PutVarint(bytes_, ZigZag(cmd.value));
    if (cmd.value2 != 0) {
        PutVarint(bytes_, ZigZag(cmd.value2));
    }
    if (cmd.mouse != MouseKind::Present) {
        bytes_.push_back(static_cast<uint8_t>(cmd.mouse));
    }
    last_ = line.retrace;
    ++size_;
}

// `offset` must be at a head, and `before` must be the retrace of the line before it. Fields whose
// flag is clear keep what a new ScriptCommand has, so its defaults must match the values push_back
// leaves out. Returns the bytes read.
size_t InputLog::Decode(size_t offset, uint64_t before, TimedLine& line) const {
    const uint8_t* start = bytes_.data() + offset;
    const uint8_t* p = start;
    uint8_t head = *p++;
    line.cmd = ScriptCommand{};
    line.cmd.kind = static_cast<CommandKind>(head & KindBits);
    line.retrace = before + static_cast<uint64_t>(UnZigZag(GetVarint(p)));
    line.cmd.value = UnZigZag(GetVarint(p));
    if (head & HasValue2) {
        line.cmd.value2 = static_cast<int32_t>(UnZigZag(GetVarint(p)));
    }
    if (head & HasMouse) {
        line.cmd.mouse = static_cast<MouseKind>(*p++);
    }
    return static_cast<size_t>(p - start);
}

InputLog::Cursor InputLog::end() const {
    Cursor cursor;
    cursor.log_ = this;
    cursor.index_ = size_;
    cursor.next_ = bytes_.size();
    cursor.line_.retrace = last_;
    return cursor;
}

InputLog::Cursor InputLog::begin() const { return At(0); }

InputLog::Cursor InputLog::At(size_t index) const {
    if (index >= size_) {
        return end();
    }
    Cursor cursor;
    cursor.log_ = this;
    cursor.index_ = index / Stride * Stride;
    const Checkpoint& from = checkpoints_[index / Stride];
    cursor.next_ = from.offset + Decode(from.offset, from.retrace, cursor.line_);
    while (cursor.index_ < index) {
        ++cursor.index_;
        cursor.next_ += Decode(cursor.next_, cursor.line_.retrace, cursor.line_);
    }
    return cursor;
}

// Stepping off the last line raises index_ to size_ and decodes nothing; a further step changes
// nothing.
InputLog::Cursor& InputLog::Cursor::operator++() {
    if (index_ < log_->size_ && ++index_ < log_->size_) {
        next_ += log_->Decode(next_, line_.retrace, line_);
    }
    return *this;
}

TimedLine InputLog::operator[](size_t index) const { return *At(index); }

void InputLog::resize(size_t count) {
    if (count >= size_) {
        return;
    }
    if (count == 0) {
        clear();
        return;
    }
    Cursor kept = At(count - 1);  // the last line kept
    bytes_.resize(kept.next_);
    checkpoints_.resize((count + Stride - 1) / Stride);
    size_ = count;
    // The next line's difference counts from here; a stale value would shift the retraces after
    // the cut.
    last_ = kept.line_.retrace;
}

void InputLog::clear() {
    bytes_.clear();
    checkpoints_.clear();
    size_ = 0;
    last_ = 0;
}

void InputLog::Append(const InputLog& other) {
    // The copy gives the loop a log that stays as it is while push_back adds to this one.
    if (&other == this) {
        const InputLog copy = other;
        Append(copy);
        return;
    }
    // Each line again: the first one's retrace counts from this log's last.
    for (const TimedLine& line : other) {
        push_back(line);
    }
}

size_t InputLog::Bytes() const { return bytes_.capacity() + checkpoints_.capacity() * sizeof(Checkpoint); }

// A line depends only on those before it, so the first `count` lines can be read by themselves.
// Their number is not in the bytes and must be given to FromEncoded.
std::string InputLog::Encoded(size_t count) const {
    const size_t end = count >= size_ ? bytes_.size() : count == 0 ? 0 : At(count - 1).next_;
    return std::string(reinterpret_cast<const char*>(bytes_.data()), end);
}

namespace {

// A varint of at most ten bytes that ends before `end`.
bool ReadVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 70 && p < end; shift += 7) {
        const uint8_t byte = *p++;
        v |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Built in `read` and moved over at the end, so `log` is unchanged on false. Both too many and too
// few lines for `count` fail.
bool InputLog::FromEncoded(std::string_view bytes, size_t count, InputLog& log) {
    InputLog read;
    const uint8_t* const start = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* const end = start + bytes.size();
    const uint8_t* p = start;
    read.checkpoints_.reserve(count / Stride + 1);
    for (; p < end; ++read.size_) {
        if (read.size_ == count) {
            return false;
        }
        if (read.size_ % Stride == 0) {
            read.checkpoints_.push_back(Checkpoint{static_cast<size_t>(p - start), read.last_});
        }
        const uint8_t head = *p++;
        uint64_t retrace = 0, value = 0, value2 = 0;
        if ((head & ~(KindBits | HasValue2 | HasMouse)) != 0 ||
            (head & KindBits) > static_cast<uint8_t>(CommandKind::Check) || !ReadVarint(p, end, retrace) ||
            !ReadVarint(p, end, value) || ((head & HasValue2) && !ReadVarint(p, end, value2))) {
            return false;
        }
        // Decode narrows value2 to 32 bits, so a number that would change there is refused.
        if (UnZigZag(value2) != static_cast<int32_t>(UnZigZag(value2))) {
            return false;
        }
        if (head & HasMouse) {
            if (p == end || *p > static_cast<uint8_t>(MouseKind::Silent)) {
                return false;
            }
            ++p;
        }
        // Summed with the same wrapping as in Decode, so that later checkpoints and last_ hold the
        // retraces it will reach.
        read.last_ += static_cast<uint64_t>(UnZigZag(retrace));
    }
    if (read.size_ != count) {
        return false;
    }
    read.bytes_.assign(start, end);
    log = std::move(read);
    return true;
}
