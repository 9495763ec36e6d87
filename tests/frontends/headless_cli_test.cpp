// SPDX-License-Identifier: MIT
// The command line of the real program, run as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process and checks what its caller gets: the exit status and
// the exact text on standard output and standard error. Each test has a folder of its own, which
// is also the child's working directory, so that relative names in arguments and messages resolve
// there. Script puts a script in that folder and Run starts the program on a line of arguments;
// tests that need another environment call RunProcess themselves. Nothing is shared between runs
// but the files in the folder.
class CommandLine : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from here, so the test body does not run and dir keeps its empty
        // value.
        if (!fs::exists(M13_BINARY)) {
            GTEST_SKIP() << "m13paint is not built";
        }
        dir = TestFolder("cli");
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too; dir is then empty and there is no folder to
        // remove.
        if (!dir.empty()) {
            fs::remove_all(dir);
        }
    }
    // Every call writes the same script.txt, so a second script replaces the first and both
    // returned paths name one file: finish the runs of one script before making the next.
    std::string Script(const std::string& text) {
        fs::path p = dir / "script.txt";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before a child opens it.
        std::ofstream(p) << text;
        return p.string();
    }
    // The program with `args` (words split at spaces) in `dir`.
    ProcessResult Run(const std::string& args) {
        // No single argument can hold a space here; one that needs it has to go to RunProcess as
        // its own list element.
        return RunProcess(M13_BINARY, {.args = SplitWords(args), .dir = dir.string()});
    }
    fs::path dir;
};

