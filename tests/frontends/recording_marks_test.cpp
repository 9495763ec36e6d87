// SPDX-License-Identifier: MIT
// Marks in a recording: every sink cut back to a mark holds what it held
// there and goes on from it, a killed process's compressed file still reads
// whole after a cut, and a recorder rewound to a mark writes on as if
// nothing had come since.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frontends/session/recorder.h"
#include "frontends/session/session_file.h"
#include "support/files.h"
#include "support/process.h"
#include "support/script_line.h"
#include "support/test_machine.h"

namespace {

// Lines as a recording has them, each new: moves, and checks whose random
// digits keep the compressed file large.
std::string Lines(uint32_t& seed, int count) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (seed % 3 == 0) {
            std::snprintf(line, sizeof line, "move %d %d\n", static_cast<int>(seed >> 28) - 8,
                          static_cast<int>(seed >> 24 & 15) - 8);
        } else {
            std::snprintf(line, sizeof line, "check 0x%08x\n", seed);
        }
        text += line;
    }
    return text;
}

enum class Op : uint8_t {
    Write,    // n lines
    Mark,     // into slot n
    Cut,      // to the mark in slot n
    Refused,  // a cut to slot n, which the recording no longer reaches
    Flush,    // and what is stored then reads as the text so far
    Rewind,
};
struct Step {
    Op op;
    int n = 0;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

constexpr Step W(int lines) { return {Op::Write, lines}; }
constexpr Step M(int slot) { return {Op::Mark, slot}; }
constexpr Step C(int slot) { return {Op::Cut, slot}; }
constexpr Step X(int slot) { return {Op::Refused, slot}; }
constexpr Step F{Op::Flush};
constexpr Step R{Op::Rewind};

const Case Cases[] = {
    {"a cut, then other lines", {W(5), M(0), W(7), C(0), W(3)}},
    {"a cut past stored bytes", {W(5), M(0), W(7), F, C(0), F, W(3), F}},
    {"cuts in a row to one mark", {W(4), M(0), W(3), C(0), W(2), C(0), W(6), F, C(0), F, W(1)}},
    {"an older mark after a newer one", {W(3), M(0), W(3), M(1), W(3), C(1), W(2), F, C(0), W(2), F}},
    {"a new mark after a cut", {W(3), M(0), W(3), C(0), W(2), M(1), W(2), F, C(1), W(1), C(0), W(2), F}},
    {"a mark at the start", {M(0), W(5), F, C(0), F, W(2)}},
    {"marks and cuts with nothing between", {W(3), F, M(0), M(1), C(0), C(1), F, W(2), F}},
    {"a mark no longer reached", {W(3), M(0), W(3), M(1), C(0), X(1), W(2), F}},
    {"starting over among marks", {W(3), M(0), W(2), R, W(2), M(1), W(3), C(1), F, W(1)}},
    // Compressed, each of these is more than the file's output buffer.
    {"large stretches", {W(20000), M(0), W(20000), C(0), W(20000), F, M(1), W(20000), F, C(1), F}},
};

// Where a text differs from the one wanted, rather than both whole.
testing::AssertionResult Same(const std::string& got, const std::string& want) {
    if (got == want) {
        return testing::AssertionSuccess();
    }
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    return testing::AssertionFailure() << got.size() << " bytes, not " << want.size() << "; from byte " << at << ": \""
                                       << got.substr(at, 40) << "\" for \"" << want.substr(at, 40) << "\"";
}

enum class Kind : uint8_t { Memory, Plain, Gzip, Tee };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Memory: return "Memory";
        case Kind::Plain: return "Plain";
        case Kind::Gzip: return "Gzip";
        case Kind::Tee: return "Tee";
    }
    return "";
}
void PrintTo(Kind kind, std::ostream* out) { *out << Name(kind); }

class SinkMarks : public testing::TestWithParam<Kind> {
protected:
    // A new sink of the kind, its files made anew (new names: a recording
    // replacing a file is written beside it until it is closed).
    void Open() {
        std::remove(Plain().c_str());
        std::remove(Gzip().c_str());
        std::string error;
        std::unique_ptr<SessionSink> plain, gzip;
        if (GetParam() == Kind::Plain || GetParam() == Kind::Tee) {
            plain = CreateSessionFile(Plain(), false, error);
            ASSERT_TRUE(plain) << error;
        }
        if (GetParam() == Kind::Gzip || GetParam() == Kind::Tee) {
            gzip = CreateSessionFile(Gzip(), true, error);
            ASSERT_TRUE(gzip) << error;
        }
        switch (GetParam()) {
            case Kind::Memory: {
                auto memory = std::make_unique<MemorySink>();
                memory_ = memory.get();
                sink_ = std::move(memory);
                break;
            }
            case Kind::Plain: sink_ = std::move(plain); break;
            case Kind::Gzip: sink_ = std::move(gzip); break;
            // The compressed file second, whose place the tee's mark keeps apart.
            case Kind::Tee: sink_ = std::make_unique<TeeSink>(std::move(plain), std::move(gzip)); break;
        }
    }

