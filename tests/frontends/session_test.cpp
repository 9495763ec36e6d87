// SPDX-License-Identifier: MIT
// The session every host shares, driven in process with input lines: which
// inputs are undo steps, what an undo gives back, and the frame it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/fresh_start.h"
#include "app/program.h"
#include "app/tools.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/session.h"
#include "input/pointer.h"
#include "platform/devices.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace {

class SessionUndo : public testing::Test {
protected:
    void SetUp() override {
        session.KeepUndo(true);
        session.PowerOn();
        Wait(30);  // start-up done, the main loop at rest
    }

    void Wait(int retraces) {
        for (int i = 0; i < retraces; ++i) {
            ASSERT_TRUE(session.Step());
        }
    }
    void Line(CommandKind kind, int64_t value, int32_t value2 = 0) { session.Input(ScriptLine(kind, value, value2)); }
    // The program's picture without the arrow.
    std::vector<uint8_t> Picture() {
        std::vector<uint8_t> picture(64000);
        ProgramPicture(picture.data());
        return picture;
    }
    // A disc drawn with the start tool; with `cancel`, the right button
    // held as the left one goes up.
    void Stroke(bool cancel = false) {
        Line(CommandKind::Press, 0);
        Wait(3);
        Line(CommandKind::Move, 0, 12);
        Wait(3);
        if (cancel) {
            Line(CommandKind::Press, 1);
            Wait(3);
        }
        Line(CommandKind::Release, 0);
        Wait(3);
        if (cancel) {
            Line(CommandKind::Release, 1);
        }
        Wait(10);
    }
    void Click() {
        Line(CommandKind::Press, 0);
        Wait(2);
        Line(CommandKind::Release, 0);
        Wait(10);
    }

    // A clock whose colours show on the black start screen.
    static MachineConfig Config() {
        MachineConfig config;
        config.clock = DosTime{11, 0, 0, 0};
        return config;
    }
    Session session{M13Program(), Config()};
};

TEST_F(SessionUndo, AClickThatOnlyClosesABannerIsNoStep) {
    Line(CommandKind::Move, -40, -30);
    Wait(5);
    const std::vector<uint8_t> start = Picture();
    Stroke();
    const std::vector<uint8_t> drawn = Picture();
    ASSERT_NE(drawn, start);
    ASSERT_EQ(session.UndoSteps(), 1u);
    Line(CommandKind::Key, 0x20, 0x39);  // the next tool's banner
    Wait(10);
    Click();  // closes it
    ASSERT_EQ(Picture(), drawn);
    EXPECT_EQ(session.UndoSteps(), 1u);
    ASSERT_TRUE(session.Undo());
    Wait(5);
    EXPECT_EQ(Picture(), start) << "the first undo takes the stroke away";
}

TEST_F(SessionUndo, ACancelledStrokeAfterAnUndoAndARedoIsNoStep) {
    Line(CommandKind::Move, -40, -30);
    Wait(5);
    const std::vector<uint8_t> start = Picture();
    Stroke();
    const std::vector<uint8_t> drawn = Picture();
    ASSERT_TRUE(session.Undo());
    Wait(5);
    ASSERT_EQ(Picture(), start);
    ASSERT_TRUE(session.Redo());
    Wait(5);
    ASSERT_EQ(Picture(), drawn);
    Line(CommandKind::Move, 60, 20);
    Wait(5);
    Stroke(true);
    ASSERT_EQ(Picture(), drawn) << "the cancelled stroke left nothing";
    EXPECT_EQ(session.UndoSteps(), 1u);
    ASSERT_TRUE(session.Undo());
    Wait(5);
    EXPECT_EQ(Picture(), start) << "the undo takes the first stroke away";
}

