// SPDX-License-Identifier: MIT
// Pictures and kept sessions in a real window: F12's PNG carries the
// session, and continuing the PNG gives back the picture and its whole
// history; --continue N and a kept session past 16 MiB; runs that end at
// start-up are not kept, and their recordings replay to their status.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

class WindowPicture : public InWindowTest {
protected:
    fs::path Sessions() const { return dir / "data/m13paint/sessions"; }
    std::vector<fs::path> KeptSessionFiles() const {
        std::vector<fs::path> kept;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Sessions(), ignored)) {
            kept.push_back(entry.path());
        }
        return kept;
    }
    // A window on `args`; F12 once it is up, then Escape: its status.
    int ShotAndQuit(const std::vector<std::string>& args, std::string* err = nullptr) {
        Process app(M13_BINARY, InWindow(x, dir.string(), args));
        std::string window = x.WindowOf(app.Pid());
        EXPECT_FALSE(window.empty()) << app.Err();
        Pause(500);
        Act(x, "windowactivate --sync " + window);
        Act(x, "key F12", 400);
        Act(x, "key Escape");
        int status = app.Wait(20);
        if (err != nullptr) {
            *err = app.Err();
        }
        return status;
    }
    void WriteGzip(const fs::path& path, const std::string& text) {
        gzFile file = gzopen(path.c_str(), "wb1");
        ASSERT_NE(file, nullptr);
        for (size_t at = 0; at < text.size(); at += 1 << 20) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(1 << 20, text.size() - at));
            ASSERT_EQ(gzwrite(file, text.data() + at, n), static_cast<int>(n));
        }
        gzclose(file);
    }
};

TEST_F(WindowPicture, F12sPictureCarriesTheSessionAndContinuesWithItsWholeHistory) {
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--clock", "10:00:00.00"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    Act(x, "key F12", 400);  // the start
    Act(x, "key Return");    // a random background
    Act(x, "mousedown 1");   // a disc
    for (int i = 0; i < 5; ++i) {
        Act(x, "mousemove_relative -- 3 9", 60);
    }
    Act(x, "mouseup 1", 400);
    Act(x, "key F12", 400);  // the picture
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();

    const std::vector<uint8_t> file = ReadBytes(dir / "m13paint-002.png");
    const Png start = ReadPng((dir / "m13paint-001.png").string());
    const Png picture = DecodePng(file);
    ASSERT_TRUE(start.IsFrame() && picture.IsFrame());
    // zlib reads the session inside; it replays headless to the picture.
    const PngSessionChunk chunk = ReadSessionChunk(file);
    ASSERT_TRUE(chunk.text.starts_with("# m13paint ")) << chunk.keyword;
    for (const char* line : {"\nclock 10:00:00.00\n", "\nkey enter\n", "\npress left\n", "\nrelease left\n"}) {
        EXPECT_NE(chunk.text.find(line), std::string::npos) << line;
    }
    RunResult replay = RunScript(chunk.text + "screenshot end.png\n", true);
    EXPECT_EQ(replay.status, 3) << replay.err;
    const Png replayed = DecodePng(replay.File("end.png"));
    ASSERT_TRUE(replayed.IsFrame());
    EXPECT_TRUE(SamePicture(replayed.pixels.data(), picture.pixels));

    // Continued from the picture: the same picture at once, and undo goes
    // back to before its first stroke (the background included).
    Process again(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--continue", "m13paint-002.png"}));
    window = x.WindowOf(again.Pid());
    ASSERT_FALSE(window.empty()) << again.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    Act(x, "key F12", 400);
    for (int i = 0; i < 4; ++i) {
        Act(x, "key ctrl+z", 500);
    }
    Act(x, "key F12", 400);
    Act(x, "key Escape");
    ASSERT_EQ(again.Wait(10), 0) << again.Err();
    const Png continued = ReadPng((dir / "m13paint-003.png").string());
    const Png undone = ReadPng((dir / "m13paint-004.png").string());
    ASSERT_TRUE(continued.IsFrame() && undone.IsFrame());
    EXPECT_TRUE(SamePicture(continued.pixels.data(), picture.pixels));
    EXPECT_TRUE(DifferentPicture(undone.pixels.data(), picture.pixels));
    EXPECT_EQ(undone.pixels[0], start.pixels[0]);
    EXPECT_NE(undone.pixels[0], picture.pixels[0]) << "the background is not undone";
    // The picture after the undos carries the session as it now stands,
    // which replays to it.
    const PngSessionChunk after = ReadSessionChunk(ReadBytes(dir / "m13paint-004.png"));
    RunResult undoneReplay = RunScript(after.text + "screenshot end.png\n", true);
    EXPECT_EQ(undoneReplay.status, 3) << undoneReplay.err;
    const Png undoneReplayed = DecodePng(undoneReplay.File("end.png"));
    ASSERT_TRUE(undoneReplayed.IsFrame());
    EXPECT_TRUE(SamePicture(undoneReplayed.pixels.data(), undone.pixels));
}

TEST_F(WindowPicture, RunsEndedAtStartUpAreNotKeptAndTheirRecordingsReplayToTheirStatus) {
    struct Case {
        const char* option;
        const char* value;
        int status;
    };
    for (const Case& c : {Case{"--mouse", "none", 1}, Case{"--heap", "1000", 8}}) {
        SCOPED_TRACE(c.option);
        const RunOptions how = InWindow(x, dir.string(), {c.option, c.value, "--record", "h.m13s"});
        ProcessResult run = RunProcess(M13_BINARY, how, 60);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(KeptSessionFiles().empty()) << KeptSessionFiles().front();
        RunResult replay = RunScript(ReadFile(dir / "h.m13s"));
        EXPECT_EQ(replay.status, c.status) << replay.err;
    }
    ProcessResult none = RunProcess(M13_BINARY, InWindow(x, dir.string(), {"--continue"}), 60);
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.starts_with("m13paint: no session to continue: none is kept in ")) << none.err;
}

