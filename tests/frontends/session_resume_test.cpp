// SPDX-License-Identifier: MIT
// A replay resumed from a snapshot another run kept beside its recording:
// the same machine, recording and undo steps as a replay from power-on, and
// a snapshot that does not fit passed over for power-on. A kept file read
// only after its latest snapshot's mark gives them too.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontends/session/frame_check.h"
#include "frontends/session/session.h"
#include "frontends/session/session_file.h"
#include "support/files.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace {

MachineConfig Config() {
    MachineConfig config;
    config.clock = DosTime{11, 0, 0, 0};
    return config;
}

// Some 2.5 minutes of strokes, tools changed and clears, drawn as a person
// draws in a window (undo kept, snapshots on the way), ended by an Escape
// between two strokes: its recording, and the snapshots the window keeps
// beside it when it closes.
struct Drawn {
    std::string recording;
    std::vector<std::string> points;
    std::vector<uint64_t> retraces;
};

void DrawToTheEscape(Session& session) {
    session.PowerOn();
    while (session.Step()) {
        for (const ScriptCommand& cmd : StrokesToolsAndClears(session.Retrace())) {
            session.Input(cmd);
        }
        if (session.Retrace() == 10'560) {
            session.Input(ScriptLine(CommandKind::Key, 0x1B, 0x01));
        }
    }
}

const Drawn& KeptDrawing() {
    static const Drawn drawn = [] {
        Drawn d;
        const MemorySink* recording = nullptr;
        std::unique_ptr<Session> session = UndoableSession(Config(), true, recording);
        DrawToTheEscape(*session);
        d.recording = recording->Text();
        d.points = session->ResumePoints(3, d.retraces);
        return d;
    }();
    return drawn;
}

struct Played {
    uint64_t resumedAt = 0;
    MachineSeen seen;
    std::string recording;
    size_t steps = 0;
    std::vector<std::pair<MachineSeen, std::string>> undone;  // after each undo, then a redo
    std::vector<std::string> points;
    std::vector<uint64_t> pointRetraces;
};

// The kept recording (or `text`) continued as a window does (unseen, to
// the Escape that ended it), offered `points`; then three undos and a redo.
Played Continue(std::vector<std::string> points, const MachineConfig& config = Config(),
                const std::string& text = KeptDrawing().recording) {
    Played played;
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "kept.m13s", script, error)) << error;
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> session = UndoableSession(config, true, recording);
    auto player = std::make_unique<ScriptPlayer>(std::move(script), "kept.m13s");
    if (const uint32_t ending = EndingEscapeLine(text); ending != 0) {
        player->DropFromLine(ending);
    }
    session->SetScript(std::move(player), Session::ScriptEnd::HandOver, 1, true);
    session->OfferResumePoints(std::move(points));
    session->PowerOn();
    played.resumedAt = session->ResumedAt();
    while (session->Scripted()) {
        EXPECT_TRUE(session->Step());
    }
    EXPECT_TRUE(session->TakeHandOver());
    EXPECT_EQ(session->ScriptMessage(), "");
    played.seen = SeeMachine();
    played.recording = recording->Text();
    played.steps = session->UndoSteps();
    played.points = session->ResumePoints(3, played.pointRetraces);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(i < 3 ? session->Undo() : session->Redo());
        played.undone.emplace_back(SeeMachine(), recording->Text());
    }
    return played;
}

void ExpectSame(const Played& got, const Played& want) {
    EXPECT_TRUE(got.seen == want.seen);
    EXPECT_EQ(got.recording, want.recording);
    EXPECT_EQ(got.steps, want.steps);
    ASSERT_EQ(got.undone.size(), want.undone.size());
    for (size_t i = 0; i < got.undone.size(); ++i) {
        EXPECT_TRUE(got.undone[i].first == want.undone[i].first) << "after step " << i;
        EXPECT_EQ(got.undone[i].second, want.undone[i].second) << "after step " << i;
    }
}

}  // namespace

