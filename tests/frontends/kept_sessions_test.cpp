// SPDX-License-Identifier: MIT
// The folder of kept sessions: names in UTC, ordered by the time they say
// whatever the time zone (older local-time names among them), made
// exclusively, and a rotation that passes over a session still written.
// And --sessions, which lists them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frontends/session/recorder.h"
#include "frontends/session/session_file.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Local time five hours east of UTC for the test's length.
class EastOfUtc {
public:
    EastOfUtc() {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        old_ = had_ ? tz : "";
        setenv("TZ", "UTC-5", 1);
        tzset();
    }
    ~EastOfUtc() {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    std::string old_;
};

void WriteGzip(const std::string& path, const std::string& text) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    gzclose(file);
}

// A file someone sent is read within its kind's limit; the person's own
// kept session, however long the drawing, is read whole, so that it goes on.
TEST(KeptSessions, AKeptSessionLongerThanASentRecordingMayBeIsReadWhole) {
    ScratchDir dir;
    std::string text = "# m13paint 0.1.0 session, format 1\n";
    const std::string line = "wait 1\n";
    text.reserve(MaxRecordingBytes + line.size());
    while (text.size() <= MaxRecordingBytes) {
        text += line;
    }
    const std::string path = dir.path() + "/20270101-120000.000Z-1.m13s.gz";
    WriteGzip(path, text);
    std::string read, error;
    EXPECT_FALSE(ReadScriptFile(path, read, error));
    EXPECT_NE(error.find("larger than 32 MiB, the most read of a recording"), std::string::npos) << error;
    read.clear();
    error.clear();
    ASSERT_TRUE(ReadScriptFile(path, read, error, nullptr, FileOrigin::OwnKeptSession)) << error;
    EXPECT_EQ(read, text);
}

TEST(KeptSessions, RunsStartedTogetherNeverShareAFileAndTheirNamesSayUtc) {
    EastOfUtc zone;
    ScratchDir dir;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Many in one millisecond, from one process: the same time and number.
    std::vector<std::unique_ptr<SessionSink>> open;
    std::set<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        std::string path, error;
        open.push_back(CreateKeptSession(dir.path(), path, error));
        ASSERT_TRUE(open.back()) << error;
        paths.insert(path);
        EXPECT_NEAR(static_cast<double>(KeptSessionStart(path)), static_cast<double>(now), 5000.0) << path;
    }
    EXPECT_EQ(paths.size(), 40u);
    EXPECT_EQ(dir.Names().size(), 40u);
}

TEST(KeptSessions, TheNewestIsTheLatestInUtcAndOlderLocalNamesFallInPlace) {
    EastOfUtc zone;
    ScratchDir dir;
    // 10:00 local (05:00 UTC) from an older m13paint, then 07:00 and 04:00 UTC.
    const std::string old = "20261225-100000.000-11.m13s.gz";
    const std::string later = "20261225-070000.000Z-12.m13s.gz";
    const std::string earlier = "20261225-040000.000Z-13.m13s.gz";
    for (const std::string& name : {old, later, earlier}) {
        WriteGzip(dir.path() + "/" + name, "# m13paint 0.1.0 session, format 1\nwait 1\n");
    }
    std::vector<std::string> order = KeptSessionsNewestFirst(dir.path());
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(fs::path(order[0]).filename(), later);
    EXPECT_EQ(fs::path(order[1]).filename(), old);
    EXPECT_EQ(fs::path(order[2]).filename(), earlier);
}

const std::string Drawn = "# m13paint 0.1.0 session, format 1\nheap 560000\nwait 70\npress left\nwait 1\n";

TEST(KeptSessions, RotationPassesOverASessionStillWrittenAndTakesItOnceClosed) {
    ScratchDir dir;
    std::string first, error;
    std::unique_ptr<SessionSink> open = CreateKeptSession(dir.path(), first, error);
    ASSERT_TRUE(open) << error;
    ASSERT_TRUE(open->Write(Drawn, error)) << error;
    // Many short runs while the first window stays open, each pruning as a
    // window does once its session is worth keeping.
    for (size_t i = 0; i < KeptSessions + 5; ++i) {
        std::string path;
        std::unique_ptr<SessionSink> run = CreateKeptSession(dir.path(), path, error);
        ASSERT_TRUE(run) << error;
        ASSERT_TRUE(run->Write(Drawn, error) && run->Flush(error)) << error;
        PruneSessions(dir.path(), KeptSessions);
        ASSERT_TRUE(run->Close(error)) << error;
    }
    // The newest as many as are kept, and the one still open besides.
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(dir.Names().size(), KeptSessions + 1);
    ASSERT_TRUE(open->Close(error));
    open.reset();
    PruneSessions(dir.path(), KeptSessions);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(dir.Names().size(), KeptSessions);
}