TEST_F(CommandLine, BadOptionsSayWhatIsWrongInOneLine) {
    struct Case {
        const char* args;
        const char* firstLine;
    };
    // None of the files named here is created, so each refusal has to come from the options alone,
    // before a script or recording is opened. Numbers sit just outside their range where they can:
    // 655361 against 655360, 0 and 17 against 1 to 16.
    const Case cases[] = {
        {"--bogus", "m13paint: unknown option --bogus"},
        {"stray", "m13paint: unexpected argument 'stray'"},
        {"--heap", "m13paint: option --heap needs a value"},
        {"--heap 655361", "m13paint: option --heap: '655361' is not a number from 0 to 655360"},
        {"--heap=-1", "m13paint: option --heap: '-1' is not a number from 0 to 655360"},
        {"--mouse sideways", "m13paint: option --mouse: 'sideways' is not present, none, zero or silent"},
        {"--mouse-buttons=65536", "m13paint: option --mouse-buttons: '65536' is not a number from 0 to 65535"},
        {"--clock 24:00:00.00", "m13paint: option --clock: '24:00:00.00' is not a time HH:MM:SS.hh"},
        {"--scale 0", "m13paint: option --scale: '0' is not a number from 1 to 16"},
        {"--scale=17", "m13paint: option --scale: '17' is not a number from 1 to 16"},
        {"--aspect=yes", "m13paint: option --aspect takes no value"},
        {"--headless", "m13paint: option --headless needs --script FILE"},
        {"--speed 65 --replay r.m13s", "m13paint: option --speed: '65' is not a number from 1 to 64"},
        {"--script s.txt --speed 2", "m13paint: option --speed with --headless sets the pace of --timelapse FILE"},
        {"--script s.txt --gif-scale 2",
         "m13paint: option --gif-scale with --headless sets the size of --timelapse FILE"},
        {"--timelapse s.png", "m13paint: option --timelapse: 's.png' does not end in .gif, .webp, .mp4 or .webm"},
        {"--timelapse webp", "m13paint: option --timelapse: 'webp' does not end in .gif, .webp, .mp4 or .webm"},
        {"--timelapse a.webp/s", "m13paint: option --timelapse: 'a.webp/s' does not end in .gif, .webp, .mp4 or .webm"},
        {"--gif a.gif --timelapse b.webp",
         "m13paint: options --gif and --timelapse each name the run's timelapse; give one"},
        {"--clip-format png", "m13paint: option --clip-format: 'png' is not gif, webp, mp4 or webm"},
        {"--script s.txt --clip-format webp", "m13paint: option --clip-format is for the window, not with --headless"},
        {"--gif-scale 9 --gif a.gif", "m13paint: option --gif-scale: '9' is not a number from 1 to 8"},
        {"--gif=", "m13paint: option --gif needs a file name"},
        {"--replay a --continue",
         "m13paint: options --replay and --continue each choose the session to play; give one"},
        {"--record=", "m13paint: option --record needs a file name"},
        {"--script s.txt --scale 2", "m13paint: option --scale is for the window, not with --headless"},
        {"--headless --script s.txt --replay r",
         "m13paint: option --replay is for the window, not with --headless; a recording replays headless with "
         "--script FILE"},
        {"--continue --script s.txt", "m13paint: option --continue is for the window, not with --headless"},
        {"--script s.txt --mouse-capture", "m13paint: option --mouse-capture is for the window, not with --headless"},
        {"--mouse-speed 2 --script s.txt", "m13paint: option --mouse-speed is for the window, not with --headless"},
        {"--mouse-speed 2",
         "m13paint: option --mouse-speed sets the speed of --mouse-capture; the seamless pointer follows the cursor"},
        {"--mouse-capture --mouse-speed 0.05", "m13paint: option --mouse-speed: '0.05' is not a speed from 0.1 to 10"},
        {"--mouse-capture --mouse-speed 1.234",
         "m13paint: option --mouse-speed: '1.234' is not a speed from 0.1 to 10"},
        {"--mouse-capture --mouse-speed 10.5", "m13paint: option --mouse-speed: '10.5' is not a speed from 0.1 to 10"},
        {"--mouse-capture --mouse-speed x", "m13paint: option --mouse-speed: 'x' is not a speed from 0.1 to 10"},
        {"--mouse-capture=1", "m13paint: option --mouse-capture takes no value"},
    };
    for (const Case& c : cases) {
        ProcessResult o = Run(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        // The whole of standard error is compared, so a second line or a missing hint fails the
        // case; firstLine leaves out the ending that all cases share.
        EXPECT_EQ(o.err, std::string(c.firstLine) + " (see --help)\n") << c.args;
        EXPECT_EQ(o.out, "") << c.args;
    }
}

TEST_F(CommandLine, HelpAndVersionGoToStandardOutput) {
    ProcessResult help = Run("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this tests the prefix without
    // searching the rest of the help.
    EXPECT_EQ(help.out.rfind("Usage: m13paint [options]\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    ProcessResult h = Run("-h");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    ProcessResult version = Run("--version");
    EXPECT_EQ(version.status, 0);
    // M13PAINT_VERSION has to be a string literal: the compiler joins it with its neighbours.
    EXPECT_EQ(version.out, "m13paint " M13PAINT_VERSION "\n");
}

// Without a display the person reads one line, ours: nothing of what the
// libraries under the window write while they look for one.
TEST_F(CommandLine, WithoutADisplayOnlyOurMessageIsShown) {
    // Removing WAYLAND_DISPLAY alone would not do, as a Wayland client then tries the default
    // socket in XDG_RUNTIME_DIR. XDG_DATA_HOME points into the test's folder, which keeps the
    // user's own data directory out of the run.
    ProcessResult o = RunProcess(M13_BINARY, {.args = {"--no-record"},
                                              .dir = dir.string(),
                                              .env = {"-DISPLAY", "-WAYLAND_DISPLAY", "-XDG_RUNTIME_DIR",
                                                      "-SDL_VIDEODRIVER", "XDG_DATA_HOME=" + (dir / "data").string()}});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.starts_with("m13paint: cannot open a window: ")) << o.err;
    EXPECT_TRUE(o.err.ends_with("; try --headless --script FILE\n")) << o.err;
    // The two checks above fix only the start and the end, and the reason between them is left
    // open; counting line ends shows that no library output slipped in there.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.out, "");
}

TEST_F(CommandLine, OptionsSetTheMachineAndTheScriptsMachineLinesWin) {
    std::string plain = Script("wait 1\n");
    // 127999 and 128000 lie on either side of the limit where the exit status changes from 8 to 3.
    // The runs also mix "--heap N" with "--heap=N", and leave --headless out where --script is
    // enough.
    EXPECT_EQ(Run("--heap 127999 --script " + plain).status, 8);
    EXPECT_EQ(Run("--heap=128000 --script=" + plain).status, 3);
    EXPECT_EQ(Run("--mouse none --headless --script " + plain).status, 1);

    std::string withHeap = Script("heap 128000\nwait 1\n");
    // Status 3 is what 128000 gave above, so the script's heap line was used and not the 1000 of
    // the command line.
    EXPECT_EQ(Run("--heap 1000 --script " + withHeap).status, 3);
}

TEST_F(CommandLine, BadScriptsStopBeforeTheProgramStarts) {
    // The fault is on the third line, after two good ones. Had the script been run line by line,
    // the program would have started and the at-exit line could have left end.png behind.
    std::string bad = Script("wait 1\nat-exit screenshot end.png\nwait 0\n");
    ProcessResult o = Run("--script " + bad);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "m13paint: " + bad + ":3: wait out of range (1 to 4294967295): '0'\n");
    EXPECT_FALSE(fs::exists(dir / "end.png"));

    o = Run("--script missing.txt");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("missing.txt"), std::string::npos) << o.err;

    {
        // The inner scope closes the stream, so the file has its full size before the child reads
        // it: 17 blocks of 1,048,576 bytes are 17,825,792, above the 16,777,216 of 16 MiB.
        std::ofstream big(dir / "big.txt", std::ios::binary);
        std::string block(1 << 20, '#');
        for (int i = 0; i < 17; ++i) {
            big << block;
        }
    }
    o = Run("--script big.txt");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "m13paint: big.txt: larger than 16 MiB, the most read of a script\n");
}

