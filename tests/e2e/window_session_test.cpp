// SPDX-License-Identifier: MIT
// A real window session under a private X server, driven by synthetic X
// input: recorded, replayed headless frame for frame, and continued.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int DiscToolNumber = 11;  // the tool at start-up

class WindowSession : public InWindowTest {
protected:
    // A headless replay of `recording` with its final frame dumped.
    RunResult Replay(const std::string& recording) {
        return RunScript(recording + "\nat-exit screenshot final.png\n", true);
    }

    // F12 in the window, and the frame it saved.
    Picture Shot() {
        Act(x, "key F12", 300);
        char name[32];
        std::snprintf(name, sizeof name, "m13paint-%03d.png", ++shots);
        for (int i = 0; i < 50 && !fs::exists(dir / name); ++i) Pause(100);
        return ReadFrame((dir / name).string());
    }
    int shots = 0;
};

TEST_F(WindowSession, ARecordingReplaysHeadlessToTheFrameTheWindowShowed) {
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--scale", "2", "--clock", "10:00:00.00", "--record", "rec.m13s"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    Act(x, "key Return");   // a random background
    Act(x, "mousedown 1");  // the disc tool: drag down to grow it
    for (int i = 0; i < 6; ++i) {
        Act(x, "mousemove_relative -- 4 10", 60);
    }
    Act(x, "mouseup 1");
    Act(x, "key space");  // the next tool's banner, closed by motion to the right
    Act(x, "mousemove_relative -- 30 0");
    Act(x, "mousedown 1");  // a rectangle
    for (int i = 0; i < 5; ++i) {
        Act(x, "mousemove_relative -- 10 8", 60);
    }
    Act(x, "mouseup 1");
    Act(x, "mousedown 3", 400);  // the editor, then back
    Act(x, "mouseup 3");
    Act(x, "key F12");
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();

    const std::string recording = ReadFile(dir / "rec.m13s");
    EXPECT_EQ(recording.rfind("# m13paint ", 0), 0u);
    for (const char* line : {"\nclock 10:00:00.00\n", "\nkey enter\n", "\npress left\n", "\nrelease left\n",
                             "\nkey space\n", "\npress right\n", "\nrelease right\n", "\nkey esc\n", "\ncheck 0x"}) {
        EXPECT_NE(recording.find(line), std::string::npos) << line << " in\n" << recording;
    }
    EXPECT_NE(recording.find("\n# ended by the Escape on line "), std::string::npos) << recording;

    RunResult replay = Replay(recording);
    EXPECT_EQ(replay.status, 0) << replay.err;
    Png shown = ReadPng((dir / "m13paint-001.png").string());
    Png final = DecodePng(replay.File("final.png"));
    ASSERT_TRUE(shown.IsFrame() && final.IsFrame());
    EXPECT_TRUE(SamePicture(final.pixels.data(), shown.pixels));
    EXPECT_TRUE(DifferentPicture(final.pixels.data(), StartFrame())) << "nothing was drawn";

    // The session was kept too, the same lines compressed.
    fs::path kept;
    for (const auto& entry : fs::directory_iterator(dir / "data/m13paint/sessions")) {
        kept = entry.path();
    }
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.extension(), ".gz");

    // Continued: the picture left is back at once, and the continued
    // session's own recording holds the whole history.
    Process again(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--continue"}));
    window = x.WindowOf(again.Pid());
    ASSERT_FALSE(window.empty()) << again.Err();
    Pause(500);
    Act(x, "key F12");
    Act(x, "key ctrl+z", 600);  // the continued history undoes stroke by stroke
    Act(x, "key F12");
    Act(x, "key Escape");
    ASSERT_EQ(again.Wait(10), 0) << again.Err();
    Png continued = ReadPng((dir / "m13paint-002.png").string());
    Png undone = ReadPng((dir / "m13paint-003.png").string());
    ASSERT_TRUE(continued.IsFrame() && undone.IsFrame());
    EXPECT_TRUE(SamePicture(continued.pixels.data(), shown.pixels));
    // The rectangle goes; the disc and the background stay.
    EXPECT_TRUE(DifferentPicture(undone.pixels.data(), shown.pixels));
    EXPECT_EQ(undone.pixels[0], shown.pixels[0]);

    fs::path newest;
    for (const auto& entry : fs::directory_iterator(dir / "data/m13paint/sessions")) {
        if (newest.empty() || entry.path() > newest) {
            newest = entry.path();
        }
    }
    ASSERT_NE(newest, kept);
    // Read as it was kept, compressed: every check of both sessions holds,
    // the last one the picture as the window showed it at the end.
    const ProcessResult whole =
        RunProcess(M13_BINARY, {.args = {"--headless", "--script", newest.string()}, .dir = dir.string()}, 30);
    EXPECT_EQ(whole.status, 0) << whole.err;
}

