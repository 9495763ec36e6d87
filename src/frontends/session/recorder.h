// SPDX-License-Identifier: MIT
// A session written down as it runs, as a script that replays it: a header
// naming the program and the format, the machine lines, then each input
// line after the wait that brings it, a check of the picture each second
// and at the end, and a closing comment with the exit status.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../platform/machine.h"
#include "frame_check.h"  // Crc32
#include "input_log.h"    // TimedLine
#include "script.h"

// A place in a recording, between two lines, that it can be cut back to:
// the length of the text before it, and what a compressed file needs to go
// on from there (a tee keeps its second part's apart).
struct SinkMark {
    uint64_t text = 0;       // bytes of text before the mark
    uint64_t stored = 0;     // bytes of the compressed file before it
    uint32_t crc = 0;        // the CRC-32 of the text before it, for the file's trailer
    uint32_t storedCrc = 0;  // the CRC-32 of the compressed bytes before it
    uint64_t stored2 = 0;    // the same three for a tee's second part
    uint32_t crc2 = 0;
    uint32_t storedCrc2 = 0;
};

// The start of a recording as another run kept it compressed, taken up to
// one of its marks: the file's bytes before the mark, which stand alone
// (the mark ends a block), and the text they hold.
struct CompressedStart {
    std::string_view stored;  // the file's first bytes, its header included
    uint64_t textBytes = 0;   // and the text they hold: its length,
    uint32_t crc = 0;         // its CRC-32,
    std::string_view window;  // its last 32 KiB (all of it when shorter),
    std::string_view text;    // and all of it, for a sink that writes text (empty when not at hand)
};
// The text a compressed stream may refer back to.
inline constexpr size_t CompressionWindow = size_t{1} << 15;

// Where a recording goes: a file (plain or compressed), or memory.
class SessionSink {
public:
    virtual ~SessionSink() = default;
    // False, with a reason in `error`, when the text could not be kept.
    virtual bool Write(std::string_view text, std::string& error) = 0;
    // Everything written so far reaches its storage, whole lines only.
    virtual bool Flush(std::string& error) = 0;
    // Whether a flush or a mark makes the stored recording larger (each
    // ends a block of compressed data), so that they come no oftener than
    // needed.
    virtual bool FlushesCostBytes() const { return false; }
    virtual bool Close(std::string& error) = 0;
    // Starts the recording over, empty (after an undo the timeline it told
    // is no longer true).
    virtual bool Rewind(std::string& error) = 0;
    // The place the recording has reached, taken between whole lines.
    virtual bool Mark(SinkMark& mark, std::string& error) = 0;
    // The recording cut back to what it held at `mark`; later writes go on
    // from there. The mark is one on the way to where the recording now
    // stands, not one dropped by a cut back before it.
    virtual bool TruncateTo(const SinkMark& mark, std::string& error) = 0;
    // The recording, still empty, begins with `start`: a compressed file
    // takes its bytes as they are rather than compressing the text again.
    virtual bool Adopt(const CompressedStart& start, std::string& error) {
        if (start.text.size() != start.textBytes) {
            error = "the start of the recording is not at hand";
            return false;
        }
        return Write(start.text, error);
    }
    // The same, from a recorder that keeps no copy of the text: `text` is
    // the text `start` holds, which a sink that keeps its text in memory
    // takes as it is rather than copying it (a long drawing's megabytes,
    // which the page's memory would keep for good).
    virtual bool AdoptText(const CompressedStart& start, std::string&& text, std::string& error) {
        static_cast<void>(text);
        return Adopt(start, error);
    }
};

// The error of a TruncateTo to a place the recording has not reached.
inline constexpr const char* PastTheEnd = "the place to go back to is past the end of the recording";

// Where a Recorder stood, for going back there (an undo that resumes from a
// snapshot taken then).
struct RecordingMark {
    SinkMark sink;
    uint32_t lines = 0;    // lines written before it
    uint64_t written = 0;  // the retrace the last of them was written at
    uint64_t inputs = 0;   // input lines before it
    uint64_t text = 0;     // bytes of text before it
};

// A recording is flushed once a second of machine time; one whose flushes
// cost bytes only once this long has gone by without a mark or a host's
// flush (a host flushes whenever it goes idle).
constexpr uint64_t FlushSpacing = 30 * RetracesPerSecond;

class Recorder {
public:
    // `name` names the recording in the one warning a failure gets.
    Recorder(std::unique_ptr<SessionSink> sink, std::string name);