TEST_F(WindowPicture, ContinueTakesAnyKeptSessionByNumberOrSizeAndPassesOverAnEmptyOne) {
    // Three kept sessions: the oldest past 16 MiB (comments pad it), one
    // with another background, and the newest empty (a window killed at
    // once). The first run continues the second, kept anew as the newest:
    // the oldest is then the fourth.
    fs::create_directories(Sessions());
    const std::string head = "# m13paint 0.1.0 session, format 1\nheap 560000\nmouse present\nmouse buttons 3\n";
    const std::string drawing = "wait 3\nkey enter\nwait 30\n";
    std::string big = head + "clock 09:00:00.00\n";
    while (big.size() < 17u * 1024 * 1024) {
        big += "# padding, as a long session's lines are\n";
    }
    big += drawing;
    WriteGzip(Sessions() / "20261224-070000.000Z-1.m13s.gz", big);
    WriteGzip(Sessions() / "20261224-080000.000Z-2.m13s.gz", head + "clock 10:00:00.00\n" + drawing);
    WriteGzip(Sessions() / "20261224-090000.000Z-3.m13s.gz", "");

    struct Case {
        const char* which;  // nullptr: the newest that holds input
        const char* clock;
        const char* passedOver;
    };
    for (const Case& c : {Case{nullptr, "10:00:00.00", "it holds no input"}, Case{"4", "09:00:00.00", nullptr}}) {
        SCOPED_TRACE(c.clock);
        std::vector<std::string> args = {"--scale", "2", "--continue"};
        if (c.which != nullptr) {
            args.push_back(c.which);
        }
        std::string err;
        ASSERT_EQ(ShotAndQuit(args, &err), 0) << err;
        if (c.passedOver != nullptr) {
            EXPECT_NE(err.find(c.passedOver), std::string::npos) << err;
        }
        // The frame is the one that session's replay ends on.
        RunResult replay = RunScript(head + "clock " + c.clock + "\n" + drawing + "screenshot end.png\n", true);
        const Png expected = DecodePng(replay.File("end.png"));
        fs::path shot;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".png" && (shot.empty() || entry.path() > shot)) {
                shot = entry.path();
            }
        }
        const Png shown = ReadPng(shot.string());
        ASSERT_TRUE(shown.IsFrame() && expected.IsFrame());
        // The same picture but for the arrow, which the window puts back
        // under the desktop's cursor on taking over.
        size_t differ = 0;
        for (size_t i = 0; i < shown.pixels.size(); ++i) {
            differ += shown.pixels[i] != expected.pixels[i];
        }
        EXPECT_LT(differ, 400u);
        EXPECT_EQ(shown.pixels[0], expected.pixels[0]);
    }
}

}  // namespace
