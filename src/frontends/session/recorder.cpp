// SPDX-License-Identifier: MIT
#include "recorder.h"

#include <algorithm>
#include <cstdio>

#include "../messages.h"
#include "frame_check.h"
#include "input.h"

// Writes a running session out as script text, to a sink, to a copy in memory, or to both. Input
// and RetraceDone first write a wait when machine time has moved on, then their own line; kept
// lines told again are batched instead. Waits are differences against written_, so a cut back or a
// fresh start has to set it along with the counts of lines and inputs. A sink that fails is
// dropped, and recording then goes on only if the text is also kept in memory. After Finish no
// call adds text.
Recorder::Recorder(std::unique_ptr<SessionSink> sink, std::string name)
    : sink_(std::move(sink)), name_(std::move(name)) {}

void Recorder::Warn(const std::string& error) const {
    std::fputs(("m13paint: " + Say(Text::RecordingGoesOnUnrecorded, {name_, error}) + "\n").c_str(), stderr);
}

void Recorder::Fail(const std::string& error) {
    // One warning, and the drawing goes on unrecorded.
    Warn(error);
    // The close may fail as well, but the warning has been given, so its message is dropped.
    // Without the sink, Active() holds only while text is kept in memory.
    std::string ignored;
    sink_->Close(ignored);
    sink_.reset();
}

void Recorder::Put(std::string_view text) {
    // The copy in memory is extended before the sink is tried, so it has the text even when the
    // write fails.
    if (keepText_) {
        text_.append(text);
    }
    std::string error;
    if (sink_ && !sink_->Write(text, error)) {
        Fail(error);
    }
}

void Recorder::Line(std::string_view text) {
    if (!Active()) {
        return;
    }
    line_.assign(text);
    EndLine();
}

void Recorder::Line(const ScriptCommand& cmd) {
    if (!Active()) {
        return;
    }
    line_.clear();
    AppendLine(line_, cmd);
    EndLine();
}

void Recorder::EndLine() {
    line_ += '\n';
    Put(line_);
    // Put may just have lost the sink. With no text kept either, the line went nowhere and is not
    // counted.
    if (Active()) {
        ++lines_;
    }
}

std::string Recorder::TextUpToNow(std::string_view soFar, uint32_t frameCheck) const {
    std::string text(soFar);
    // Finish has already written the last wait and check, so the text stands as it is.
    if (finished_) {
        return text;
    }
    uint64_t now = MachineRetraces();
    // The wait goes only into the returned copy; written_ stays, so the recording itself is
    // unchanged. With the last line at 120 and the machine at 150, the copy gets "wait 30".
    if (now > written_) {
        text += "wait " + std::to_string(now - written_) + "\n";
    }
    ScriptCommand check;
    check.kind = CommandKind::Check;
    check.value = frameCheck;
    // At power-on, before any retrace, the program has not run: nothing to check.
    if (now > 0) {
        text += FormatLine(check) + "\n";
    }
    return text;
}

void Recorder::Begin(const MachineConfig& config) {
    // Two digits at least, as the clock is written everywhere.
    auto two = [](unsigned n) {
        std::string digits = std::to_string(n);
        if (n < 10) {
            digits.insert(digits.begin(), '0');
        }
        return digits;
    };
    Line("# m13paint " M13PAINT_VERSION " session, format " + std::to_string(SessionFormat));
    Line("clock " + two(config.clock.hours) + ":" + two(config.clock.minutes) + ":" + two(config.clock.seconds) + "." +
         two(config.clock.hundredths));
    Line("heap " + std::to_string(config.heapBytes));
    Line("mouse " + std::string(MouseKindName(config.mouse)));
    Line("mouse buttons " + std::to_string(config.mouseButtons));
    written_ = MachineRetraces();
}

bool Recorder::Forget() {
    if (!Active()) {
        return false;
    }
    std::string error;
    // A sink that cannot rewind is dropped, but with text kept in memory the session can still be
    // told anew, so this goes on to clear the counts. written_ is left to the caller: Begin and
    // Adopt each set it.
    if (sink_ && !sink_->Rewind(error)) {
        Fail(error);
        if (!Active()) {
            return false;
        }
    }
    text_.clear();
    textUnchanged_ = 0;
    lines_ = 0;
    inputs_ = 0;
    flushedAt_ = 0;
    return true;
}