    // The header and the machine lines.
    void Begin(const MachineConfig& config);
    // Everything written so far forgotten, and Begin again: the session is
    // told anew as the machine runs it again.
    void Restart(const MachineConfig& config);
    // Everything written so far forgotten, and the session told anew from
    // `count` lines kept as they were first written (inputs and checks, each
    // with the retrace it came at): the start of a run resumed from there.
    void Rewrite(const MachineConfig& config, const InputLog& lines, size_t count);
    // An input line, applied at the retrace start where the machine stands;
    // its line number in the recording (0 once recording has stopped).
    uint32_t Input(const ScriptCommand& cmd);
    // At a retrace start, after its input: the check, once a second. The
    // check written, if one was. `known`: the machine's frame check now,
    // when the caller has it already (a replay has just checked it).
    std::optional<uint32_t> RetraceDone(uint64_t retrace, std::optional<uint32_t> known = std::nullopt);
    // The end: the check of `frameCheck`, the picture as it was at the
    // last retrace start, one wait past it (the program ends before that
    // retrace, so a replay ends as the session did) and `comment`.
    void Finish(uint32_t frameCheck, const std::string& comment);
    void Flush();
    // Where the recording stands now; false once recording has stopped (or
    // stops here, after the one warning).
    bool Mark(RecordingMark& mark);
    // The recording as it was at `mark`, byte for byte, going on from there
    // as if nothing had been written since; false as Mark is.
    bool RewindTo(const RecordingMark& mark);
    // Rewound to `mark`, taken after the first `from` of `lines`, and told on
    // from there up to `count` of them: Rewrite without writing again what
    // the recording still holds.
    void RewriteFrom(const RecordingMark& mark, const InputLog& lines, size_t from, size_t count);
    // Everything written so far forgotten, and the recording begun with the
    // text `text` holds before `at`, another run's recording of this same
    // session up to its mark `at`, which `start` holds compressed (its
    // `text` and `window` are taken from `text` here): Rewrite without
    // telling or compressing again what that run wrote.
    void Adopt(CompressedStart start, std::string text, const RecordingMark& at);

    bool Recording() const { return sink_ != nullptr; }
    uint32_t LinesWritten() const { return lines_; }

    // Keeps the text written in memory too, whether or not a sink takes it
    // (a sink may be null then): what a picture carries of its session.
    void KeepText(bool on) { keepText_ = on; }
    const std::string& Text() const { return text_; }
    // The length up to which the text kept is as it was at the last call
    // (an undo cuts it back, a restart empties it): a copy taken then needs
    // only what follows.
    uint64_t TakeTextUnchanged() {
        const uint64_t unchanged = std::min<uint64_t>(textUnchanged_, text_.size());
        textUnchanged_ = text_.size();
        return unchanged;
    }
    // Input lines in the text since it began (the checks and waits not).
    uint64_t Inputs() const { return inputs_; }
    // The text so far told up to now, as a script that replays to this
    // moment: the wait to the retrace where the machine stands, and a
    // check of `frameCheck`, the picture now.
    std::string TextUpToNow(uint32_t frameCheck) const { return TextUpToNow(text_, frameCheck); }
    // The same of `soFar`, the text as a sink of the caller's keeps it.
    std::string TextUpToNow(std::string_view soFar, uint32_t frameCheck) const;

private:
    void Line(std::string_view text);
    void Line(const ScriptCommand& cmd);
    void EndLine();  // line_ ended and written
    // Everything written so far forgotten; false once recording has stopped.
    bool Forget();
    // Rewrite's parts: the start, each line kept, and the end.
    void BeginRewrite(const MachineConfig& config, std::string& text);
    void RewriteLine(const TimedLine& line, std::string& text);
    void EndRewrite(std::string& text);
    void WaitUntilNow();
    void Warn(const std::string& error) const;
    void Fail(const std::string& error);
    // Whether lines are still taken, by the sink or the text kept.
    bool Active() const { return !finished_ && (sink_ != nullptr || keepText_); }
    // `text` to the sink and the text kept; false once the sink has failed.
    void Put(std::string_view text);

    std::unique_ptr<SessionSink> sink_;
    std::unique_ptr<SessionSink> closed_;  // after Finish
    std::string name_;
    uint64_t written_ = 0;    // the retrace the last line was written at
    uint64_t flushedAt_ = 0;  // the retrace of the last flush or mark
    uint32_t lines_ = 0;
    uint64_t inputs_ = 0;
    bool keepText_ = false;
    bool finished_ = false;
    std::string text_;
    uint64_t textUnchanged_ = 0;  // the shortest text_ has been since TakeTextUnchanged
    std::string line_;            // the line being written, with its end: its room kept from one line to the next
};

