// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "draw_commands.h"
#include "graphics/canvas.h"
#include "graphics/font.h"
#include "support/files.h"
#include "support/png.h"
#include "support/process.h"

namespace {

// Runs a script on the canvas; returns the exit status.
int RunScript(const std::string& script, std::string* out = nullptr, std::string* err = nullptr) {
    std::istringstream in(script);
    std::ostringstream o;
    std::ostringstream e;
    const int status = RunDrawScript(in, o, e);
    if (out != nullptr) {
        *out = o.str();
    }
    if (err != nullptr) {
        *err = e.str();
    }
    return status;
}

// Text is drawn with a blank font, so opaque text shows as its cells.
class DrawTool : public testing::Test {
protected:
    // RomFont is a global pointer, here aimed at an array inside the fixture. TearDown must put
    // the old one back before the fixture goes, or later text would be drawn from memory that is
    // gone.
    void SetUp() override {
        saved_ = RomFont;
        RomFont = blank_.data();
    }
    void TearDown() override { RomFont = saved_; }

    std::array<uint8_t, 2048> blank_{};
    const uint8_t* saved_ = nullptr;
};

// A script and the pixels it should leave in `color`; an empty list stands for a script that draws
// nothing on the surface.
struct CommandCase {
    const char* script;
    Pixels expected;
    uint8_t color;
};

TEST_F(DrawTool, CommandsDrawWithTheProgramsShapes) {
    // Widths and heights are counts, while the corners of Box are inclusive: "fill 16 2 3 2"
    // covers x 16 to 18 and y 2 to 3. Shapes are clipped at the edges, so the circle around
    // (-5,100) leaves only a piece of column 0. The last rows cover blanks, tabs, a carriage
    // return, comments, and drawing that goes on after a dump.
    const CommandCase cases[] = {
        {"pixel 5 6 7", {{5, 6}}, 7},
        {"pixel -1 5 7", {}, 7},
        {"pixel -32768 32767 255", {}, 255},
        {"pixel 0x13f 0xC7 0xff", {{319, 199}}, 255},
        {"fill 16 2 3 2 9", Box(16, 2, 18, 3), 9},
        {"fill -5 -5 65535 65535 1", Box(0, 0, 319, 199), 1},
        {"rect 10 10 3 3 4", Row(10, 10, 12) + Pixels{{10, 11}, {12, 11}} + Row(12, 10, 12), 4},
        {"line 3 1 0 0 5", {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 5},
        {"disc 10 10 2 8", Row(9, 9, 11) + Row(10, 8, 11) + Row(11, 9, 11), 8},
        {"circle -5 100 5 6", Column(0, 98, 102), 6},
        {"clear 3", Box(0, 0, 319, 199), 3},
        {"opaque 8 16 1 2 ab", Box(8, 16, 23, 23), 2},
        {"opaque 8 16 1 2  ab", Box(8, 16, 31, 23), 2},  // the second blank is text
        {"  fill\t1 1  1 1\t2  ", {{1, 1}}, 2},
        {"pixel 1 1 1\r", {{1, 1}}, 1},
        {"# pixel 1 1 1\n\n   \n  # pixel 3 3 1\npixel 2 2 1", {{2, 2}}, 1},
        {"fill 0 0 2 2 9\nline 0 0 1 0 9\ndump\npixel 1 1 9", Box(0, 0, 1, 1), 9},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.script);
        // The script is not handed the canvas, so a new one has to exist before each run; it also
        // keeps one case's pixels out of the next.
        Canvas canvas;
        std::string err;
        ASSERT_EQ(RunScript(c.script, nullptr, &err), 0) << err;
        EXPECT_TRUE(canvas.Shows(c.expected, c.color));
    }
}

TEST_F(DrawTool, TextIsTheRestOfTheLineWithItsEscapes) {
    DrawCommand command;
    std::string error;
    // After C++ has read the literal, the line holds a\x82\xFFb\\c\\x41 behind two blanks. The
    // first blank separates and the second is text. A doubled backslash gives one backslash, so
    // the final x41 stays as three letters and does not become 'A'.
    ASSERT_EQ(ParseDrawLine("text -1 -1 15  a\\x82\\xFFb\\\\c\\\\x41", command, error), ParseResult::Command) << error;
    EXPECT_EQ(command.op, DrawOp::Text);
    EXPECT_EQ(command.x, -1);
    EXPECT_EQ(command.y, -1);
    EXPECT_EQ(command.color, 15);
    EXPECT_EQ(command.text, std::string(" a\202\377b\\c\\x41"));

    // 255 bytes is the longest text accepted; MalformedLinesStopTheRunWithTheirMessage has the
    // refusal at 256.
    ASSERT_EQ(ParseDrawLine("opaque 0 0 1 2 " + std::string(255, 'z'), command, error), ParseResult::Command);
    EXPECT_EQ(command.text.size(), 255u);
    EXPECT_EQ(command.background, 2);
    ASSERT_EQ(ParseDrawLine("text 0 0 1", command, error), ParseResult::Command);
    EXPECT_EQ(command.text, "");
}

// `message` leaves out the program name and line number, which the test puts in front.
struct BadLine {
    std::string line;
    std::string message;
};

TEST_F(DrawTool, MalformedLinesStopTheRunWithTheirMessage) {
    // Numbers are quoted in the errors as they were written, even one too long for any integer
    // type. "-0x1" is a number and fails on its range, while "0x" and "-" have no digits and fail
    // as numbers. Escape positions count from 1 and name the backslash: in a\q it is byte 2.
    const BadLine cases[] = {
        {"bogus 1", "unknown command \"bogus\""},
        {"Pixel 1 1 1", "unknown command \"Pixel\""},
        {"pixel 1 2", "pixel: missing colour"},
        {"rect 1 2 3", "rect: missing height"},
        {"pixel 1 2 3 4", "pixel: unexpected \"4\" after the arguments"},
        {"dump a.raw b.raw", "dump: unexpected \"b.raw\" after the arguments"},
        {"pixel 1 2 256", "pixel: colour 256 is out of range 0..255"},
        {"pixel 32768 0 1", "pixel: x 32768 is out of range -32768..32767"},
        {"line 0 -32769 1 1 1", "line: y1 -32769 is out of range -32768..32767"},
        {"fill 0 0 65536 1 1", "fill: width 65536 is out of range 0..65535"},
        {"disc 0 0 -1 1", "disc: radius -1 is out of range 0..65535"},
        {"pixel 99999999999999999999 0 1", "pixel: x 99999999999999999999 is out of range -32768..32767"},
        {"opaque 0 0 1 -0x1 a", "opaque: background -0x1 is out of range 0..255"},
        {"clear 0x", "clear: colour \"0x\" is not a number"},
        {"clear 1e3", "clear: colour \"1e3\" is not a number"},
        {"clear 0x1G", "clear: colour \"0x1G\" is not a number"},
        {"clear -", "clear: colour \"-\" is not a number"},
        {"circle 1 2,3 4", "circle: cy \"2,3\" is not a number"},
        {"text 0 0 1 a\\q", "text: bad escape at text byte 2 (only \\xHH with two hex digits and \\\\)"},
        {"text 0 0 1 \\x8", "text: bad escape at text byte 1 (only \\xHH with two hex digits and \\\\)"},
        {"text 0 0 1 ab\\", "text: bad escape at text byte 3 (only \\xHH with two hex digits and \\\\)"},
        {"text 0 0 1 " + std::string(256, 'a'), "text: text of 256 bytes, more than 255"},
        {"dump /nonexistent-folder/x.raw", "cannot write /nonexistent-folder/x.raw: No such file or directory"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        Canvas canvas;
        std::string out;
        std::string err;
        // The lines before it have run; none after it.
        EXPECT_EQ(RunScript("pixel 0 0 5\n\n" + c.line + "\npixel 1 0 5\ndump\n", &out, &err), 2);
        EXPECT_EQ(err, "m13paint-draw: line 3: " + c.message + "\n");
        EXPECT_EQ(out, "");
        EXPECT_TRUE(canvas.Shows({{0, 0}}, 5));
    }
}

TEST_F(DrawTool, DumpsTheSurfaceRawOrAsPng) {
    Canvas canvas;
    const std::filesystem::path dir = testing::TempDir();
    const std::string raw = (dir / "draw_tool_dump.raw").string();
    const std::string png = (dir / "draw_tool_dump.png").string();
    std::string out;
    // One script dumps three ways: the file name's ending chooses raw or PNG, and a dump without a
    // name goes to the output stream as raw bytes.
    ASSERT_EQ(RunScript("fill 0 0 320 1 4\ndump " + raw + "\ndump " + png + "\ndump\n", &out), 0);
    const std::vector<uint8_t> expected = canvas.With(Row(0, 0, 319), 4);
    EXPECT_EQ(out, std::string(expected.begin(), expected.end()));

    EXPECT_EQ(ReadBytes(raw), expected);
    const Png decoded = ReadPng(png);
    ASSERT_TRUE(decoded.IsFrame()) << decoded.error;
    EXPECT_EQ(decoded.pixels, expected);
    std::filesystem::remove(raw);
    std::filesystem::remove(png);
}

#ifdef M13_DRAW_BINARY
// The real program: commands on standard input, the raw dump on standard
// output, status 0; a bad line gives status 2.
TEST(DrawToolBinary, WritesARawDumpToStandardOutput) {
    ScratchDir dir;
    const std::string good = dir.Write("good.txt", "clear 3\n# the last pixel\npixel 319 199 9\ndump\n");
    const ProcessResult run = RunProcess(M13_DRAW_BINARY, {.input = good});
    EXPECT_EQ(run.status, 0) << run.err;
    // One byte a pixel, row by row, so (319,199) is the last byte of the dump.
    std::string expected(SurfaceSize, '\x03');
    expected.back() = '\x09';
    EXPECT_EQ(run.out, expected);

    // Colour 300 is outside 0..255, so the run stops at the second line with status 2.
    const std::string bad = dir.Write("bad.txt", "clear 3\nclear 300\ndump\n");
    EXPECT_EQ(RunProcess(M13_DRAW_BINARY, {.input = bad}).status, 2);
}
#endif

}  // namespace