void Recorder::Restart(const MachineConfig& config) {
    if (Forget()) {
        Begin(config);
    }
}

// The same lines as Input and RetraceDone wrote them, in large writes: an
// hour of drawing is half a million of them.
constexpr size_t RewriteChunk = 1 << 16;

void Recorder::Rewrite(const MachineConfig& config, const InputLog& lines, size_t count) {
    std::string text;
    BeginRewrite(config, text);
    // A count beyond the log is cut to its size. The loop also stops early once nothing takes the
    // lines any more.
    count = std::min(count, lines.size());
    InputLog::Cursor line = lines.begin();
    for (size_t i = 0; i < count && Active(); ++i, ++line) {
        RewriteLine(*line, text);
    }
    EndRewrite(text);
}

void Recorder::RewriteFrom(const RecordingMark& mark, const InputLog& lines, size_t from, size_t count) {
    if (!RewindTo(mark)) {
        return;
    }
    std::string text;
    text.reserve(RewriteChunk + 128);
    count = std::min(count, lines.size());
    // RewindTo has put written_ back to the mark's retrace, so the first wait counts from there: a
    // mark written at 300 and a next line at 360 give "wait 60".
    for (InputLog::Cursor line = lines.At(from); line.Index() < count && Active(); ++line) {
        RewriteLine(*line, text);
    }
    EndRewrite(text);
}

void Recorder::Adopt(CompressedStart start, std::string text, const RecordingMark& at) {
    if (!Forget()) {
        return;
    }
    // The minimum keeps a text shorter than the mark from being padded with zero bytes.
    text.resize(std::min<size_t>(text.size(), at.text));
    if (keepText_) {
        text_ = std::move(text);
    }
    // Taken only after the move above, so that it views the string that now holds the text.
    const std::string_view told = keepText_ ? std::string_view(text_) : std::string_view(text);
    start.text = told;
    start.window = told.substr(told.size() - std::min(told.size(), CompressionWindow));
    lines_ = at.lines;
    written_ = at.written;
    inputs_ = at.inputs;
    std::string error;
    // With a copy kept, the text lives in text_ and the sink may only read it through `start`;
    // otherwise the string itself is handed over.
    if (sink_ && !(keepText_ ? sink_->Adopt(start, error) : sink_->AdoptText(start, std::move(text), error))) {
        Fail(error);
    }
    Flush();
}

void Recorder::BeginRewrite(const MachineConfig& config, std::string& text) {
    Restart(config);
    // Begin set it to where the machine stands now, but the kept lines are timed from power-on: a
    // first line at retrace 100 must get "wait 100".
    written_ = 0;  // the machine lines are those of power-on
    text.reserve(RewriteChunk + 128);
}

void Recorder::RewriteLine(const TimedLine& line, std::string& text) {
    // Lines at the same retrace share one wait. The counts are kept here because batched text goes
    // straight to Put, past EndLine.
    if (line.retrace > written_) {
        text += "wait ";
        text += std::to_string(line.retrace - written_);
        text += '\n';
        ++lines_;
        written_ = line.retrace;
    }
    AppendLine(text, line.cmd);
    text += '\n';
    ++lines_;
    if (line.cmd.kind != CommandKind::Check) {
        ++inputs_;
    }
    if (text.size() >= RewriteChunk) {
        Put(text);
        text.clear();
    }
}

void Recorder::EndRewrite(std::string& text) {
    if (Active() && !text.empty()) {
        Put(text);
    }
    Flush();
}

void Recorder::WaitUntilNow() {
    uint64_t now = MachineRetraces();
    // When no time has passed nothing is written; the parser would refuse a "wait 0".
    if (now > written_) {
        ScriptCommand wait;
        wait.kind = CommandKind::Wait;
        wait.value = static_cast<int64_t>(now - written_);
        Line(wait);
        written_ = now;
    }
}

uint32_t Recorder::Input(const ScriptCommand& cmd) {
    WaitUntilNow();
    Line(cmd);
    if (Active()) {
        ++inputs_;
    }
    // The count after the write is the line's own number, from 1 as the parser counts. Active() is
    // asked again because the write may have ended the recording.
    return Active() ? lines_ : 0;
}