// A newcomer's path: draw, save with F12 (into a folder made for it), quit
// with Escape, which says where the drawing is kept and how to go on with
// it, then --continue, and the drawing is back.
TEST_F(WindowSession, ANewcomerDrawsSavesQuitsAndContinues) {
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--save-dir", "my/pictures"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    DrawADisc(x);
    Act(x, "key F12");
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
    const fs::path kept = KeptSession(dir);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(app.Err().find("m13paint: your drawing is kept in " + kept.string() +
                             "; m13paint --continue goes on with it\n"),
              std::string::npos)
        << app.Err();

    EXPECT_NE(app.Err().find("my/pictures/m13paint-001.png\n"), std::string::npos) << app.Err();

    Process again(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--continue", "--save-dir", "my/pictures"}));
    window = x.WindowOf(again.Pid());
    ASSERT_FALSE(window.empty()) << again.Err();
    Pause(500);
    Act(x, "key F12");
    Act(x, "key Escape");
    ASSERT_EQ(again.Wait(10), 0) << again.Err();
    const Picture drawn = ReadFrame((dir / "my/pictures/m13paint-001.png").string());
    EXPECT_TRUE(DifferentPicture(drawn.data(), StartFrame())) << "nothing was drawn";
    EXPECT_TRUE(SamePicture(ReadFrame((dir / "my/pictures/m13paint-002.png").string()), drawn));
}

// Undo and redo in the window, each step seen in an F12 screenshot: the
// frame after an undo is the one the window showed at that moment.
TEST_F(WindowSession, UndoAndRedoStepThroughThePictureAndTheRecordingStaysTrue) {
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--scale", "2", "--clock", "11:00:00.00", "--record", "rec.m13s"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    // The cursor goes back to where the disc began, so that the arrow,
    // which an undo puts back under the cursor, is where each picture has it.
    auto disc = [&] {
        Act(x, "mousedown 1");
        for (int i = 0; i < 4; ++i) {
            Act(x, "mousemove_relative -- 2 8", 60);
        }
        Act(x, "mouseup 1", 400);
        Act(x, "mousemove_relative -- -8 -32", 400);
    };
    Act(x, "windowactivate --sync " + window);
    const Picture start = Shot();
    Act(x, "key ctrl+z", 400);
    EXPECT_TRUE(SamePicture(Shot().data(), start)) << "nothing to undo: nothing happens";
    Act(x, "mousemove_relative -- -60 -40");
    disc();
    Act(x, "mousemove_relative -- 100 20");
    const Picture oneDisc = Shot();  // the pointer where the second disc begins
    disc();
    const Picture twoDiscs = Shot();
    EXPECT_TRUE(DifferentPicture(twoDiscs.data(), oneDisc));

    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), oneDisc)) << "Ctrl+Z takes the second disc away";
    Act(x, "key ctrl+y", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), twoDiscs)) << "Ctrl+Y brings it back";

    Act(x, "key Return", 400);
    EXPECT_TRUE(DifferentPicture(Shot().data(), twoDiscs)) << "Enter clears";
    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), twoDiscs)) << "Ctrl+Z brings the picture back";

    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), oneDisc));
    Act(x, "mousemove_relative -- 30 30", 200);
    Act(x, "mousemove_relative -- -30 -30");
    Act(x, "key ctrl+shift+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), twoDiscs)) << "moving the pointer keeps the redo";

    Act(x, "key ctrl+z", 600);
    Act(x, "mousemove_relative -- -40 50");
    disc();  // a new stroke: what was undone is gone
    const Picture redrawn = Shot();
    EXPECT_TRUE(DifferentPicture(redrawn.data(), twoDiscs));
    Act(x, "key ctrl+y", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), redrawn)) << "nothing left to redo";

    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
    // The recording tells the timeline the person ended on.
    RunResult replay = Replay(ReadFile(dir / "rec.m13s"));
    EXPECT_EQ(replay.status, 0) << replay.err;
    Png final = DecodePng(replay.File("final.png"));
    ASSERT_TRUE(final.IsFrame());
    EXPECT_TRUE(SamePicture(final.pixels.data(), redrawn));
}