    std::string Plain() const { return dir_.path() + "/r.m13s"; }
    std::string Gzip() const { return dir_.path() + "/r.m13s.gz"; }

    // What each part holds now, as it lies in storage.
    void ExpectHeld(const std::string& want) const {
        if (memory_ != nullptr) {
            EXPECT_TRUE(Same(memory_->Text(), want));
        }
        if (GetParam() == Kind::Plain || GetParam() == Kind::Tee) {
            EXPECT_TRUE(Same(ReadFile(Plain()), want)) << "plain file";
        }
        if (GetParam() == Kind::Gzip || GetParam() == Kind::Tee) {
            std::string text, error;
            EXPECT_TRUE(ReadScriptFile(Gzip(), text, error)) << error;
            EXPECT_TRUE(Same(text, want)) << "compressed file";
        }
    }

    ScratchDir dir_;
    std::unique_ptr<SessionSink> sink_;
    MemorySink* memory_ = nullptr;
};

// Each case against the text it should leave: the kept lines and the
// other ones, as a sink that was only ever written those would hold.
TEST_P(SinkMarks, ACutLeavesWhatWasHeldAtTheMark) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_TRUE(sink_);
        std::string want;
        uint32_t seed = 1;
        SinkMark marks[2];
        size_t marked[2] = {};
        std::string error;
        for (const Step& step : c.steps) {
            switch (step.op) {
                case Op::Write: {
                    const std::string text = Lines(seed, step.n);
                    ASSERT_TRUE(sink_->Write(text, error)) << error;
                    want += text;
                    break;
                }
                case Op::Mark:
                    ASSERT_TRUE(sink_->Mark(marks[step.n], error)) << error;
                    marked[step.n] = want.size();
                    break;
                case Op::Cut:
                    ASSERT_TRUE(sink_->TruncateTo(marks[step.n], error)) << error;
                    want.resize(marked[step.n]);
                    break;
                case Op::Refused:
                    EXPECT_FALSE(sink_->TruncateTo(marks[step.n], error));
                    EXPECT_EQ(error, PastTheEnd);
                    break;
                case Op::Flush:
                    // As a killed process would leave it: no end yet.
                    ASSERT_TRUE(sink_->Flush(error)) << error;
                    ExpectHeld(want);
                    break;
                case Op::Rewind:
                    ASSERT_TRUE(sink_->Rewind(error)) << error;
                    want.clear();
                    break;
            }
        }
        ASSERT_TRUE(sink_->Close(error)) << error;
        ExpectHeld(want);
        if ((GetParam() == Kind::Gzip || GetParam() == Kind::Tee) && OnPath("gzip")) {
            // An ordinary .gz to other readers: its CRC and length check out.
            ProcessResult run = RunProcess("gzip", {.args = {"-dc", Gzip()}});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(Same(run.out, want)) << "gzip -dc";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachSink, SinkMarks, testing::Values(Kind::Memory, Kind::Plain, Kind::Gzip, Kind::Tee),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(Name(info.param)); });

// Retrace by retrace to `to`, as a session runs: each second's check.
void RunTo(TestMachine& machine, Recorder& recorder, uint64_t to) {
    for (uint64_t r = MachineRetraces() + 1; r <= to; ++r) {
        machine.PassTime(r * RetracePeriod);
        recorder.RetraceDone(r);
    }
}