// With every tool, in the sequences where undo once went wrong: a stroke
// cancelled with the right button is never an undo step, however far the
// cancel moved the arrow, and the undo after it takes the step before away.
struct Hand {
    Session& session;
    void Wait(int retraces) {
        for (int i = 0; i < retraces; ++i) {
            ASSERT_TRUE(session.Step());
        }
    }
    void Line(CommandKind kind, int64_t value, int32_t value2 = 0) { session.Input(ScriptLine(kind, value, value2)); }
    void SelectTool(uint16_t tool) {
        while (ToolSettings.CurrentTool != tool) {
            Line(CommandKind::Key, 0x20, 0x39);
            Wait(5);
            Line(CommandKind::Move, 1, 0);  // closes the banner
            Wait(5);
        }
    }
    // A drag of a few moves; with `cancel`, the right button goes down
    // before the left one goes up.
    void Drag(bool cancel, int dx, int dy) {
        Line(CommandKind::Press, 0);
        Wait(3);
        for (int i = 0; i < 3; ++i) {
            Line(CommandKind::Move, dx, dy);
            Wait(2);
        }
        if (cancel) {
            Line(CommandKind::Press, 1);
            Wait(3);
        }
        Line(CommandKind::Release, 0);
        Wait(3);
        if (cancel) {
            Line(CommandKind::Release, 1);
        }
        Wait(10);
    }
    void Undo() {
        ASSERT_TRUE(session.Undo());
        Wait(5);
    }
};

std::vector<uint8_t> Frame() { return std::vector<uint8_t>(VideoSurface, VideoSurface + 64000); }

TEST(SessionUndoCancel, ACancelledStrokeIsNoStepWithAnyToolInAnySequence) {
    enum class Before { Nothing, UndoRedo, TwoStrokesUndo, Banner, Clear };
    const std::pair<Before, const char*> sequences[] = {
        {Before::Nothing, "stroke, cancelled stroke, undo"},
        {Before::UndoRedo, "stroke, undo, redo, cancelled stroke, undo"},
        {Before::TwoStrokesUndo, "stroke, stroke, undo, cancelled stroke, undo"},
        {Before::Banner, "stroke, banner, cancelled stroke, undo"},
        {Before::Clear, "stroke, clear, cancelled stroke, undo"},
    };
    for (uint16_t tool = RandomPoints; tool <= FilledRectangleTool; ++tool) {
        for (const auto& [before, name] : sequences) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << ": " << name);
            MachineConfig config;
            config.clock = DosTime{11, 0, 0, 0};
            Session session(M13Program(), config);
            session.KeepUndo(true);
            session.PowerOn();
            Hand hand{session};
            hand.Wait(30);
            hand.SelectTool(tool);
            hand.Line(CommandKind::Move, -40, -30);
            hand.Wait(5);
            const std::vector<uint8_t> start = Frame();
            hand.Drag(false, 9, 7);
            ASSERT_NE(Frame(), start) << "the stroke drew";
            std::vector<uint8_t> expected = start;  // what the last undo gives
            switch (before) {
                case Before::Nothing: break;
                case Before::UndoRedo:
                    hand.Undo();
                    ASSERT_TRUE(session.Redo());
                    hand.Wait(5);
                    break;
                case Before::TwoStrokesUndo:
                    hand.Line(CommandKind::Move, 30, -45);  // the eraser finds text there too
                    hand.Wait(5);
                    expected = Frame();
                    hand.Drag(false, -6, 8);
                    ASSERT_NE(Frame(), expected) << "the second stroke drew";
                    expected = start;
                    hand.Undo();
                    break;
                case Before::Banner: hand.SelectTool(tool % FilledRectangleTool + 1); break;
                case Before::Clear:
                    expected = Frame();
                    hand.Line(CommandKind::Key, 0x0D, 0x1C);
                    hand.Wait(5);
                    break;
            }
            const size_t steps = session.UndoSteps();
            hand.Line(CommandKind::Move, 50, 25);
            hand.Wait(5);
            hand.Drag(true, 8, -9);
            EXPECT_EQ(session.UndoSteps(), steps) << "the cancelled stroke is no step";
            hand.Undo();
            EXPECT_TRUE(Frame() == expected) << "the undo passed over the cancelled stroke";
        }
    }
}

}  // namespace

