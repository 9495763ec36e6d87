// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frontends/dump.h"
#include "frontends/session/player.h"
#include "frontends/session/script.h"
#include "frontends/session/session.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Runs `program` on a headless machine for `script`; the exit status and
// what went to standard error come back.
class HeadlessRun : public testing::Test {
protected:
    void SetUp() override { dir = TestFolder("headless"); }
    void TearDown() override { fs::remove_all(dir); }

    // Takes a script through the whole path a real run takes: parse, machine lines into the
    // configuration, the lines into a player, the player into a session that is stepped to its
    // end. The script is named t.txt here, which is why the messages the tests expect begin with
    // that name. A second call in one test starts a new machine and replaces stderrText.
    int Run(const std::string& script, const std::function<void()>& program) {
        Script lines;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this function
        // returns the status.
        EXPECT_TRUE(ParseScript(script, "t.txt", lines, error)) << error;
        MachineConfig config;
        // Has to come before the lines are moved into the player below; a moved-from script can't
        // be counted on to hold them still.
        ApplyMachineLines(lines, config);
        player = std::make_unique<ScriptPlayer>(std::move(lines), "t.txt");
        // Both screenshot kinds, at once or at exit, are written from the video surface with its
        // palette. The other dumps are the text page byte for byte.
        player->SetDumpWriter([](const ScriptCommand& cmd, const std::string& file, std::string& why) {
            bool screenshot = cmd.kind == CommandKind::Screenshot || cmd.kind == CommandKind::AtExitScreenshot;
            return screenshot ? WriteFrameDump(file, VideoSurface, DacPalette(), why)
                              : WriteRawDump(file, TextPage, TextPageSize, why);
        });
        // The program as the machine runs it: a plain function.
        static std::function<void()> running;
        // The lambda given to the machine captures nothing, so the program reaches it through this
        // static. It is set anew in each call, so a second run in the same test gets its own
        // program.
        running = program;
        Program entry;
        entry.run = [] { running(); };
        Session session(entry, config);
        session.SetScript(std::move(player), Session::ScriptEnd::EndRun);
        // Capturing begins before power-on, so that messages from the script lines run there are
        // caught too.
        testing::internal::CaptureStderr();
        session.PowerOn();
        while (session.Step()) {
        }
        // Printed while the capture is still on, so a test finds the end message in stderrText. An
        // empty message prints nothing, which lets a test expect no output at all.
        if (!session.EndMessage().empty()) {
            std::fprintf(stderr, "m13paint: %s\n", session.EndMessage().c_str());
        }
        int status = session.Status();
        stderrText = testing::internal::GetCapturedStderr();
        return status;
    }

    std::string Path(const char* name) const { return (dir / name).string(); }
    std::vector<uint8_t> Bytes(const char* name) const { return ReadBytes(dir / name); }

    fs::path dir;
    std::unique_ptr<ScriptPlayer> player;
    std::string stderrText;
};

// Returns at the start of a retrace. The first loop leaves a retrace already under way; without it
// a second call within the same retrace would return at once and count it twice.
void WaitRetrace() {
    while (VgaReadInputStatus() & VerticalRetraceBit) {
    }
    while (!(VgaReadInputStatus() & VerticalRetraceBit)) {
    }
}

// A program that presents one frame per retrace: the first byte of the
// frame says after which retrace it was presented.
[[noreturn]] void FramePerRetrace() {
    BiosSetVideoMode(0x13);
    // Counting starts at 1, so a first byte of 0 means that no frame was presented yet.
    for (uint8_t frame = 1;; ++frame) {
        WaitRetrace();
        VideoSurface[0] = frame;
    }
}

TEST_F(HeadlessRun, AWaitHoldsTheScriptUntilItsRetraceHasBegun) {
    std::vector<uint64_t> seen;  // the retrace in which each key was read
    // Waits add up: a goes in at retrace 2 and b at 2 + 3 = 5. After b the script has no line
    // left, so the third read ends the run.
    int status = Run("wait 2\nkey a\nwait 3\nkey b\n", [&] {
        for (;;) {
            uint16_t k = BiosReadKeystroke();
            // Packs two facts into one number: the low byte of a key is below 1000, so a read at
            // retrace 2 gives 2000 + 97 = 2097.
            seen.push_back(MachineRetraces() * 1000 + (k & 0xFF));
        }
    });
    EXPECT_EQ(seen, (std::vector<uint64_t>{2000 + 'a', 5000 + 'b'}));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(stderrText, "m13paint: script t.txt ended; the program was still running\n");
}

TEST_F(HeadlessRun, AScreenshotAfterAWaitShowsTheFrameOfTheRetraceBefore) {
    std::string script = "wait 1\nscreenshot " + Path("one") + "\nwait 3\nscreenshot " + Path("four") +
                         "\nat-exit screenshot " + Path("end") + "\nwait 1\n";
    int status = Run(script, FramePerRetrace);
    EXPECT_EQ(status, 3);
    // Mode 13h is 320 by 200 at one byte a pixel, 64000 bytes. The assertion stops the test before
    // an empty dump is indexed.
    ASSERT_EQ(Bytes("one").size(), 64000u);
    EXPECT_EQ(Bytes("one")[0], 0);  // nothing presented before retrace 1
    EXPECT_EQ(Bytes("four")[0], 3);
    // The last wait lets go as retrace 5 begins; the program's next read of
    // the bit, which would have shown it retrace 5, ends the run.
    EXPECT_EQ(Bytes("end")[0], 4);
}