// A recorder rewound to a mark, the machine put back there, writes on
// exactly as one that never wrote what came after the mark: the waits
// count from the line before the mark, the line numbers from its count.
TEST(RecordingMarks, ARewoundRecorderGoesOnAsIfNothingCameSince) {
    const MachineConfig config;
    auto kept = [&](TestMachine& machine, Recorder& recorder) {
        recorder.Begin(config);
        RunTo(machine, recorder, 30);
        recorder.Input(ScriptLine(CommandKind::Press, 0));
        RunTo(machine, recorder, 75);  // past a check
        recorder.Input(ScriptLine(CommandKind::Move, 4, -2));
        RunTo(machine, recorder, 80);
    };
    auto after = [&](TestMachine& machine, Recorder& recorder) {
        RunTo(machine, recorder, 100);
        EXPECT_EQ(recorder.Input(ScriptLine(CommandKind::Release, 0)), 13u);
        RunTo(machine, recorder, 150);
        recorder.Finish(0x1234abcd, "exit status 0");
    };

    auto sink = std::make_unique<MemorySink>();
    const MemorySink& rewound = *sink;
    Recorder recorder(std::move(sink), "memory");
    RecordingMark mark;
    {
        TestMachine machine(config);
        kept(machine, recorder);
        ASSERT_TRUE(recorder.Mark(mark));
        RunTo(machine, recorder, 90);
        recorder.Input(ScriptLine(CommandKind::Key, 0x1B, 0x01));
        RunTo(machine, recorder, 200);  // past more checks
    }
    {
        TestMachine machine(config);  // back at the mark, as a snapshot puts it
        machine.PassTime(80 * RetracePeriod);
        ASSERT_TRUE(recorder.RewindTo(mark));
        after(machine, recorder);
    }

    auto straightSink = std::make_unique<MemorySink>();
    const MemorySink& straight = *straightSink;
    Recorder reference(std::move(straightSink), "memory");
    TestMachine machine(config);
    kept(machine, reference);
    after(machine, reference);

    EXPECT_EQ(rewound.Text(), straight.Text());
    EXPECT_EQ(recorder.LinesWritten(), reference.LinesWritten());
}

// A mark or a cut that fails is a write that fails: one warning, and the
// session goes on unrecorded.
TEST(RecordingMarks, AFailedRewindStopsTheRecording) {
    struct Failure {
        const char* name;
        const char* file;  // "" for memory
        bool compress;
        std::string reason;
    };
    const Failure failures[] = {
        {"a full disk under a plain file", "/dev/full", false, std::strerror(ENOSPC)},
        {"a full disk under a compressed file", "/dev/full", true, std::strerror(ENOSPC)},
        {"a mark no longer reached", "", false, PastTheEnd},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Before the file is made: capturing flushes every open stream.
        testing::internal::CaptureStderr();
        std::string error;
        std::unique_ptr<SessionSink> sink =
            f.file[0] != '\0' ? CreateSessionFile(f.file, f.compress, error) : std::make_unique<MemorySink>();
        ASSERT_TRUE(sink) << error;
        Recorder recorder(std::move(sink), "r.m13s");
        recorder.Begin(MachineConfig{});
        RecordingMark older, newer;
        ASSERT_TRUE(recorder.Mark(older));
        recorder.Input(ScriptLine(CommandKind::Press, 0));
        ASSERT_TRUE(recorder.Mark(newer));
        if (f.file[0] == '\0') {
            ASSERT_TRUE(recorder.RewindTo(older));
        }
        EXPECT_FALSE(recorder.RewindTo(newer));
        EXPECT_FALSE(recorder.Recording());
        EXPECT_FALSE(recorder.Mark(newer));
        EXPECT_FALSE(recorder.RewindTo(older));
        EXPECT_EQ(recorder.Input(ScriptLine(CommandKind::Release, 0)), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "m13paint: cannot write the recording r.m13s: " + f.reason + "; the session goes on unrecorded\n");
    }
}

}  // namespace

// What a copy of the text kept needs again after each change (what a drawing
// sent live sends): from the length the recorder says is unchanged, the copy
// before it still true, through a stroke, a cut back to a mark and a restart.
TEST(RecordingMarks, TheTextUnchangedSinceTheLastLookIsTrueAfterACutAndARestart) {
    const MachineConfig config;
    Recorder recorder(nullptr, "memory");
    recorder.KeepText(true);
    std::string copy;
    auto look = [&](const char* what) {
        const uint64_t unchanged = recorder.TakeTextUnchanged();
        const std::string& text = recorder.Text();
        EXPECT_LE(unchanged, std::min(copy.size(), text.size())) << what;
        EXPECT_EQ(copy.substr(0, unchanged), text.substr(0, unchanged)) << what;
        copy = text;
        return unchanged;
    };
    TestMachine machine(config);
    recorder.Begin(config);
    RunTo(machine, recorder, 30);
    recorder.Input(ScriptLine(CommandKind::Press, 0));
    EXPECT_EQ(look("the first look"), 0u);
    EXPECT_EQ(look("nothing since"), copy.size());
    RecordingMark mark;
    ASSERT_TRUE(recorder.Mark(mark));
    RunTo(machine, recorder, 90);  // past a check
    recorder.Input(ScriptLine(CommandKind::Move, 4, -2));
    const uint64_t before = copy.size();
    EXPECT_EQ(look("a stroke on"), before);
    ASSERT_TRUE(recorder.RewindTo(mark));
    recorder.Input(ScriptLine(CommandKind::Release, 0));
    EXPECT_LE(look("cut back to the mark, then on"), mark.text);
    recorder.Restart(config);
    EXPECT_EQ(look("told anew"), 0u);
}
