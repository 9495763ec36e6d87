// SPDX-License-Identifier: MIT
// Recordings as a replay meets them: whole, changed, cut short, damaged,
// compressed, cut off by a killed process, from a newer format; and the
// window's session options given what they cannot use. A recording here is
// made in process by the recorder over a scripted run of the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/input.h"
#include "frontends/session/recorder.h"
#include "frontends/session/session.h"
#include "frontends/session/session_file.h"
#include "support/files.h"
#include "support/process.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace {

// A session as a window would record it: `input` gives the lines of each
// retrace; Escape after `retraces` ends it.
std::string Record(uint64_t retraces, const std::function<std::vector<ScriptCommand>(uint64_t)>& input) {
    MachineConfig config;
    config.clock = DosTime{9, 30, 0, 0};
    return RecordSession(config, retraces, input);
}

// Strokes drawn with the start tool and a clear, over three seconds.
const std::string& Drawing() {
    static const std::string text = Record(210, [](uint64_t r) -> std::vector<ScriptCommand> {
        if (r == 5 || r == 120) {
            return {ScriptLine(CommandKind::Press, 0)};
        }
        if (r == 40 || r == 150) {
            return {ScriptLine(CommandKind::Release, 0)};
        }
        if (r == 80) {
            return {ScriptLine(CommandKind::Key, 0x0D, 0x1C)};
        }
        if ((r > 5 && r < 40) || (r > 120 && r < 150)) {
            return {ScriptLine(CommandKind::Move, static_cast<int32_t>(r % 5) - 2, 3)};
        }
        return {};
    });
    return text;
}

std::string Gzip(const std::string& text, bool finish) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(text.size() + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The line number (1-based) of the first line of `text` that starts with `start`.
int LineOf(const std::string& text, const std::string& start, int nth = 1) {
    int line = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.compare(pos, start.size(), start) == 0 && --nth == 0) {
            return line;
        }
        pos = text.find('\n', pos);
        if (pos == std::string::npos) {
            break;
        }
        ++pos;
        ++line;
    }
    return 0;
}

ProcessResult Replay(const ScratchDir& dir, const std::string& bytes) {
    dir.Write("rec.m13s", bytes);
    return RunIn(dir, M13_BINARY, {.args = {"--headless", "--script", "rec.m13s"}});
}

TEST(Recording, AWholeOneReplaysAndEndsAsTheSessionDid) {
    ScratchDir dir;
    const std::string& text = Drawing();
    EXPECT_EQ(text.rfind("# m13paint " M13PAINT_VERSION " session, format 1\nclock 09:30:00.00\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ncheck 0x"), std::string::npos);
    ProcessResult run = Replay(dir, text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compressed, it is read as it is.
    run = Replay(dir, Gzip(text, true));
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(Recording, AChangedPictureStopsTheReplayAtItsCheck) {
    ScratchDir dir;
    std::string text = Drawing();
    // The second stroke takes another path: a check after it fails.
    size_t move = text.find("move ", text.find("press left", text.find("press left") + 1));
    text.replace(move, text.find('\n', move) - move, "move 40 -40");
    ProcessResult run = Replay(dir, text);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: rec.m13s:", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(": the picture differs from the recording at retrace "), std::string::npos) << run.err;
}

TEST(Recording, CutShortOrDamagedItIsRefusedWithTheLine) {
    const std::string& text = Drawing();
    struct Case {
        const char* name;
        std::string bytes;
        int line;
        const char* says;
    };
    const int release = LineOf(text, "release left");
    const size_t cut = text.find("release left") + 5;
    std::string damaged = text;
    damaged.replace(damaged.find("check 0x"), 8, "check 0q");
    std::string newer = text;
    newer.replace(newer.find("format 1"), 8, "format 7");
    const Case cases[] = {
        {"cut in a line", text.substr(0, cut), release, "unknown command 'relea'"},
        {"a damaged line", damaged, LineOf(text, "check "), "bad number"},
        {"a newer format", newer, 1, "a recording of format 7; this m13paint reads format 1 and older"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ProcessResult run = Replay(dir, c.bytes);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: rec.m13s:" + std::to_string(c.line) + ": ", 0), 0u)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(run.files.empty()) << c.name;
    }
}

// A received recording is replayed to see what its sender saw: the files its
// dump lines name are the receiver's, and are not written unless asked for.
TEST(Recording, OneThatWouldWriteFilesIsRefusedUnlessDumpsAreAllowed) {
    for (const char* dump : {"at-exit textpage notes", "screenshot notes", "at-exit screenshot notes"}) {
        SCOPED_TRACE(dump);
        ScratchDir dir;
        dir.Write("notes", "mine");
        const std::string& text = Drawing();
        const std::string bytes = text.substr(0, text.find('\n', text.find("\nwait ") + 1) + 1) + dump + "\n" +
                                  text.substr(text.find('\n', text.find("\nwait ") + 1) + 1);
        ProcessResult run = Replay(dir, bytes);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "m13paint: rec.m13s:" + std::to_string(LineOf(bytes, dump)) +
                               ": a recording writes no files, and this one would write notes; --allow-dumps lets it, "
                               "for a file you trust\n");
        EXPECT_EQ(ReadFile(dir.path() + "/notes"), "mine");
        run = RunIn(dir, M13_BINARY, {.args = {"--headless", "--allow-dumps", "--script", "rec.m13s"}});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(dir.path() + "/notes"), "mine") << "allowed, the dump is written";
    }
    // A script that does not call itself a recording writes its dumps as ever.
    ScratchDir dir;
    dir.Write("rec.m13s", "wait 2\nat-exit textpage notes\n");
    ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--headless", "--script", "rec.m13s"}});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.files, std::set<std::string>{"notes"});
}

TEST(Recording, CompressedDataThatIsDamagedIsRefused) {
    ScratchDir dir;
    std::string gz = Gzip(Drawing(), true);
    for (size_t i = gz.size() / 3; i < gz.size() / 3 + 16; ++i) {
        gz[i] = static_cast<char>(gz[i] ^ 0x5A);
    }
    ProcessResult run = Replay(dir, gz);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.FirstErrorLine().find("rec.m13s"), std::string::npos) << run.err;
}