// A stroke cancelled with the right button is passed over by undo with
// every tool, and after an undo and a redo or two strokes and an undo: the
// Ctrl+Z after it takes the stroke before away, back to the first picture.
TEST_F(WindowSession, UndoPassesOverACancelledStrokeWithEveryTool) {
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--clock", "11:00:00.00", "--no-record"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    Act(x, "mousemove_relative -- -80 -140", 300);  // over the help text, which the eraser takes
    // Four moves of (dx, dy) with the left button held; with `cancel` the
    // right one goes down before it goes up. The cursor then goes back to
    // where the drag began.
    auto drag = [&](int dx, int dy, bool cancel) {
        Act(x, "mousedown 1", 100);
        const std::string move = "mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy);
        for (int i = 0; i < 4; ++i) {
            Act(x, move, 60);
        }
        if (cancel) {
            Act(x, "mousedown 3", 150);
        }
        Act(x, "mouseup 1", 150);
        if (cancel) {
            Act(x, "mouseup 3", 150);
        }
        Act(x, "mousemove_relative -- " + std::to_string(-4 * dx) + " " + std::to_string(-4 * dy), 300);
    };
    const Picture start = Shot();
    drag(6, 10, false);
    Act(x, "key ctrl+z", 600);
    Act(x, "key ctrl+y", 600);
    drag(10, 6, true);
    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), start)) << "stroke, undo, redo, cancelled stroke, undo";
    drag(6, 10, false);
    drag(-6, 10, false);
    Act(x, "key ctrl+z", 600);
    drag(10, 6, true);
    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), start)) << "stroke, stroke, undo, cancelled stroke, undo";
    for (int tool = DiscToolNumber, n = 0; n < 13; ++n, tool = tool % 13 + 1) {
        if (n > 0) {
            Act(x, "key space", 400);
            Act(x, "mousemove_relative -- 2 0", 300);  // closes the banner
            Act(x, "mousemove_relative -- -2 0", 300);
        }
        drag(6, 10, false);
        drag(10, -6, true);
        Act(x, "key ctrl+z", 600);
        EXPECT_TRUE(SamePicture(Shot().data(), start)) << "tool " << tool << ": stroke, cancelled stroke, undo";
    }
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
}

// After an undo the arrow stands under the cursor, not where it stood at
// that moment of the session.
TEST_F(WindowSession, AfterAnUndoTheArrowIsUnderTheCursor) {
    Process app(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--clock", "11:00:00.00", "--no-record"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    Pause(500);
    Act(x, "windowactivate --sync " + window);
    Act(x, "mousemove_relative -- 40 60", 300);
    const Picture elsewhere = Shot();  // no disc, the arrow at the cursor
    Act(x, "mousemove_relative -- -80 -100", 300);
    Act(x, "mousedown 1");
    for (int i = 0; i < 4; ++i) {
        Act(x, "mousemove_relative -- 0 10", 60);
    }
    Act(x, "mouseup 1", 400);
    Act(x, "mousemove_relative -- 80 60", 400);  // where `elsewhere` had it
    EXPECT_TRUE(DifferentPicture(Shot().data(), elsewhere)) << "the disc";
    Act(x, "key ctrl+z", 600);
    EXPECT_TRUE(SamePicture(Shot().data(), elsewhere)) << "the disc gone, the arrow under the cursor";
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
}

}  // namespace

// A key held down across a replay's hand-over (the rest of its input
// played unseen meanwhile) reaches the program once: its repeat counts from
// the hand-over, not from the press.
TEST_F(WindowSession, AKeyThatTakesAReplayOverComesOnce) {
    std::ofstream(dir / "long.m13s") << "clock 10:00:00.00\nwait 30\nkey enter\nwait 700\nmove 5 5\nwait 100000\n";
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--scale", "2", "--replay", "long.m13s", "--record", "rec.m13s"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - replaying 0%"), "m13paint - replaying 0%");
    Act(x, "windowactivate --sync " + window);
    Act(x, "keydown a", 250);
    Act(x, "keyup a", 300);
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint"), "m13paint") << "the replay is over";
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();
    const std::string recording = ReadFile(dir / "rec.m13s");
    size_t keys = 0;
    for (size_t at = recording.find("\nkey a\n"); at != std::string::npos; at = recording.find("\nkey a\n", at + 1)) {
        ++keys;
    }
    EXPECT_EQ(keys, 1u) << recording;
}