TEST(SessionResume, AReplayResumedFromASnapshotIsTheReplayFromPowerOn) {
    if (!SnapshotsAvailable() || MachineBuildId().empty()) {
        GTEST_SKIP() << "no snapshots for files in this build";
    }
    const Played fromStart = Continue({});
    EXPECT_EQ(fromStart.resumedAt, 0u);
    EXPECT_GE(fromStart.steps, 30u);
    // The latest, and older ones a minute apart at least.
    ASSERT_GE(fromStart.points.size(), 2u);
    EXPECT_GE(fromStart.pointRetraces[0], 9'000u);
    for (size_t i = 1; i < fromStart.points.size(); ++i) {
        EXPECT_GE(fromStart.pointRetraces[i - 1], fromStart.pointRetraces[i] + 60 * RetracesPerSecond);
    }

    // Those of the run that drew it, and those of a run that continued it.
    ASSERT_GE(KeptDrawing().points.size(), 2u);
    EXPECT_EQ(KeptDrawing().retraces, fromStart.pointRetraces);
    for (const Played* from : {static_cast<const Played*>(nullptr), &fromStart}) {
        const std::vector<std::string>& points = from ? from->points : KeptDrawing().points;
        for (size_t which = 0; which < points.size(); ++which) {
            SCOPED_TRACE(testing::Message() << (from ? "continued" : "drawn") << ", point " << which);
            const Played resumed = Continue({points[which]});
            EXPECT_EQ(resumed.resumedAt, fromStart.pointRetraces[which]);
            ExpectSame(resumed, fromStart);
            // A resumed run keeps points of its own for the next.
            ASSERT_FALSE(resumed.points.empty());
            EXPECT_EQ(resumed.pointRetraces[0], fromStart.pointRetraces[0]);
        }
    }
}

TEST(SessionResume, ASnapshotThatDoesNotFitIsPassedOverForPowerOn) {
    if (!SnapshotsAvailable() || MachineBuildId().empty()) {
        GTEST_SKIP() << "no snapshots for files in this build";
    }
    const Played fromStart = Continue({});
    ASSERT_GE(fromStart.points.size(), 2u);
    const std::string& latest = fromStart.points[0];
    auto changed = [&latest](size_t at) {
        std::string point = latest;
        point[at] = static_cast<char>(point[at] ^ 0x20);
        return point;
    };
    struct Case {
        const char* name;
        std::string point;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"cut short", latest.substr(0, latest.size() / 2)},
        {"a byte in its build id", changed(14)},
        {"a byte of the machine", changed(latest.size() / 2)},
        {"its check", changed(latest.size() - 1)},
        {"twice over", latest + latest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = Continue({c.point});
        EXPECT_EQ(played.resumedAt, 0u);
        ExpectSame(played, fromStart);
    }
    // The next one offered is taken when the first does not fit.
    const Played second = Continue({changed(latest.size() / 2), fromStart.points[1]});
    EXPECT_EQ(second.resumedAt, fromStart.pointRetraces[1]);
    ExpectSame(second, fromStart);

    // Another machine: the recording's own lines say the clock, and a
    // snapshot of the machine it names does not fit one configured otherwise.
    MachineConfig other = Config();
    other.heapBytes = 600'000;
    EXPECT_EQ(Continue({latest}, other).resumedAt, 0u);
}

// ---- A kept session read from its latest snapshot's mark on ---------------

namespace {

// The kept drawing as a window keeps it: compressed in a file, with its
// snapshots beside it.
struct KeptFile {
    ScratchDir dir;
    std::string path;
};

std::unique_ptr<KeptFile> KeepDrawing() {
    auto kept = std::make_unique<KeptFile>();
    kept->path = kept->dir.path() + "/20260101-100000.000Z-1.m13s.gz";
    std::string error;
    auto session = std::make_unique<Session>(M13Program(), Config());
    session->KeepUndo(true);
    auto recorder = std::make_unique<Recorder>(CreateSessionFile(kept->path, true, error), "kept");
    recorder->KeepText(true);
    session->SetRecorder(std::move(recorder));
    DrawToTheEscape(*session);
    std::vector<uint64_t> retraces;
    KeepResumePoints(kept->path, session->ResumePoints(KeptResumePoints, retraces), retraces);
    return kept;
}

struct FromFile {
    Played played;
    bool fromMark = false;    // the rest after the latest snapshot's mark was all that was read
    bool wholeAsked = false;  // the session asked for the whole recording after all
    std::string file;         // the continued session's own file, once ended
};

// The kept file continued as a window does, its snapshots offered (or
// none); `alter` may change what the file's latest snapshot says before
// the session has it.
FromFile ContinueFile(const KeptFile& kept, bool offer, const std::function<void(KeptRecording&)>& alter = nullptr) {
    FromFile got;
    std::string text, error;
    EXPECT_TRUE(ReadScriptFile(kept.path, text, error, nullptr, FileOrigin::OwnKeptSession)) << error;
    std::vector<std::string> points = offer ? ReadResumePoints(kept.path) : std::vector<std::string>();
    MachineConfig config;
    KeptRecording since;
    std::unique_ptr<ScriptPlayer> player = KeptRestAfterSnapshot(kept.path, text, points, config, since);
    got.fromMark = player != nullptr;
    auto whole = [&got, &kept](const std::string& all) {
        got.wholeAsked = true;
        std::string why;
        std::unique_ptr<ScriptPlayer> replay = WholeKeptRecording(kept.path, all, why);
        EXPECT_NE(replay, nullptr) << why;
        return replay;
    };
    if (!player) {
        config = Config();
        player = whole(text);
        got.wholeAsked = false;
    }
    const std::string next = kept.dir.path() + "/next.m13s.gz";
    Session session(M13Program(), config);
    session.KeepUndo(true);
    auto recorder = std::make_unique<Recorder>(CreateSessionFile(next, true, error), "next");
    recorder->KeepText(true);
    const Recorder* recording = recorder.get();
    session.SetRecorder(std::move(recorder));
    session.SetScript(std::move(player), Session::ScriptEnd::HandOver, 1, true);
    if (got.fromMark) {
        if (alter) {
            alter(since);
        }
        session.OfferResumeAfterMark(std::move(since), whole);
    }
    session.OfferResumePoints(std::move(points));
    session.PowerOn();
    Played& played = got.played;
    played.resumedAt = session.ResumedAt();
    while (session.Scripted()) {
        EXPECT_TRUE(session.Step());
    }
    EXPECT_TRUE(session.TakeHandOver());
    EXPECT_EQ(session.ScriptMessage(), "");
    played.seen = SeeMachine();
    played.recording = recording->Text();
    played.steps = session.UndoSteps();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(i < 3 ? session.Undo() : session.Redo());
        played.undone.emplace_back(SeeMachine(), recording->Text());
    }
    session.End(0, "closed");
    EXPECT_TRUE(ReadScriptFile(next, got.file, error)) << error;
    return got;
}

}  // namespace