TEST_F(HeadlessRun, LinesBeforeTheFirstWaitRunBeforeTheProgramStarts) {
    bool keyThere = false;
    uint16_t buttons = 0;
    int status = Run("key a\npress left\npress middle\nrelease left\nmove 5 -5\nwait 1\n", [&] {
        // The buffer is empty when head and tail are equal, so a difference shows a key waiting
        // without reading it.
        keyThere = BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail);
        buttons = MouseButtonsHeld();
        int16_t dx = 0, dy = 0;
        MouseReadMotion(dx, dy);
        EXPECT_EQ(dx, 5);
        EXPECT_EQ(dy, -5);
        for (;;) {
            MouseGetButtons();
        }
    });
    EXPECT_TRUE(keyThere);
    // Left was pressed and released again, so only middle, bit 2, is still held.
    EXPECT_EQ(buttons, 0b100);
    EXPECT_EQ(status, 3);
    // Polls step time by QueryStep until retrace 1 lets the last line go.
    EXPECT_EQ(MachineRetraces(), 1u);
}

TEST_F(HeadlessRun, TheProgramsOwnEndKeepsItsStatusAndWritesTheAtExitDumps) {
    std::string script = "at-exit textpage " + Path("page") + "\nat-exit screenshot " + Path("shot.png") + "\nwait 1\n";
    int status = Run(script, [] {
        TextPage[0] = 'P';
        DosExit(8);
    });
    EXPECT_EQ(status, 8);
    EXPECT_EQ(stderrText, "");
    std::vector<uint8_t> page = Bytes("page");
    // 80 columns by 25 rows, with a character and an attribute byte in each cell.
    ASSERT_EQ(page.size(), 4000u);
    EXPECT_EQ(page[0], 'P');
    // The program wrote only the character; the attribute was already on the page.
    EXPECT_EQ(page[1], 7);
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

TEST_F(HeadlessRun, AnEmptyScriptEndsAtTheFirstCallThatLetsTimePass) {
    for (auto call : std::vector<std::function<void()>>{[] { VgaReadInputStatus(); }, [] { BiosKeystrokeWaiting(); },
                                                        [] { BiosReadKeystroke(); }}) {
        bool reached = false;
        int status = Run("", [&] {
            BiosSetVideoMode(0x13);  // no time passes here
            // Neither asking the time nor setting the mode may end the run, or reached would stay
            // false.
            DosGetTime();
            reached = true;
            call();
            ADD_FAILURE() << "the run went on";
            for (;;) {
                VgaReadInputStatus();
            }
        });
        EXPECT_TRUE(reached);
        EXPECT_EQ(status, 3);
    }
}

TEST_F(HeadlessRun, AKeyWaitRunsTimeToTheLineThatPutsAKeyIn) {
    uint16_t key = 0;
    uint64_t at = 0;
    int status = Run("wait 1000\nmove 1 1\nwait 500\nkey 0 0x3B\nwait 1\n", [&] {
        // The move at retrace 1000 brings no key, so the read goes on waiting until 1000 + 500.
        // The scan code comes back in the high byte and the character in the low one: 0x3B and 0
        // make 0x3B00.
        key = BiosReadKeystroke();
        at = MachineRetraces();
        DosExit(0);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(key, 0x3B00);
    EXPECT_EQ(at, 1500u);
}

TEST_F(HeadlessRun, ADumpThatCannotBeWrittenEndsTheRunWithStatus2) {
    std::string missing = Path("no/such/folder/shot.png");
    int status = Run("wait 1\nscreenshot " + missing + "\nwait 5\n", FramePerRetrace);
    EXPECT_EQ(status, 2);
    EXPECT_NE(stderrText.find("t.txt:2: cannot write " + missing), std::string::npos) << stderrText;
    // The run stopped at the failing line; the wait of 5 after it never ran.
    EXPECT_EQ(MachineRetraces(), 1u);

    missing = Path("gone/end.raw");
    status = Run("at-exit textpage " + missing + "\nwait 1\n", [] { DosExit(0); });
    EXPECT_EQ(status, 2);  // not a success, whatever the program said
    EXPECT_NE(stderrText.find("cannot write " + missing), std::string::npos) << stderrText;
}

TEST_F(HeadlessRun, AFullKeyboardBufferDropsTheExtraKeys) {
    std::string script;
    for (int i = 0; i < 20; ++i) {
        script += "key " + std::string(1, static_cast<char>('a' + i)) + "\n";
    }
    script += "wait 1\n";
    std::string read;
    int status = Run(script, [&] {
        // Looks before each read, because reading an empty buffer would let time pass and bring
        // the script to its end.
        while (BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail)) {
            read += static_cast<char>(BiosReadKeystroke() & 0xFF);
        }
        DosExit(0);
    });
    EXPECT_EQ(status, 0);
    // The BIOS ring has 16 slots and keeps one free, so that full and empty differ. Of the 20 keys
    // a to t the first 15 stay, a to o.
    EXPECT_EQ(read, "abcdefghijklmno");
}

}  // namespace