namespace {

// Seeded random input, as a person gives it: motion, strokes (some
// cancelled), banners, clears, the editor; then undo and redo at random
// with input between. With snapshots and without, every step gives the
// same machine and the same recording.
uint64_t resumed = 0;  // restores of the last run that began at a snapshot

// A machine seen after a step, and the recording then.
struct StepSeen : MachineSeen {
    std::string recording;
};

std::vector<StepSeen> RandomRun(uint64_t seed, bool snapshots) {
    uint64_t state = seed;
    auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    };
    auto below = [&next](uint64_t n) { return static_cast<int>(next() % n); };
    MachineConfig config;
    config.clock = DosTime{8, 30, 0, 0};
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> run = UndoableSession(config, snapshots, recording);
    Session& session = *run;
    session.PowerOn();
    std::vector<StepSeen> seen;
    int held = -1, holdFor = 0, rest = 0;
    const uint64_t drawing = 3 * 60 * RetracesPerSecond;
    while (session.Step()) {
        const uint64_t r = session.Retrace();
        if (r > drawing && held < 0 && rest == 0 && session.UndoSteps() > 0 && below(3) == 0) {
            // At rest: an undo or a redo, then a pause to be seen.
            bool undo = below(3) != 0;
            if (undo ? session.Undo() : session.Redo()) {
                seen.push_back(StepSeen{SeeMachine(), recording->Text()});
            }
            rest = 40;
            if (seen.size() >= 24) {
                break;
            }
            continue;
        }
        if (rest > 0) {
            --rest;
            continue;
        }
        if (held >= 0) {
            session.Input(ScriptLine(CommandKind::Move, below(9) - 4, below(9) - 4));
            if (--holdFor == 0) {
                if (held == 0 && below(5) == 0) {
                    session.Input(ScriptLine(CommandKind::Press, 1));  // the right button cancels
                }
                session.Input(ScriptLine(CommandKind::Release, held));
                held = -1;
                rest = 20;
            }
            continue;
        }
        switch (below(8)) {
            case 0:
            case 1:
            case 2:
                held = below(6) == 0 ? 1 : 0;
                holdFor = 5 + below(60);
                session.Input(ScriptLine(CommandKind::Press, held));
                break;
            case 3:
                session.Input(ScriptLine(CommandKind::Key, 0x20, 0x39));
                rest = 10;
                break;
            case 4:
                if (below(4) == 0) session.Input(ScriptLine(CommandKind::Key, 0x0D, 0x1C));
                break;
            default: session.Input(ScriptLine(CommandKind::Move, below(41) - 20, below(41) - 20)); break;
        }
        if (held < 0 && MouseButtonsHeld() != 0) {
            for (int b = 0; b < 3; ++b) session.Input(ScriptLine(CommandKind::Release, b));
        }
    }
    resumed = session.SnapshotResumes();
    return seen;
}

}  // namespace

TEST(SessionSnapshots, RandomSessionsRestoredFromSnapshotsAreThoseRunFromPowerOn) {
    if (!SnapshotsAvailable()) {
        GTEST_SKIP() << "no snapshots in this build";
    }
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::vector<StepSeen> fast = RandomRun(seed, true);
        EXPECT_GE(resumed, fast.size() / 2) << "most restores began at a snapshot";
        const std::vector<StepSeen> slow = RandomRun(seed, false);
        EXPECT_EQ(resumed, 0u);
        ASSERT_GE(fast.size(), 10u);
        ASSERT_EQ(fast.size(), slow.size());
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].retrace, slow[i].retrace) << "step " << i;
            EXPECT_TRUE(fast[i].frame == slow[i].frame) << "step " << i;
            EXPECT_TRUE(fast[i].devices == slow[i].devices) << "step " << i;
            EXPECT_TRUE(fast[i].program == slow[i].program) << "step " << i;
            EXPECT_TRUE(fast[i].recording == slow[i].recording) << "step " << i;
        }
    }
}