TEST(SessionResume, AKeptFileReadFromItsLatestSnapshotIsTheReplayFromPowerOn) {
    if (!SnapshotsAvailable() || MachineBuildId().empty()) {
        GTEST_SKIP() << "no snapshots for files in this build";
    }
    const std::unique_ptr<KeptFile> kept = KeepDrawing();
    const FromFile fromStart = ContinueFile(*kept, false);
    EXPECT_EQ(fromStart.played.resumedAt, 0u);
    EXPECT_GE(fromStart.played.steps, 30u);

    const FromFile fromMark = ContinueFile(*kept, true);
    EXPECT_TRUE(fromMark.fromMark);
    EXPECT_FALSE(fromMark.wholeAsked);
    EXPECT_GE(fromMark.played.resumedAt, 9'000u);
    ExpectSame(fromMark.played, fromStart.played);
    // Its file, which begins with the kept file's bytes, says the same.
    EXPECT_EQ(fromMark.file, fromStart.file);
}

TEST(SessionResume, AKeptFileWhoseSnapshotOrBytesDoNotFitIsReadWhole) {
    if (!SnapshotsAvailable() || MachineBuildId().empty()) {
        GTEST_SKIP() << "no snapshots for files in this build";
    }
    const std::unique_ptr<KeptFile> kept = KeepDrawing();
    const FromFile fromStart = ContinueFile(*kept, false);

    // What the session is told does not hold where the snapshot stood: the
    // whole recording is played after all, from the snapshot's lines.
    const FromFile told = ContinueFile(*kept, true, [](KeptRecording& since) { since.mark.lines += 1; });
    EXPECT_TRUE(told.wholeAsked);
    EXPECT_GE(told.played.resumedAt, 9'000u);
    ExpectSame(told.played, fromStart.played);
    EXPECT_EQ(told.file, fromStart.file);

    // The same text compressed otherwise: its bytes are not those the
    // snapshot's mark names, and the file is read whole.
    std::string text, error;
    ASSERT_TRUE(ReadScriptFile(kept->path, text, error)) << error;
    const std::string original = ReadFile(kept->path);
    {
        gzFile other = gzopen(kept->path.c_str(), "wb1");
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(gzwrite(other, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
        gzclose(other);
    }
    const FromFile recompressed = ContinueFile(*kept, true);
    EXPECT_FALSE(recompressed.fromMark);
    EXPECT_GE(recompressed.played.resumedAt, 9'000u);
    ExpectSame(recompressed.played, fromStart.played);

    // A damaged latest snapshot: the file is read whole, from an older one.
    ASSERT_TRUE(WriteFile(kept->path, original));
    std::vector<std::string> points = ReadResumePoints(kept->path);
    ASSERT_GE(points.size(), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(kept->dir.path())) {
        std::string name = entry.path().string();
        if (name.ends_with(".m13snap") && ReadFile(name) == points[0]) {
            std::string damaged = points[0];
            damaged[damaged.size() / 3] ^= 0x10;
            ASSERT_TRUE(WriteFile(name, damaged));
        }
    }
    const FromFile damaged = ContinueFile(*kept, true);
    EXPECT_FALSE(damaged.fromMark);
    EXPECT_GT(damaged.played.resumedAt, 0u);
    EXPECT_LT(damaged.played.resumedAt, told.played.resumedAt);
    ExpectSame(damaged.played, fromStart.played);
}

// Someone's recording of a drawing (a picture's session): only the folder's
// own snapshots of the same drawing are offered, and those the recording's
// lines do not reach are passed over.
TEST(SessionResume, ANamedRecordingResumesFromTheFoldersSnapshotsOfItsDrawing) {
    if (!SnapshotsAvailable() || MachineBuildId().empty()) {
        GTEST_SKIP() << "no snapshots for files in this build";
    }
    const std::unique_ptr<KeptFile> kept = KeepDrawing();
    std::string whole, error;
    ASSERT_TRUE(ReadScriptFile(kept->path, whole, error)) << error;
    // The drawing up to retrace 8,000, as a picture taken then carries it.
    std::string part;
    {
        Script script;
        ASSERT_TRUE(ParseScript(whole, "kept", script, error)) << error;
        uint64_t at = 0;
        uint32_t lines = 0;
        for (const ScriptCommand& cmd : script.commands) {
            at += cmd.kind == CommandKind::Wait ? static_cast<uint64_t>(cmd.value) : 0;
            if (at > 8'000) {
                break;
            }
            lines = cmd.line;
        }
        size_t end = 0;
        for (uint32_t i = 0; i < lines; ++i) {
            end = whole.find('\n', end) + 1;
        }
        part = whole.substr(0, end);
    }
    for (const std::string* text : {&whole, &part}) {
        SCOPED_TRACE(text == &whole ? "the whole drawing" : "a part of it");
        std::vector<std::string> points = ResumePointsForRecording(kept->dir.path(), *text);
        EXPECT_EQ(points.size(), ReadResumePoints(kept->path).size());
        const Played resumed = Continue(points, Config(), *text);
        EXPECT_GT(resumed.resumedAt, 0u);
        EXPECT_LE(resumed.resumedAt, text == &whole ? 10'560u : 8'000u);
        ExpectSame(resumed, Continue({}, Config(), *text));
    }

    // Another drawing, or one that says too little to tell: none.
    std::string other = whole;
    other.replace(other.find("clock 11:00:00.00"), 17, "clock 11:00:00.01");
    EXPECT_TRUE(ResumePointsForRecording(kept->dir.path(), other).empty());
    EXPECT_TRUE(ResumePointsForRecording(kept->dir.path(), whole.substr(0, whole.find("\nwait "))).empty());
    EXPECT_TRUE(ResumePointsForRecording("", whole).empty());
}