// The closing comment of a session that the program ended after reading
// Escape, naming the line that brought that key:
//   # ended by the Escape on line N; exit status 0
std::string EscapeEndComment(uint32_t line, uint8_t status);
// N of such a comment in a recording's text, or 0 when it ended otherwise.
uint32_t EndingEscapeLine(std::string_view text);

// One recording into two places (a file asked for, and the kept session).
// Neither is itself a tee: a mark holds the place of two compressed files.
class TeeSink final : public SessionSink {
public:
    TeeSink(std::unique_ptr<SessionSink> first, std::unique_ptr<SessionSink> second)
        : first_(std::move(first)), second_(std::move(second)) {}
    bool Write(std::string_view text, std::string& error) override {
        return first_->Write(text, error) && second_->Write(text, error);
    }
    bool Flush(std::string& error) override { return first_->Flush(error) && second_->Flush(error); }
    bool FlushesCostBytes() const override { return first_->FlushesCostBytes() || second_->FlushesCostBytes(); }
    bool Close(std::string& error) override {
        bool first = first_->Close(error);
        return second_->Close(error) && first;
    }
    bool Rewind(std::string& error) override { return first_->Rewind(error) && second_->Rewind(error); }
    bool Mark(SinkMark& mark, std::string& error) override {
        SinkMark second;
        if (!first_->Mark(mark, error) || !second_->Mark(second, error)) {
            return false;
        }
        mark.stored2 = second.stored;
        mark.crc2 = second.crc;
        mark.storedCrc2 = second.storedCrc;
        return true;
    }
    bool TruncateTo(const SinkMark& mark, std::string& error) override {
        SinkMark second = mark;
        second.stored = mark.stored2;
        second.crc = mark.crc2;
        second.storedCrc = mark.storedCrc2;
        return first_->TruncateTo(mark, error) && second_->TruncateTo(second, error);
    }
    bool Adopt(const CompressedStart& start, std::string& error) override {
        return first_->Adopt(start, error) && second_->Adopt(start, error);
    }

private:
    std::unique_ptr<SessionSink> first_, second_;
};

// A recording kept in memory (the browser offers it for download, and keeps
// it in its storage: each second it takes what changed, the text from the
// lowest length it had since the last look, since an undo cuts it back).
// Each of its readers (Reader) has looks of its own: the storage, and a
// drawing sent live.
class MemorySink final : public SessionSink {
public:
    bool Write(std::string_view text, std::string&) override {
        text_.append(text);
        return true;
    }
    bool Flush(std::string&) override { return true; }
    bool Close(std::string&) override { return true; }
    enum Reader : uint8_t { Keeping, Live, Readers };
    bool AdoptText(const CompressedStart& start, std::string&& text, std::string& error) override {
        if (!text_.empty() || text.size() != start.textBytes) {
            return Adopt(start, error);
        }
        text_ = std::move(text);
        return true;
    }
    bool Rewind(std::string&) override {
        text_.clear();
        crcs_.resize(1);
        std::fill(std::begin(low_), std::end(low_), 0);
        return true;
    }
    bool Mark(SinkMark& mark, std::string&) override {
        mark = SinkMark{};
        mark.text = text_.size();
        mark.crc = TextCrc(text_.size());
        return true;
    }
    bool TruncateTo(const SinkMark& mark, std::string& error) override {
        if (mark.text > text_.size()) {
            error = PastTheEnd;
            return false;
        }
        text_.resize(mark.text);
        crcs_.resize(std::min<size_t>(crcs_.size(), mark.text / CrcStride + 1));
        for (uint64_t& low : low_) {
            low = std::min<uint64_t>(low, mark.text);
        }
        return true;
    }
    const std::string& Text() const { return text_; }
    // The length up to which a copy `reader` took at its last call is still
    // true; from now on the whole text is.
    uint64_t TakeUnchanged(Reader reader) {
        const uint64_t low = low_[reader];
        low_[reader] = text_.size();
        return low;
    }

private:
    // The CRC-32 of the text's first `count` bytes, which a mark carries so
    // that another run finds whether a kept copy still begins so: from the
    // CRC of the stride before, so that a mark costs a stride at most.
    uint32_t TextCrc(size_t count) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
        while (crcs_.size() * CrcStride <= count) {
            const size_t from = (crcs_.size() - 1) * CrcStride;
            crcs_.push_back(Crc32(crcs_.back(), bytes + from, CrcStride));
        }
        const size_t whole = count / CrcStride;
        return Crc32(crcs_[whole], bytes + whole * CrcStride, count - whole * CrcStride);
    }
    static constexpr size_t CrcStride = size_t{1} << 16;

    std::string text_;
    std::vector<uint32_t> crcs_{0};  // of the text's first n * CrcStride bytes, each n it has reached
    uint64_t low_[Readers] = {};
};