namespace {

// Strokes at 5 s and 50 s, an undo at 80 s, the pointer moved, a redo to
// the end: the redo starts from a snapshot taken after the step undone,
// past what the recording holds as first written since the undo.
std::string RedoPastTheMovesAfterAnUndo(bool snapshots) {
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> run = UndoableSession(config, snapshots, recording);
    Session& session = *run;
    session.PowerOn();
    auto at = [&](uint64_t seconds) {
        while (session.Retrace() < seconds * RetracesPerSecond) {
            EXPECT_TRUE(session.Step());
        }
    };
    for (uint64_t start : {5u, 50u}) {
        at(start);
        session.Input(ScriptLine(CommandKind::Press, 0));
        at(start + 1);
        session.Input(ScriptLine(CommandKind::Move, 0, 15));
        at(start + 2);
        session.Input(ScriptLine(CommandKind::Release, 0));
    }
    at(80);
    EXPECT_TRUE(session.Undo());
    for (int i = 0; i < 70; ++i) {
        EXPECT_TRUE(session.Step());
        session.Input(ScriptLine(CommandKind::Move, i % 2 == 0 ? 3 : -3, 1));
    }
    EXPECT_TRUE(session.Redo());
    if (snapshots) {
        EXPECT_EQ(session.SnapshotResumes(), 2u);
    }
    EXPECT_TRUE(session.Step());
    return recording->Text();
}

}  // namespace

TEST(SessionRecording, ARedoAfterMovesTellsTheTimelineAsARunFromPowerOnDoes) {
    if (!SnapshotsAvailable()) {
        GTEST_SKIP() << "no snapshots in this build";
    }
    const std::string fast = RedoPastTheMovesAfterAnUndo(true);
    EXPECT_GT(fast.size(), 1000u);
    EXPECT_EQ(fast, RedoPastTheMovesAfterAnUndo(false));
}

namespace {

// A replay of `input` followed by `tail`, taken over by the person at
// retrace `takeAt`; the machine as it stands at the hand-over, and the
// session's recording once the person's Escape has ended the run.
struct TakenOver {
    MachineSeen seen;
    bool completed = true;
    std::string recording;
    int status = -1;
};

TakenOver TakeOverAt(const std::string& input, const std::string& tail, uint64_t takeAt) {
    TakenOver result;
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(input + tail, "replay.m13s", script, error)) << error;
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> session = UndoableSession(config, true, recording);
    session->SetScript(std::make_unique<ScriptPlayer>(std::move(script), "replay.m13s"), Session::ScriptEnd::HandOver);
    session->PowerOn();
    while (session->Retrace() < takeAt) {
        EXPECT_TRUE(session->Step());
    }
    session->TakeOverScript();
    EXPECT_TRUE(session->Scripted()) << "the hand-over comes with the next retrace start";
    EXPECT_TRUE(session->Step());
    EXPECT_FALSE(session->Scripted());
    EXPECT_TRUE(session->TakeHandOver());
    EXPECT_TRUE(session->ScriptTakenOver());
    EXPECT_EQ(session->ScriptMessage(), "");
    result.completed = session->ScriptCompleted();
    result.seen = SeeMachine();
    session->Input(ScriptLine(CommandKind::Key, 0x1B, 0x01));
    while (session->Step()) {
    }
    result.status = session->Status();
    result.recording = recording->Text();
    return result;
}

}  // namespace