// A replay that would hold the window for 710 days: the person's stroke
// takes it over (its own input played at once), draws, and the person's
// Escape ends the run; the title says what happens on the way.
TEST_F(WindowSession, ThePersonsInputTakesAnEndlessReplayOverAndTheirEscapeEndsTheRun) {
    std::ofstream(dir / "endless.m13s") << "clock 10:00:00.00\nwait 30\nkey enter\nwait 10\npress left\nwait 5\n"
                                           "move 0 20\nwait 5\nrelease left\nwait 4294967295\n";
    Process app(
        M13_BINARY,
        InWindow(x, dir.string(), {"--scale", "2", "--replay", "endless.m13s", "--record", "rec.m13s", "--no-record"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - replaying 0%"), "m13paint - replaying 0%");
    Pause(1000);  // the recording's disc drawn
    Act(x, "windowactivate --sync " + window);
    Act(x, "mousemove --window " + window + " 500 120", 300);
    Act(x, "mousedown 1", 400);
    for (int i = 0; i < 4; ++i) Act(x, "mousemove_relative -- 0 8", 60);
    Act(x, "mouseup 1", 500);
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint"), "m13paint") << "the replay is over";
    Act(x, "key ctrl+F12");
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - recording GIF"), "m13paint - recording GIF");
    Act(x, "key ctrl+F12");
    // The first file saved says where they go.
    const std::string saved = "m13paint - m13paint-001.gif saved in " + fs::canonical(dir).string();
    EXPECT_EQ(TitleOnceIs(x, window, saved), saved);
    EXPECT_TRUE(fs::exists(dir / "m13paint-001.gif"));
    // F12 until two shots in a row agree: the whole stroke drawn.
    Picture last;
    for (int i = 0; i < 10; ++i) {
        Picture next = Shot();
        if (i > 0 && next == last) break;
        last = next;
    }
    char name[32];
    std::snprintf(name, sizeof name, "m13paint-%03d.png", shots);
    EXPECT_EQ(TitleOnceIs(x, window, std::string("m13paint - ") + name + " saved"),
              std::string("m13paint - ") + name + " saved");
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint"), "m13paint") << "a few seconds later, the window asleep";
    Act(x, "key Escape");
    ASSERT_EQ(app.Wait(10), 0) << app.Err();

    const std::string recording = ReadFile(dir / "rec.m13s");
    size_t first = recording.find("\npress left\n");
    ASSERT_NE(first, std::string::npos) << recording;
    EXPECT_NE(recording.find("\npress left\n", first + 1), std::string::npos) << "the person's stroke:\n" << recording;
    EXPECT_EQ(recording.find("wait 4294967295"), std::string::npos);
    const size_t named = recording.rfind("# ended by the Escape on line ");
    ASSERT_NE(named, std::string::npos) << recording;
    RunResult replay = Replay(recording);
    EXPECT_EQ(replay.status, 0) << replay.err;
    Png shown = ReadPng((dir / name).string());
    Png final = DecodePng(replay.File("final.png"));
    ASSERT_TRUE(shown.IsFrame() && final.IsFrame());
    EXPECT_TRUE(SamePicture(final.pixels.data(), shown.pixels));
    // The person's disc beside the recording's.
    RunResult alone = RunScript(
        "clock 10:00:00.00\nwait 30\nkey enter\nwait 10\npress left\nwait 5\nmove 0 20\nwait 5\nrelease left\n"
        "wait 30\nat-exit screenshot final.png\n");
    Png recorded = DecodePng(alone.File("final.png"));
    ASSERT_TRUE(recorded.IsFrame());
    EXPECT_TRUE(DifferentPicture(shown.pixels.data(), recorded.pixels));
    EXPECT_EQ(shown.pixels[0], recorded.pixels[0]) << "the recording's background";
    // Under the cursor, where the press came: frame pixel 250, 60 and below.
    for (int y : {62, 70}) {
        EXPECT_NE(shown.pixels[y * 320 + 250], shown.pixels[0]) << y;
        EXPECT_EQ(recorded.pixels[y * 320 + 250], recorded.pixels[0]) << y;
    }
}

// Taken over, a replay that holds input after a wait of 1.8 years plays on
// unseen for hours: closing the window or a signal still ends the run at
// once, its recording finished.
TEST_F(WindowSession, AReplayTakenOverWithHoursLeftToPlayStillEndsOnACloseOrASignal) {
    std::ofstream(dir / "long.m13s") << "clock 10:00:00.00\nwait 30\nkey enter\nwait 4000000000\nkey enter\n";
    for (bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "SIGTERM");
        fs::remove(dir / "rec.m13s");
        Process app(M13_BINARY,
                    InWindow(x, dir.string(), {"--replay", "long.m13s", "--record", "rec.m13s", "--no-record"}));
        std::string window = x.WindowOf(app.Pid());
        ASSERT_FALSE(window.empty()) << app.Err();
        EXPECT_EQ(TitleOnceIs(x, window, "m13paint - replaying 0%"), "m13paint - replaying 0%");
        Act(x, "windowactivate --sync " + window);
        Act(x, "key space", 500);  // takes it over: hours of machine work ahead
        if (close) {
            Act(x, "key alt+F4", 0);
            EXPECT_EQ(app.Wait(10), 0) << app.Err();
        } else {
            kill(app.Pid(), SIGTERM);
            EXPECT_EQ(app.Wait(10), 128 + SIGTERM) << app.Err();
        }
        const std::string recording = ReadFile(dir / "rec.m13s");
        EXPECT_NE(recording.find(close ? "# the window was closed; exit status 0" : "stopped by signal 15"),
                  std::string::npos)
            << recording;
    }
}

// A replay with a wait of four billion retraces before its one move, taken
// over with a click, plays on unseen in slices: the title says how far it
// has got, and the person's Escape ends the run at once.
TEST_F(WindowSession, AnEscapeEndsAReplayTakenOverWhileItsLongRestPlaysUnseen) {
    std::ofstream(dir / "long.m13s") << "clock 10:00:00.00\nwait 30\nkey enter\nwait 10\npress left\nwait 5\n"
                                        "release left\nwait 4000000000\nmove 5 5\n";
    Process app(M13_BINARY,
                InWindow(x, dir.string(), {"--replay", "long.m13s", "--record", "rec.m13s", "--no-record"}));
    std::string window = x.WindowOf(app.Pid());
    ASSERT_FALSE(window.empty()) << app.Err();
    EXPECT_EQ(TitleOnceIs(x, window, "m13paint - replaying 0%"), "m13paint - replaying 0%");
    Act(x, "windowactivate --sync " + window);
    Act(x, "mousemove --window " + window + " 100 100", 300);
    Act(x, "click 1", 0);
    // Hundredths of a percent while the rest plays unseen: the title moves.
    std::string name;
    for (int i = 0; i < 300 && name.rfind("m13paint - replaying 0.", 0) != 0; ++i) {
        Pause(100);
        x.Xdotool("getwindowname " + window, &name);
        name = name.substr(0, name.find('\n'));
    }
    EXPECT_EQ(name.rfind("m13paint - replaying 0.", 0), 0u) << name;
    Act(x, "key Escape", 0);
    EXPECT_EQ(app.Wait(10), 0) << app.Err();
    const std::string recording = ReadFile(dir / "rec.m13s");
    EXPECT_NE(recording.find("\nrelease left\n"), std::string::npos) << recording;
    EXPECT_EQ(recording.find("move 5 5"), std::string::npos) << recording;
    EXPECT_NE(recording.rfind("# ended by the Escape on line "), std::string::npos) << recording;
    EXPECT_EQ(Replay(recording).status, 0) << "the session as far as it played, every check true";
}

namespace {

// Three minutes of strokes, tool changes and clears, ended by an Escape, as
// a kept session of an earlier run (one without checks: a continue writes
// its own, with them).
std::string ThreeMinutesOfDrawing() {
    std::string text = "# m13paint " M13PAINT_VERSION " session, format 1\nclock 10:00:00.00\nwait 70\n";
    uint32_t seed = 1;
    auto below = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % n);
    };
    for (int t = 70; t < 70 * 180;) {
        text += "press left\n";
        for (int i = 5 + below(25); i > 0; --i, t += 2) {
            text += "wait 2\nmove " + std::to_string(below(13) - 6) + " " + std::to_string(below(13) - 6) + "\n";
        }
        text += "wait 2\nrelease left\nwait 20\n";
        t += 22;
        if (below(10) == 0) {
            text += "key space\nwait 5\nmove 1 1\nwait 5\n";
            t += 10;
        } else if (below(30) == 0) {
            text += "key enter\nwait 10\n";
            t += 10;
        }
        text += "move " + std::to_string(below(81) - 40) + " " + std::to_string(below(61) - 30) + "\nwait 10\n";
        t += 10;
    }
    const auto escape = std::count(text.begin(), text.end(), '\n') + 1;
    return text + "key esc\nwait 1\n# ended by the Escape on line " + std::to_string(escape) + "; exit status 0\n";
}

}  // namespace