// A killed process leaves a compressed file flushed to its last second and
// without its end: what was written replays, up to where it stops.
TEST(Recording, AKilledSessionsFileStillReplays) {
    ScratchDir dir;
    const std::string& text = Drawing();
    std::string head = text.substr(0, text.find('\n', text.find("\ncheck ", text.find("\ncheck ") + 1) + 1) + 1);
    std::string error;
    auto sink = CreateSessionFile(dir.path() + "/killed.m13s.gz", true, error);
    ASSERT_TRUE(sink) << error;
    ASSERT_TRUE(sink->Write(head, error) && sink->Flush(error)) << error;
    std::string flushed = ReadFile(dir.path() + "/killed.m13s.gz");
    sink.reset();  // as a killed process leaves it: flushed, never closed
    ProcessResult run = Replay(dir, flushed);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("script rec.m13s ended"), std::string::npos) << run.err;
}

TEST(SessionOptions, WhatCannotBeUsedIsRefusedAtStart) {
    ScratchDir dir;
    dir.Write("bad.m13s", "wait 1\nfrobnicate\n");
    // An undo rewrites the recording: what cannot be cut back is refused
    // (the FIFO without waiting for a reader).
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/fifo.gz").c_str(), 0600), 0);
    const std::string notRewritable = "not a regular file, and an undo rewrites the recording; record into a file";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--record", "no/such/folder/r.m13s"}, "m13paint: cannot write the recording no/such/folder/r.m13s: "},
        {{"--record", "fifo"}, "m13paint: cannot write the recording fifo: " + notRewritable},
        {{"--record", "/dev/null"}, "m13paint: cannot write the recording /dev/null: " + notRewritable},
        {{"--record", "fifo.gz"}, "m13paint: cannot write the recording fifo.gz: " + notRewritable},
        {{"--continue"}, "m13paint: no session to continue: none is kept in "},
        {{"--replay", "missing.m13s"}, "m13paint: cannot read script missing.m13s: "},
        {{"--replay", "bad.m13s"}, "m13paint: bad.m13s:2: unknown command 'frobnicate'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // No display is needed to refuse, and none is asked for.
        ProcessResult run =
            RunIn(dir, M13_BINARY, {.args = args, .env = {"DISPLAY=", "XDG_DATA_HOME=" + dir.path() + "/data"}});
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.FirstErrorLine().rfind(c.says, 0), 0u) << c.args[0] << ": " << run.err;
    }
}

}  // namespace