// Taken over, a replay plays the rest of its input at once and hands over
// where its last input leaves the machine, however long the waits after
// it; the person's input then goes on from there, and the session's
// recording holds both.
TEST(SessionTakeOver, TheRestOfTheInputPlaysAtOnceAndWhatFollowsItIsNotPlayed) {
    const std::string input =
        "wait 30\nmove -40 -30\nwait 5\npress left\nwait 4\nmove 0 12\nwait 4\nrelease left\nwait 3\nkey enter\n";
    const uint64_t lastInput = 46;
    for (const char* tail : {"", "wait 4294967295\n", "wait 20\ncheck 0x12345678\nwait 4294967295\nwait 9\n"}) {
        for (uint64_t takeAt : {uint64_t{3}, uint64_t{40}, uint64_t{60}}) {
            if (*tail == '\0' && takeAt > lastInput) continue;  // done by then
            SCOPED_TRACE(testing::Message() << "tail '" << tail << "', taken over at " << takeAt);
            const TakenOver taken = TakeOverAt(input, tail, takeAt);
            EXPECT_FALSE(taken.completed);
            // The machine as a replay of the input alone leaves it.
            Script script;
            std::string error;
            ASSERT_TRUE(ParseScript(input, "input.m13s", script, error)) << error;
            MachineConfig config;
            config.clock = DosTime{11, 0, 0, 0};
            Session plain(M13Program(), config);
            plain.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "input.m13s"),
                            Session::ScriptEnd::HandOver);
            plain.PowerOn();
            while (plain.Retrace() < std::max(takeAt + 1, lastInput)) {
                ASSERT_TRUE(plain.Step());
            }
            EXPECT_EQ(taken.seen.retrace, std::max(takeAt + 1, lastInput));
            EXPECT_TRUE(taken.seen == SeeMachine());
            // The person's Escape ended the run, and the recording says so.
            EXPECT_EQ(taken.status, 0);
            const size_t named = taken.recording.rfind("# ended by the Escape on line ");
            ASSERT_NE(named, std::string::npos) << taken.recording;
            const int line = std::stoi(taken.recording.substr(named + 30));
            size_t at = 0;
            for (int i = 1; i < line; ++i) at = taken.recording.find('\n', at) + 1;
            EXPECT_EQ(taken.recording.substr(at, 8), "key esc\n");
            EXPECT_NE(taken.recording.find("\nkey enter\n"), std::string::npos);
        }
    }
}

TEST(SessionTakeOver, AHeadlessScriptIsNotTakenOver) {
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript("wait 5\nkey enter\nwait 100\n", "run.m13s", script, error)) << error;
    Session session(M13Program(), MachineConfig{});
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "run.m13s"), Session::ScriptEnd::EndRun);
    session.PowerOn();
    ASSERT_TRUE(session.Step());
    session.TakeOverScript();
    while (session.Step()) {
    }
    EXPECT_EQ(session.Status(), 3);
    EXPECT_GE(session.Retrace(), 105u) << "played to its end";
}