// A session continued once replays from power-on and keeps snapshots beside
// the session it goes on as; continued again, it resumes from them (no word
// of passing them over) to the same picture, and undoes; with the newest
// session's damaged it says so and replays it from the start, to its picture.
TEST_F(WindowSession, AContinuedSessionResumesFromTheSnapshotsKeptBesideIt) {
    const fs::path sessions = dir / "data/m13paint/sessions";
    fs::create_directories(sessions);
    WriteFile(sessions / "20260101-100000.000Z-1.m13s.gz", ThreeMinutesOfDrawing());
    constexpr const char* Passed = "do not fit";
    auto snapshots = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(sessions)) {
            if (entry.path().extension() == ".m13snap") {
                found.push_back(entry.path());
            }
        }
        return found;
    };
    auto go_on = [&](bool undo) {
        Process app(M13_BINARY, InWindow(x, dir.string(), {"--scale", "2", "--continue"}));
        const std::string window = x.WindowOf(app.Pid());
        EXPECT_FALSE(window.empty()) << app.Err();
        // Handed over: the title no longer says how far the replay has got.
        Pause(1000);
        EXPECT_EQ(TitleOnceIs(x, window, "m13paint"), "m13paint");
        // The arrow under the cursor in the same place in every run.
        Act(x, "mousemove --window " + window + " 321 201", 500);
        Picture shown = Shot();
        if (undo) {
            Act(x, "key ctrl+z", 600);
            Shot();
        }
        Act(x, "key Escape");
        EXPECT_EQ(app.Wait(20), 0) << app.Err();
        return std::make_pair(shown, app.Err());
    };

    const auto [first, firstErr] = go_on(false);
    EXPECT_EQ(firstErr.find(Passed), std::string::npos) << firstErr;
    EXPECT_TRUE(DifferentPicture(first.data(), StartFrame())) << "nothing was drawn";
    std::vector<fs::path> kept = snapshots();
    ASSERT_GE(kept.size(), 2u) << "the latest and an older one";

    const auto [second, secondErr] = go_on(true);
    EXPECT_EQ(secondErr.find(Passed), std::string::npos) << secondErr;
    EXPECT_TRUE(SamePicture(second, first));
    const Picture undone = ReadFrame((dir / "m13paint-003.png").string());
    EXPECT_TRUE(DifferentPicture(undone.data(), first)) << "the last stroke undone";
    // The first continue's stay beside its session; the second's join them.
    EXPECT_GT(snapshots().size(), kept.size());

    // The newest session's snapshots damaged: passed over, with a word.
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(sessions)) {
        if (entry.path().string().ends_with(".m13s.gz") && (newest.empty() || entry.path() > newest)) {
            newest = entry.path();
        }
    }
    const std::string stem = newest.filename().string().substr(0, newest.filename().string().size() - 8);
    for (const fs::path& snapshot : snapshots()) {
        if (snapshot.filename().string().starts_with(stem + ".")) {
            fs::resize_file(snapshot, fs::file_size(snapshot) / 2);
        }
    }
    const auto [third, thirdErr] = go_on(false);
    EXPECT_NE(thirdErr.find(Passed), std::string::npos) << thirdErr;
    EXPECT_TRUE(SamePicture(third, undone));  // the newest session ended with the undo

    // Every check of the newest session holds, read headless.
    const ProcessResult whole =
        RunProcess(M13_BINARY, {.args = {"--headless", "--script", newest.string()}, .dir = dir.string()}, 30);
    EXPECT_EQ(whole.status, 0) << whole.err;
}