// Empty and unreadable sessions (left by starts that never drew) count for
// nothing: the drawings stay, the newest 20 of them, and only the empty
// ones older than the newest drawing go.
TEST(KeptSessions, PruningKeepsTheNewestDrawingsWhateverEmptySessionsCameAfter) {
    ScratchDir dir;
    auto name = [](int minute) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "20261225-%02d%02d00.000Z-1.m13s.gz", minute / 60, minute % 60);
        return std::string(buffer);
    };
    const std::string empty = "# m13paint 0.1.0 session, format 1\nheap 560000\nwait 70\ncheck 0x1\n";
    // Minute 0: an empty one; 1 to 22: drawings; 23: damaged; 24 to 48:
    // empty ones after the last drawing, the newest with no header at all.
    WriteGzip(dir.path() + "/" + name(0), empty);
    for (int m = 1; m <= 22; ++m) {
        WriteGzip(dir.path() + "/" + name(m), Drawn);
    }
    ASSERT_TRUE(WriteFile(dir.path() + "/" + name(23), "\x1f\x8b damaged"));
    for (int m = 24; m <= 48; ++m) {
        WriteGzip(dir.path() + "/" + name(m), m == 48 ? "" : empty);
    }
    PruneSessions(dir.path(), KeptSessions);
    std::set<std::string> expected;
    for (int m = 3; m <= 48; ++m) {
        expected.insert(name(m));
    }
    EXPECT_EQ(dir.Names(), expected);
    // A drawing after them: now the empty and damaged ones before it go.
    WriteGzip(dir.path() + "/" + name(50), Drawn);
    PruneSessions(dir.path(), KeptSessions);
    std::vector<std::string> kept = KeptSessionsNewestFirst(dir.path());
    ASSERT_EQ(kept.size(), KeptSessions);
    EXPECT_EQ(fs::path(kept.front()).filename(), name(50));
    EXPECT_EQ(fs::path(kept.back()).filename(), name(4));
}