// A kept session played unseen runs through most retraces without handing
// them to the host: the machine, the recording, the undo steps and the
// snapshots on the way are those of the same replay played retrace by
// retrace, and an undo right after resumes to the same machine.
TEST(SessionUnseen, PlayedThroughIsPlayedRetraceByRetrace) {
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    // Some 45 s of strokes (snapshots fall due), tools changed, a clear.
    const std::string kept = RecordSession(config, 3115, StrokesToolsAndClears);
    struct Played {
        MachineSeen seen, undone;
        std::string recording;
        size_t steps = 0, snapshots = 0;
        std::vector<std::pair<uint64_t, uint32_t>> frames;  // each retrace start the host had, and its frame check
    };
    // Unseen, `sliced` hands the host a retrace start at each look at its
    // clock, whose every look finds the slice spent.
    auto play = [&](bool unseen, bool sliced = false) {
        Played played;
        double clock = 0;
        Script script;
        std::string error;
        EXPECT_TRUE(ParseScript(kept, "kept.m13s", script, error)) << error;
        const MemorySink* recording = nullptr;
        std::unique_ptr<Session> session = UndoableSession(config, true, recording);
        auto player = std::make_unique<ScriptPlayer>(std::move(script), "kept.m13s");
        player->DropFromLine(EndingEscapeLine(kept));
        session->SetScript(std::move(player), Session::ScriptEnd::HandOver, 1, unseen);
        if (sliced) {
            session->SliceUnseen([&clock] { return ++clock; }, 0);
        }
        session->PowerOn();
        while (session->Scripted()) {
            EXPECT_TRUE(session->Step());
            played.frames.emplace_back(session->Retrace(), MachineFrameCheck());
            EXPECT_EQ(session->PlayingUnseen(), session->Scripted() && unseen);
        }
        EXPECT_TRUE(session->TakeHandOver());
        EXPECT_EQ(session->ScriptMessage(), "");
        played.seen = SeeMachine();
        played.recording = recording->Text();
        played.steps = session->UndoSteps();
        played.snapshots = session->Snapshots();
        EXPECT_TRUE(session->Undo());
        played.undone = SeeMachine();
        return played;
    };
    const Played stepped = play(false);
    for (bool sliced : {false, true}) {
        SCOPED_TRACE(sliced ? "in slices" : "at once");
        const Played through = play(true, sliced);
        EXPECT_GE(through.seen.retrace, 3114u);
        EXPECT_TRUE(through.seen == stepped.seen);
        EXPECT_EQ(through.recording, stepped.recording);
        EXPECT_GE(through.steps, 10u);
        EXPECT_EQ(through.steps, stepped.steps);
        EXPECT_GE(through.snapshots, 2u);
        EXPECT_EQ(through.snapshots, stepped.snapshots);
        EXPECT_TRUE(through.undone == stepped.undone);
        // Between slices the frame is the one retrace by retrace reaches.
        EXPECT_EQ(through.frames.size(), sliced ? 4u : 1u);
        for (const auto& [retrace, check] : through.frames) {
            ASSERT_GE(retrace, 1u);
            ASSERT_LE(retrace, stepped.frames.size());
            EXPECT_EQ(stepped.frames[retrace - 1], std::make_pair(retrace, check)) << retrace;
        }
    }
}

// A replay taken over with a wait of four billion retraces before its last
// input plays on in slices, each a retrace start the host has: it says how
// far it has got, and the person's Escape stops it there. The session so
// far, with that Escape, is a recording whose every check holds.
TEST(SessionUnseen, AnEscapeBetweenSlicesStopsTheReplayWhereItHasGot) {
    Script script;
    std::string error;
    ASSERT_TRUE(
        ParseScript("wait 30\nkey enter\nwait 10\npress left\nwait 5\nmove 0 20\nwait 5\nrelease left\n"
                    "wait 4000000000\nmove 5 5\nwait 9\n",
                    "long.m13s", script, error))
        << error;
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> session = UndoableSession(config, true, recording);
    session->SetScript(std::make_unique<ScriptPlayer>(std::move(script), "long.m13s"), Session::ScriptEnd::HandOver);
    double clock = 0;
    session->SliceUnseen([&clock] { return clock += 1; }, 8);
    session->PowerOn();
    while (session->Retrace() < 40) {
        ASSERT_TRUE(session->Step());
        EXPECT_FALSE(session->PlayingUnseen());
    }
    session->TakeOverScript();
    double progress = 0;
    for (int slice = 0; slice < 3; ++slice) {
        ASSERT_TRUE(session->Step());
        EXPECT_TRUE(session->PlayingUnseen());
        EXPECT_EQ(session->Retrace() % 1024, 0u) << "a slice ends where the clock is looked at";
        EXPECT_GT(session->ScriptProgress(), progress);
        EXPECT_LT(session->ScriptProgress(), 0.001);
        progress = session->ScriptProgress();
    }
    EXPECT_GE(session->Retrace(), 3u * 8 * 1024);
    session->TakeOverScript(' ');
    EXPECT_TRUE(session->PlayingUnseen()) << "only an Escape stops it";
    session->TakeOverScript(27);
    const uint64_t stoppedAt = session->Retrace();
    ASSERT_TRUE(session->Step());
    EXPECT_FALSE(session->Scripted());
    EXPECT_TRUE(session->TakeHandOver());
    EXPECT_TRUE(session->ScriptStopped());
    EXPECT_FALSE(session->ScriptCompleted());
    EXPECT_EQ(session->Retrace(), stoppedAt + 1);
    session->Input(ScriptLine(CommandKind::Key, 0x1B, 0x01));
    while (session->Step()) {
    }
    EXPECT_EQ(session->Status(), 0);
    const std::string kept = recording->Text();
    EXPECT_EQ(kept.find("move 5 5"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\nrelease left\n"), std::string::npos) << kept;
    ASSERT_TRUE(ParseScript(kept, "kept.m13s", script, error)) << error;
    Session again(M13Program(), config);
    again.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "kept.m13s"), Session::ScriptEnd::EndRun);
    again.PowerOn();
    while (again.Step()) {
    }
    EXPECT_EQ(again.Status(), 0) << again.EndMessage();
    EXPECT_EQ(again.Retrace(), session->Retrace());
}