std::optional<uint32_t> Recorder::RetraceDone(uint64_t retrace, std::optional<uint32_t> known) {
    if (!Active() || retrace % RetracesPerSecond != 0) {
        return std::nullopt;
    }
    WaitUntilNow();
    ScriptCommand check;
    check.kind = CommandKind::Check;
    check.value = known ? *known : MachineFrameCheck();
    Line(check);
    // What a process killed while the drawing goes on can lose.
    if (!sink_ || !sink_->FlushesCostBytes() || retrace >= flushedAt_ + FlushSpacing) {
        Flush();
    }
    return static_cast<uint32_t>(check.value);
}

void Recorder::Finish(uint32_t frameCheck, const std::string& comment) {
    if (!Active()) {
        return;
    }
    WaitUntilNow();
    // A run that ended before its first retrace (at start-up) has no picture
    // a replay could check: its lines before the first wait run at power-on,
    // before the program. The wait lets the program run to its end there.
    if (MachineRetraces() > 0) {
        ScriptCommand check;
        check.kind = CommandKind::Check;
        check.value = frameCheck;
        Line(check);
    }
    Line("wait 1");
    Line("# " + comment);
    // From here Active() is false, so a late Input or RetraceDone cannot add lines after the
    // closing comment.
    finished_ = true;
    if (!sink_) {
        return;  // the last lines failed
    }
    // The sink stays, closed: a recording kept in memory is read after.
    closed_ = std::move(sink_);
    std::string error;
    // Warn and not Fail, which would use sink_, already moved away here.
    if (!closed_->Close(error)) {
        Warn(error);
    }
}

void Recorder::Flush() {
    std::string error;
    if (sink_ && !sink_->Flush(error)) {
        Fail(error);
    }
    flushedAt_ = MachineRetraces();
}

bool Recorder::Mark(RecordingMark& mark) {
    if (!Active()) {
        return false;
    }
    std::string error;
    // Clears what an earlier use of `mark` left; without a sink it stays all zero.
    mark.sink = SinkMark{};
    if (sink_ && !sink_->Mark(mark.sink, error)) {
        Fail(error);
        return false;
    }
    mark.lines = lines_;
    mark.written = written_;
    mark.inputs = inputs_;
    // Without a copy of its own, the text told so far is the sink's.
    mark.text = keepText_ ? text_.size() : mark.sink.text;
    flushedAt_ = MachineRetraces();
    return true;
}

bool Recorder::RewindTo(const RecordingMark& mark) {
    if (!Active()) {
        return false;
    }
    std::string error;
    if (sink_ && !sink_->TruncateTo(mark.sink, error)) {
        Fail(error);
        return false;
    }
    if (keepText_) {
        // Growing the text to reach the mark would fill it with zero bytes.
        if (mark.text > text_.size()) {
            return false;
        }
        text_.resize(mark.text);
        textUnchanged_ = std::min<uint64_t>(textUnchanged_, mark.text);
    }
    lines_ = mark.lines;
    written_ = mark.written;
    inputs_ = mark.inputs;
    // Machine time goes back too. Left at the later retrace, flushedAt_ would hold off the next
    // spaced flush until the session had passed that point again.
    flushedAt_ = mark.written;
    return true;
}

// EndingEscapeLine searches for this wording, so the two must change together. Finish puts the "#
// " before it.
std::string EscapeEndComment(uint32_t line, uint8_t status) {
    return "ended by the Escape on line " + std::to_string(line) + "; exit status " + std::to_string(status);
}

uint32_t EndingEscapeLine(std::string_view text) {
    constexpr std::string_view Mark = "\n# ended by the Escape on line ";
    size_t at = text.rfind(Mark);
    if (at == std::string_view::npos) {
        // The search runs from the end and its pattern starts with a line break, so only a comment
        // at the start of a line counts, and the last one wins.
        return 0;
    }
    uint32_t line = 0;
    for (size_t i = at + Mark.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        line = line * 10 + static_cast<uint32_t>(text[i] - '0');
        if (line > 100'000'000) {
            return 0;
        }
    }
    return line;
}
