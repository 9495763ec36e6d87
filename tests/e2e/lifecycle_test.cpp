// SPDX-License-Identifier: MIT
// Start-up, its two failures, the main loop's keys and the end of the run.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

// The 80 x 25 text page with every cell blank (character 32, attribute 7).
Bytes BlankTextPage() {
    // 80 columns by 25 rows at two bytes a cell make 4000 bytes: the character at an even offset,
    // its attribute at the odd one after it.
    Bytes page(4000);
    for (size_t i = 0; i < page.size(); i += 2) {
        page[i] = 32;
        page[i + 1] = 7;
    }
    return page;
}

// Overwrites one cell per character, left to right, with no wrapping and no bounds check, so the
// caller must keep column, row and text length within the page.
void PutText(Bytes& page, int column, int row, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Cells run row by row: column 11 of row 1 is cell 91, so its character is at byte 182 and
        // its attribute at byte 183.
        const size_t cell = (row * 80 + column + i) * 2;
        page[cell] = static_cast<uint8_t>(text[i]);
        page[cell + 1] = attribute;
    }
}

TEST(StartUp, ShortHeapIsReportedOnTheTextScreenWithTheMissingCount) {
    struct Case {
        const char* heap;
        const char* missing;
    };
    // Each pair adds up to the 128000 bytes that start-up needs, from one byte short to no heap at
    // all.
    const Case cases[] = {{"127999", "1"}, {"0", "128000"}, {"64000", "64000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heap);
        // The run ends by itself during start-up, so the dumps have to be at-exit ones. The heap
        // line stands first because a machine line is refused after any other line.
        const RunResult run = RunScript(std::string("heap ") + c.heap +
                                        "\nat-exit textpage text.bin\nat-exit screenshot frame.raw\n"
                                        "wait 2\n");
        EXPECT_EQ(run.status, 8);
        EXPECT_EQ(run.out, "");
        Bytes expected = BlankTextPage();
        // Octal 202 is the e with an acute accent in the DOS code page. An octal escape stops
        // after three digits, where a hexadecimal one would swallow the plain e that follows it in
        // the verb.
        PutText(expected, 0, 0, "Pas assez de m\202moire libre pour cr\202er un double buffer !", 78);
        PutText(expected, 0, 1, "(il manque ", 7);
        const std::string missing = c.missing;
        PutText(expected, 11, 1, missing, 10);
        // The opening text fills columns 0 to 10, so the number starts at 11 and the rest shifts
        // with its digits: column 12 after "1", column 17 after "128000".
        PutText(expected, 11 + static_cast<int>(missing.size()), 1, " octets)", 7);
        EXPECT_EQ(run.File("text.bin"), expected);
        // The video mode never changed: the frame memory is as it was.
        EXPECT_TRUE(SamePicture(run.File("frame.raw"), Blank(0)));
    }
}

// The boundary from the other side: 127999 bytes fail above, 128000 pass.
TEST(StartUp, ExactlyTheRequiredHeapIsEnough) {
    const RunResult run = RunScript("heap 128000\nwait 2\nscreenshot start.raw\nkey esc\nwait 3\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(SamePicture(run.File("start.raw"), StartFrame()));
}

TEST(StartUp, MissingMouseGivesThreeLinesAndExitOneInTextMode) {
    const std::string noDriver = "Le pilote de la souris est introuvable";
    // UTF-8 on the host: the e with an acute accent is C3 A9.
    const std::string noMouse =
        "Aucune souris n'est connect\303\251e ou aucun pilote pour souris n'est install\303\251";
    struct Case {
        const char* mouse;
        const std::string* message;
    };
    const Case cases[] = {{"none", &noDriver}, {"zero", &noDriver}, {"silent", &noMouse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouse);
        const RunResult run = RunScript(std::string("mouse ") + c.mouse + "\nat-exit textpage text.bin\nwait 2\n");
        EXPECT_EQ(run.status, 1);
        // This failure is printed as output and leaves the text page blank, the reverse of the
        // short heap, whose message is on the page while the output stays empty.
        EXPECT_EQ(run.out, "Erreur lors de la detection de la souris : \r\n" + *c.message + "\r\n\r\n");
        EXPECT_EQ(run.File("text.bin"), BlankTextPage());
    }
}

TEST(StartUp, FirstFrameShowsTheHelpTextAndThePointerAsTheGoldenImage) {
    // Until the first present the screen is the black of the fresh mode.
    const RunResult run = RunScript(
        "screenshot fresh.raw\nwait 1\nscreenshot first.raw\nwait 1\nscreenshot start.raw\n"
        "screenshot start.png\n");
    // Status 3 is how a run ends when its script runs out with the program still going; leaving by
    // Escape gives 0.
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(SamePicture(run.File("fresh.raw"), Blank(0)));
    // One wait is too short for the first frame to show and two are enough, hence the "wait 2"
    // before a script looks at the picture or acts on it.
    EXPECT_TRUE(SamePicture(run.File("first.raw"), Blank(0)));
    EXPECT_TRUE(SamePicture(run.File("start.raw"), StartFrame()));
    // The golden image was looked at by a person; its palette is the DAC's.
    const Png golden = ReadPng(std::string(M13_TEST_DATA) + "/startup.png");
    const Png shot = DecodePng(run.File("start.png"));
    ASSERT_TRUE(golden.IsFrame());
    ASSERT_TRUE(shot.IsFrame());
    EXPECT_TRUE(SamePicture(run.File("start.raw"), golden.pixels));
    EXPECT_TRUE(SamePicture(shot.pixels, golden.pixels));
    // Equal pixels are only equal palette indices, so the colours match only if the palettes do
    // too.
    EXPECT_EQ(shot.palette, golden.palette);
}

TEST(MainLoop, EscapeEndsTheRunInTextMode) {
    const RunResult run = RunScript("at-exit textpage text.bin\nwait 2\nkey esc\nwait 3\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.File("text.bin"), BlankTextPage());
}

TEST(MainLoop, OtherKeysChangeNothing) {
    const RunResult run = RunScript(
        "wait 2\nkey a\nwait 2\nkey f1\nkey tab\nkey 0 0x48\nwait 3\nkey backspace\nkey 7\nwait 4\n"
        "screenshot after.raw\n");
    // Had one of these keys ended the run as Escape does, the status would be 0.
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(SamePicture(run.File("after.raw"), StartFrame()));
}

TEST(MainLoop, EnterClearsToTheFirstRandomColourWithThePointerWhereItWas) {
    struct Case {
        const char* clock;
        int h, m, s, hs;
    };
    const Case cases[] = {
        {"00:00:00.00", 0, 0, 0, 0}, {"13:37:42.17", 13, 37, 42, 17}, {"23:59:59.99", 23, 59, 59, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        const RunResult run = RunScript(std::string("clock ") + c.clock +
                                        "\nwait 2\nmove 20 -10\nwait 3\nkey enter\nwait 3\n"
                                        "screenshot cleared.raw\n");
        // The background is the first colour of the generator seeded with the time of day, so a
        // fixed clock makes it predictable.
        Picture expected = Blank(NthColor(SeedFor(c.h, c.m, c.s, c.hs), 1));
        // The pointer starts at (160, 100), and the move by 20 and -10 takes it to (180, 90).
        DrawArrow(expected, 180, 90);
        EXPECT_TRUE(SamePicture(run.File("cleared.raw"), expected));
    }
}

TEST(Script, MalformedScriptStopsTheRunBeforeAnythingIsWritten) {
    const char* const badLines[] = {"wait 0",     "move 1",       "press up", "heap 700000", "clock 25:00:00.00",
                                    "frobnicate", "key nosuchkey"};
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        const RunResult run = RunScript(std::string("at-exit screenshot end.raw\nscreenshot a.raw\n"
                                                    "wait 2\n") +
                                        bad + "\nscreenshot b.raw\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.files.empty()) << run.files.begin()->first;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("script.txt"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("script.txt:4"), std::string::npos) << run.err;
    }
    // A machine line after the first other line is out of place.
    const RunResult late = RunScript("wait 1\nheap 200000\n");
    EXPECT_EQ(late.status, 2);
}

}  // namespace