namespace {

// Strokes with rests between, as a person draws: no input for long spans.
std::string RestfulDrawing(const MachineConfig& config) {
    return RecordSession(config, 900, [](uint64_t r) {
        std::vector<ScriptCommand> lines;
        const bool stroking = (r >= 100 && r < 300) || (r >= 500 && r < 700);
        if (stroking) lines.push_back(ScriptLine(CommandKind::Move, r % 2 ? 3 : -2, r % 3 ? 2 : -3));
        if (r == 110 || r == 510) lines.push_back(ScriptLine(CommandKind::Press, 0));
        if (r == 280 || r == 690) lines.push_back(ScriptLine(CommandKind::Release, 0));
        if (r == 450) lines.push_back(ScriptLine(CommandKind::Key, ' ', 0x39));
        return lines;
    });
}

// The retraces the waits of `text` add up to.
uint64_t WaitsIn(const std::string& text) {
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "part", script, error)) << error;
    uint64_t retraces = 0;
    for (const ScriptCommand& cmd : script.commands) {
        if (cmd.kind == CommandKind::Wait) retraces += static_cast<uint64_t>(cmd.value);
    }
    return retraces;
}

}  // namespace

// A recording followed as it is made, fed a few lines at a time, cut
// anywhere between lines (between a wait and the input after it too), each
// part with the retrace its maker has reached: the follower shows at every
// retrace start the frame a replay of the whole shows there, runs on
// through a rest without more lines but never past where it may, and its
// own recording is the one it followed.
TEST(SessionFollow, FedInPartsItShowsTheFramesOfTheWhole) {
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    const std::string whole = RestfulDrawing(config);
    const size_t ending = whole.rfind("check ");
    const std::string made = whole.substr(0, ending);  // as it stood before its end

    std::vector<uint32_t> wholeFrames{0};  // by retrace
    {
        Script script;
        std::string error;
        ASSERT_TRUE(ParseScript(made, "whole", script, error)) << error;
        Session session(M13Program(), config);
        session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "whole"), Session::ScriptEnd::HandOver);
        session.PowerOn();
        while (session.Scripted() && session.Step()) {
            ASSERT_EQ(session.Retrace(), wholeFrames.size());
            wholeFrames.push_back(MachineFrameCheck());
        }
    }

    for (size_t partLines : {1u, 7u, 40u}) {
        SCOPED_TRACE("parts of " + std::to_string(partLines) + " lines");
        std::vector<std::string> parts;
        for (size_t at = 0; at < made.size();) {
            size_t end = at;
            for (size_t n = 0; n < (parts.empty() ? 10 : partLines) && end < made.size(); ++n) {
                end = made.find('\n', end) + 1;
            }
            parts.push_back(made.substr(at, end - at));
            at = end;
        }
        // Each part's maker stood at the retrace start where the input after it came.
        auto runsTo = [&](size_t part) {
            std::string sofar;
            for (size_t i = 0; i <= part; ++i) sofar += parts[i];
            std::string rest;
            for (size_t i = part + 1; i < parts.size(); ++i) rest += parts[i];
            const size_t input = rest.find_first_not_of("wait0123456789 \n") == std::string::npos
                                     ? rest.size()
                                     : rest.rfind('\n', rest.find_first_not_of("wait0123456789 \n")) + 1;
            return WaitsIn(sofar) + WaitsIn(rest.substr(0, std::min(input, rest.size())));
        };
        Script first;
        std::string error;
        ASSERT_TRUE(ParseScript(parts[0], "live", first, error)) << error;
        const MemorySink* recording = nullptr;
        std::unique_ptr<Session> session = UndoableSession(config, true, recording);
        session->SetScript(std::make_unique<ScriptPlayer>(std::move(first), "live"), Session::ScriptEnd::HandOver);
        session->FollowScript();
        session->PowerOn();
        uint32_t lines = static_cast<uint32_t>(std::count(parts[0].begin(), parts[0].end(), '\n'));
        session->FeedScript(Script{}, lines, runsTo(0));
        size_t fed = 1;
        uint64_t mayRunTo = runsTo(0);
        while (true) {
            if (session->Starved()) {
                ASSERT_EQ(session->Retrace(), mayRunTo);
                if (fed == parts.size()) break;
                Script more;
                ASSERT_TRUE(ParseScript(parts[fed], "live", more, error)) << error;
                mayRunTo = runsTo(fed);
                session->FeedScript(std::move(more), lines, mayRunTo);
                lines += static_cast<uint32_t>(std::count(parts[fed].begin(), parts[fed].end(), '\n'));
                ++fed;
                continue;
            }
            ASSERT_TRUE(session->Step());
            ASSERT_TRUE(session->Scripted()) << session->ScriptMessage();
            ASSERT_LE(session->Retrace(), mayRunTo);
            ASSERT_LT(session->Retrace(), wholeFrames.size());
            ASSERT_EQ(MachineFrameCheck(), wholeFrames[session->Retrace()]) << session->Retrace();
        }
        EXPECT_EQ(session->Retrace(), wholeFrames.size() - 1);
        EXPECT_FALSE(session->TakeHandOver());
        // Its own recording is the one it followed, but for the last wait,
        // told only with the next line.
        const std::string& own = recording->Text();
        ASSERT_TRUE(made.starts_with(own));
        EXPECT_EQ(made.substr(own.size()), "wait 1\n");
    }
}

