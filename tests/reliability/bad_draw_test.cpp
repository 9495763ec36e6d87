// SPDX-License-Identifier: MIT
// m13paint-draw given what a new user might feed it: bad lines, garbage,
// a huge line, dumps that cannot be written. Each gives one printable
// message naming the line, exit status 2, and no partial file: a dump
// written before the bad line is whole, and no temporary is left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "support/process.h"

#ifdef M13_DRAW_BINARY

namespace {

// One line of stderr, printable, starting with the tool and the line.
void ExpectOneMessage(const ProcessResult& run, int line) {
    EXPECT_EQ(run.status, 2) << run.err.substr(0, 200);
    const std::string prefix = "m13paint-draw: line " + std::to_string(line) + ": ";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err.substr(0, 200);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err.substr(0, 200);
    EXPECT_LT(run.err.size(), 300u) << "a message a person can read";
    for (unsigned char c : run.FirstErrorLine()) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in " << run.err.substr(0, 200);
    }
}

// Every file left is a whole dump: 64,000 raw bytes or a PNG.
void ExpectOnlyWholeDumps(const ScratchDir& dir, const ProcessResult& run) {
    for (const std::string& name : run.files) {
        const std::string bytes = ReadFile(dir.path() + "/" + name);
        const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
        if (png) {
            EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name;
            EXPECT_NE(bytes.find("IEND"), std::string::npos) << name;
        } else {
            EXPECT_EQ(bytes.size(), 64000u) << name;
        }
    }
}

struct BadInput {
    const char* name;
    std::string input;
    int line;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadDrawInput : public testing::TestWithParam<BadInput> {};

TEST_P(BadDrawInput, OneMessageStatusTwoOnlyWholeDumps) {
    ScratchDir dir;
    ScratchDir inputs;
    const std::string input = inputs.Write("in.txt", GetParam().input);
    mkdir((dir.path() + "/taken.png").c_str(), 0700);
    const ProcessResult run = RunIn(dir, M13_DRAW_BINARY, {.input = input});
    ExpectOneMessage(run, GetParam().line);
    ExpectOnlyWholeDumps(dir, run);
    EXPECT_EQ(run.out, "");
}

std::string Garbage() {
    std::string g;
    uint32_t x = 99;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        g += static_cast<char>(x >> 24);
    }
    return g;
}

const BadInput Inputs[] = {
    {"garbage", Garbage(), 1},
    {"escape sequence as a command", "\x1b[2J\x1b[31mred 1 2 3\n", 1},
    {"control bytes as a number", "pixel 1 \x07\x08 3\n", 1},
    {"long unknown word", "fill 0 0 10 10 " + std::string(5000, '9') + "\n", 1},
    {"text over 255 bytes", "text 0 0 15 " + std::string(256, 'a') + "\n", 1},
    {"escaped text over 255 bytes", "text 0 0 15 " + std::string(255, 'a') + "\\x41\n", 1},
    {"bad escape", "clear 1\ntext 0 0 15 \\xZZ\n", 2},
    {"dump into a missing folder", "clear 3\ndump nosuchfolder/a.png\n", 2},
    {"raw dump into a missing folder", "dump nosuchfolder/a.raw\n", 1},
    {"dump onto a folder", "dump taken.png\n", 1},
    {"dump through a file", "dump good.raw\ndump good.raw/x.raw\n", 2},
    {"bad line after a dump", "fill 0 0 5 5 4\ndump good.png\nbogus\n", 3},
    {"negative size", "fill 0 0 -1 1 1\n", 1},
    {"radius past 16 bits", "circle 0 0 65536 1\n", 1},
    // Past these the shapes' 16-bit arithmetic wraps: a full-width line on
    // rows 88 to 91 for a segment that never crosses the screen, a dotted
    // circle.
    {"line ends too far apart", "line 100 100 100 100 1\nline 6741 10 -32768 -400 255\n", 2},
    {"line ends too far apart vertically", "line 5 -20000 6 12768 1\n", 1},
    {"circle radius past 10430", "circle 0 0 10430 1\ncircle -19900 100 10431 5\n", 2},
    {"nul in a line", std::string("clear 1\npixel 1\0 1 1\n", 21), 2},
};

INSTANTIATE_TEST_SUITE_P(Table, BadDrawInput, testing::ValuesIn(Inputs));

TEST(BadDrawInput, HugeLineWithoutLineBreak) {
    // 100 MB of zero bytes after a good line: the second line is one word
    // that no command has, too long to show.
    ScratchDir dir;
    ScratchDir inputs;
    const std::string input = inputs.Write("in.txt", "clear 2\n");
    ASSERT_EQ(truncate(input.c_str(), 100L * 1000 * 1000), 0);
    const ProcessResult run = RunIn(dir, M13_DRAW_BINARY, {.input = input});
    ExpectOneMessage(run, 2);
    EXPECT_TRUE(run.files.empty());
}

TEST(BadDrawInput, DumpToAnUnwritableStandardOutputFails) {
    // A dump with no file goes to standard output; one that cannot be
    // written there is a failure, not a silent success.
    ScratchDir dir;
    ScratchDir inputs;
    const std::string input = inputs.Write("in.txt", "clear 5\ndump\n");
    // Standard output open for reading only: every write to it fails.
    RunOptions how;
    how.input = input;
    how.output = "/dev/null";
    how.readOnlyOutput = true;
    EXPECT_EQ(RunIn(dir, M13_DRAW_BINARY, how).status, 2);
}

TEST(BadDrawInput, DumpOntoItsOwnCommandsIsRefused) {
    // `m13paint-draw < cmds` with `dump cmds`: the commands being read stay
    // as they are, under either name the dump might give them.
    for (const std::string name : {"cmds", "cmds.png"}) {
        ScratchDir dir;
        const std::string commands = "clear 3\ndump " + name + "\nclear 4\n";
        const std::string input = dir.Write(name, commands);
        const ProcessResult run = RunIn(dir, M13_DRAW_BINARY, {.input = input});
        ExpectOneMessage(run, 2);
        EXPECT_NE(run.err.find("cannot write " + name + ": it is this run's standard input"), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(input), commands);
    }
}

}  // namespace

#endif