std::string ReadGzip(const std::string& path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    char chunk[4096];
    for (int n; file != nullptr && (n = gzread(file, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(n));
    }
    if (file != nullptr) {
        gzclose(file);
    }
    return text;
}

// A window's kept session is made only once the run is ready for it, from
// all it was told before; a cut back to a place from before then (an undo
// of the first stroke) tells the file anew, as a --record beside it is cut.
TEST(KeptSessions, AWindowsSessionIsMadeOnlyWhenReadyAndCutsBackAcrossThatMoment) {
    ScratchDir dir;
    const std::string folder = dir.path() + "/m13paint/sessions";
    bool ready = false;
    auto memory = std::make_unique<MemorySink>();
    const MemorySink* recorded = memory.get();
    auto pending = std::make_unique<PendingKeptSession>(folder, [&] { return ready; });
    const PendingKeptSession* kept = pending.get();
    TeeSink tee(std::move(memory), std::move(pending));
    std::string error;
    SinkMark before, after;
    ASSERT_TRUE(tee.Write("# m13paint 0.1.0 session, format 1\n", error) && tee.Mark(before, error));
    ASSERT_TRUE(tee.Write("wait 70\npress left\n", error) && tee.Flush(error));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/m13paint"));
    ready = true;
    ASSERT_TRUE(tee.Flush(error));
    ASSERT_FALSE(kept->Path().empty());
    EXPECT_EQ(ReadGzip(kept->Path()), recorded->Text());
    ASSERT_TRUE(tee.Write("wait 1\nrelease left\n", error) && tee.Mark(after, error));
    ASSERT_TRUE(tee.Write("wait 9\n", error));
    for (const SinkMark& mark : {after, before}) {
        ASSERT_TRUE(tee.TruncateTo(mark, error)) << error;
        ASSERT_TRUE(tee.Write("move 1 1\n", error) && tee.Flush(error));
        EXPECT_EQ(ReadGzip(kept->Path()), recorded->Text());
    }
    ASSERT_TRUE(tee.Close(error));
    EXPECT_EQ(ReadGzip(kept->Path()), "# m13paint 0.1.0 session, format 1\nmove 1 1\n");

    // Never ready: nothing made, nothing pruned.
    ScratchDir other;
    {
        PendingKeptSession never(other.path() + "/sessions", [] { return false; });
        ASSERT_TRUE(never.Write("# m13paint 0.1.0 session, format 1\nwait 70\npress left\n", error));
        ASSERT_TRUE(never.Flush(error) && never.Close(error));
    }
    EXPECT_TRUE(other.Names().empty());
}

// A continued session's start taken as another file's bytes before the file
// is made: the file begins with them, and a mark taken right after them
// names their place in it already (a resumed session's first snapshot).
TEST(KeptSessions, AStartAdoptedBeforeTheFileIsMadeIsItsFirstBytesAndItsPlaceIsKnown) {
    ScratchDir dir;
    std::string error;
    const std::string start = "# m13paint 0.1.0 session, format 1\nwait 70\npress left\n";
    const std::string other = dir.path() + "/other.m13s.gz";
    SinkMark there;
    {
        auto file = CreateSessionFile(other, true, error);
        ASSERT_TRUE(file && file->Write(start, error) && file->Mark(there, error)) << error;
        ASSERT_TRUE(file->Write("wait 5\n", error) && file->Close(error)) << error;
    }
    const std::string otherBytes = ReadFile(other);
    CompressedStart adopted;
    adopted.stored = std::string_view(otherBytes).substr(0, there.stored);
    adopted.textBytes = start.size();
    adopted.crc = there.crc;
    adopted.window = start;

    bool ready = false;
    PendingKeptSession pending(dir.path() + "/sessions", [&] { return ready; });
    SinkMark mark;
    ASSERT_TRUE(pending.Write("# m13paint 0.1.0 session, format 1\n", error) && pending.Rewind(error));
    ASSERT_TRUE(pending.Adopt(adopted, error) && pending.Mark(mark, error));
    EXPECT_EQ(mark.text, start.size());
    EXPECT_EQ(mark.stored, there.stored);
    EXPECT_EQ(mark.storedCrc, there.storedCrc);
    ASSERT_TRUE(pending.Write("move 1 1\n", error));
    ready = true;
    ASSERT_TRUE(pending.Flush(error) && pending.Close(error));
    ASSERT_TRUE(pending.Kept());
    const std::string bytes = ReadFile(pending.Path());
    EXPECT_EQ(bytes.substr(0, there.stored), adopted.stored);
    EXPECT_EQ(ReadGzip(pending.Path()), start + "move 1 1\n");
}

TEST(KeptSessions, TheListShowsEachNewestFirstWithTheTimeDrawnTheTimeOpenAndStrokes) {
    ScratchDir dir;
    const std::string folder = dir.path() + "/m13paint/sessions";
    fs::create_directories(folder);
    // Two strokes over 2 minutes 5 seconds; one stroke over 3 seconds; a damaged file.
    WriteGzip(folder + "/20261225-070000.000Z-1.m13s.gz",
              "# m13paint 0.1.0 session, format 1\nwait 70\npress left\nwait 8680\nrelease left\npress left\n"
              "wait 1\nrelease left\nwait 1\n");
    WriteGzip(folder + "/20261225-080000.000Z-2.m13s.gz",
              "# m13paint 0.1.0 session, format 1\nwait 200\npress left\nwait 10\n");
    ASSERT_TRUE(WriteFile(folder + "/20261225-090000.000Z-3.m13s.gz", "\x1f\x8b damaged"));
    // The window open until each file's last write: 10 minutes 30 seconds, 4 seconds.
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 25;
    const std::time_t midnight = timegm(&day);
    for (const auto& [name, secs] : {std::pair{"/20261225-070000.000Z-1.m13s.gz", 7 * 3600 + 630},
                                     std::pair{"/20261225-080000.000Z-2.m13s.gz", 8 * 3600 + 4}}) {
        const timespec times[2] = {{midnight + secs, 0}, {midnight + secs, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + name).c_str(), times, 0), 0);
    }
    RunOptions how;
    how.args = {"--sessions"};
    how.env = {"XDG_DATA_HOME=" + dir.path(), "TZ=UTC"};
    ProcessResult run = RunProcess(M13_BINARY, how);
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t third = run.out.find("\n   1  2026-12-25 09:00:00");
    const size_t second = run.out.find("\n   2  2026-12-25 08:00:00   0:00:03   0:00:04        1");
    const size_t first = run.out.find("\n   3  2026-12-25 07:00:00   0:02:05   0:10:30        2");
    ASSERT_NE(third, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(unreadable: ", third), std::string::npos) << run.out;
    EXPECT_NE(second, std::string::npos) << run.out;
    EXPECT_NE(first, std::string::npos) << run.out;
    EXPECT_LT(second, first);
}

}  // namespace