// A follower far behind catches up unseen: one Step plays all it holds and
// returns where it stands starved, with the frame of the whole there.
TEST(SessionFollow, CaughtUpUnseenItStandsWhereItsLinesEnd) {
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    const std::string whole = RestfulDrawing(config);
    const std::string made = whole.substr(0, whole.rfind("check "));
    const size_t half = made.find('\n', made.size() / 2) + 1;
    Script first, rest;
    std::string error;
    ASSERT_TRUE(ParseScript(made.substr(0, half), "live", first, error)) << error;
    ASSERT_TRUE(ParseScript(made.substr(half), "live", rest, error)) << error;
    Session session(M13Program(), config);
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(first), "live"), Session::ScriptEnd::HandOver, 1, true);
    session.FollowScript();
    session.PowerOn();
    ASSERT_TRUE(session.Step());
    EXPECT_TRUE(session.Starved());
    EXPECT_FALSE(session.PlayingUnseen());
    const uint64_t halfway = session.Retrace();
    EXPECT_EQ(halfway, WaitsIn(made.substr(0, half)));
    session.FeedScript(std::move(rest), 0, 0);
    EXPECT_GT(session.ScriptAhead(), RetracesPerSecond);
    session.CatchUp();
    ASSERT_TRUE(session.Step());
    EXPECT_TRUE(session.Starved());
    EXPECT_EQ(session.Retrace(), WaitsIn(made));
    EXPECT_TRUE(session.Scripted()) << session.ScriptMessage();
}