// The refusals of the script reader, of the file kinds and of a picture's
// session speak the desktop's French, with what they quote put in.
TEST_F(CommandLine, AFrenchDesktopGetsABadScriptRefusedInFrench) {
    struct Case {
        const char* name;
        // A std::string, so that the PNG entry can be given as a counted run of bytes: just the
        // eight of the signature, with no image data after them.
        std::string text;
        const char* err;
    };
    const Case cases[] = {
        {"a.txt", "draw 1\n", "a.txt:1: commande inconnue « draw »"},
        {"b.txt", "wait 1\nkey space extra\n", "b.txt:2: argument en trop : attendu « key NAME » ou « key CHAR SCAN »"},
        {"c.txt", "wait 1\nkey 300 1\n", "c.txt:2: code de caractère hors limites (de 0 à 255) : « 300 »"},
        {"d.txt", "heap 1000\nwait 1\nmouse none\n",
         "d.txt:3: « mouse » est une ligne de la machine et doit venir avant toute autre ligne"},
        {"e.png", std::string("\x89PNG\r\n\x1a\n", 8), "e.png : ni un enregistrement, ni une image avec une séance"},
    };
    for (const Case& c : cases) {
        // Binary mode keeps the signature's CR and LF bytes as they are on every platform.
        std::ofstream(dir / c.name, std::ios::binary) << c.text;
        // LC_ALL and LC_MESSAGES take precedence over LANG, so both have to go or the tester's own
        // locale could decide the language.
        ProcessResult o = RunProcess(M13_BINARY, {.args = {"--script", c.name},
                                                  .dir = dir.string(),
                                                  .env = {"-LC_ALL", "-LC_MESSAGES", "LANG=fr_FR.UTF-8"}});
        EXPECT_EQ(o.status, 2) << c.name;
        EXPECT_EQ(o.err, std::string("m13paint: ") + c.err + "\n");
    }
}

}  // namespace
