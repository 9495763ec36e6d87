// SPDX-License-Identifier: MIT
// Scripts a new user might get wrong, run by the real program: every kind of
// malformed line, garbage, a huge file, paths that cannot be read, dumps
// that cannot be written. Each gives one message naming the file (and the
// line, where there is one), exit status 2 and no partial dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/process.h"

namespace {

struct BadLine {
    const char* script;  // the bad line is the last one given a number below
    int line;
};

// Test names show the script with every byte outside printable ASCII escaped.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void PrintTo(const BadLine& c, std::ostream* os) { *os << "line " << c.line << " of " << Escaped(c.script); }

class MalformedLine : public testing::TestWithParam<BadLine> {};

// A screenshot line comes before every bad line: a run that started would
// leave it behind.
TEST_P(MalformedLine, StopsBeforeTheProgramStarts) {
    ScratchDir dir;
    dir.Write("bad.txt", std::string("wait 1\nscreenshot early.raw\n") + GetParam().script);
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--headless", "--script", "bad.txt"}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: bad.txt:" + std::to_string(GetParam().line + 2) + ": ", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty()) << *run.files.begin();
}

const BadLine Lines[] = {
    {"frobnicate 3\n", 1},
    {"Wait 1\n", 1},
    {"wait\n", 1},
    {"wait 0\n", 1},
    {"wait -1\n", 1},
    {"wait 1.5\n", 1},
    {"wait 4294967296\n", 1},
    {"wait 99999999999999999999999999999\n", 1},
    {"wait 1 2\n", 1},
    {"wait 0x\n", 1},
    {"wait 1x\n", 1},
    {"move 5\n", 1},
    {"move a b\n", 1},
    {"move 2147483648 0\n", 1},
    {"move 0 -2147483649\n", 1},
    {"move 1 2 3\n", 1},
    {"press\n", 1},
    {"press up\n", 1},
    {"release Left\n", 1},
    {"press left right\n", 1},
    {"key\n", 1},
    {"key nosuchkey\n", 1},
    {"key f13\n", 1},
    {"key 256 0\n", 1},
    {"key 0 -1\n", 1},
    {"key 1 2 3\n", 1},
    {"key\tspace extra\n", 1},
    {"screenshot\n", 1},
    {"screenshot a.png b.png\n", 1},
    {"textpage\n", 1},
    {"at-exit\n", 1},
    {"at-exit screenshot\n", 1},
    {"at-exit photo x.png\n", 1},
    {"at-exit screenshot a b\n", 1},
    {"heap 1000\n", 1},  // a machine line after other lines
    {"# fine\n\n   \nwait 2\nclock 10:00:00.00\n", 5},
    {"wait 1\r\nbogus\r\n", 2},
    {"wait 1 # comment\n\x01\x02\x03\n", 2},
    {"\xff\xfe\x01wait 1\n", 1},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedLine, testing::ValuesIn(Lines));

struct BadMachineLine {
    const char* script;
};

void PrintTo(const BadMachineLine& c, std::ostream* os) { *os << Escaped(c.script); }

class MalformedMachineLine : public testing::TestWithParam<BadMachineLine> {};

TEST_P(MalformedMachineLine, NamesLineOne) {
    ScratchDir dir;
    dir.Write("m.txt", std::string(GetParam().script) + "\nwait 1\nscreenshot s.raw\n");
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--script", "m.txt"}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: m.txt:1: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.files.empty());
}

const BadMachineLine MachineLines[] = {
    {"heap"},
    {"heap -1"},
    {"heap 655361"},
    {"heap lots"},
    {"heap 0x100001"},
    {"mouse"},
    {"mouse maybe"},
    {"mouse present none"},
    {"mouse buttons"},
    {"mouse buttons 65536"},
    {"mouse buttons -1"},
    {"mouse buttons 3 4"},
    {"clock"},
    {"clock 24:00:00.00"},
    {"clock 10:60:00.00"},
    {"clock 10:00:60.00"},
    {"clock 1:00:00.00"},
    {"clock 10:00:00"},
    {"clock 10:00:00.5"},
    {"clock ab:cd:ef.gh"},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedMachineLine, testing::ValuesIn(MachineLines));

// One message naming the file, status 2, nothing written: for files that
// cannot be read as a script at all.
void ExpectRefused(const ProcessResult& run, const std::string& named) {
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.FirstErrorLine().find(named), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty()) << *run.files.begin();
}

TEST(UnreadableScript, MissingFileFolderAndPathThroughAFile) {
    ScratchDir dir;
    dir.Write("plain.txt", "wait 1\n");
    mkdir((dir.path() + "/folder").c_str(), 0700);
    for (const char* path : {"missing.txt", "folder", "plain.txt/inside.txt", ""}) {
        SCOPED_TRACE(path);
        ExpectRefused(RunIn(dir, M13_BINARY, {.args = {"--script", path}}), std::string("script ") + path);
    }
}

TEST(UnreadableScript, HugeFileIsRefusedWithoutReadingItAll) {
    ScratchDir dir;
    // 100 MB of valid lines: the size alone is wrong. Sparse, so it costs
    // no disk; its zero bytes past the first line would be bad lines anyway.
    const std::string path = dir.Write("huge.txt", "wait 1\nscreenshot s.raw\n");
    ASSERT_EQ(truncate(path.c_str(), 100L * 1000 * 1000), 0);
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--script", "huge.txt"}});
    ExpectRefused(run, "huge.txt");
    EXPECT_EQ(run.files, (std::set<std::string>{}));
}

TEST(UnreadableScript, BinaryGarbageGivesAPrintableMessage) {
    ScratchDir dir;
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 24);
    }
    dir.Write("garbage.bin", garbage);
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--script", "garbage.bin"}});
    ExpectRefused(run, "garbage.bin:");
    for (unsigned char c : run.FirstErrorLine()) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " in " << run.err;
    }
}

// A dump that cannot be written stops the run with the script's file and
// line, status 2, and leaves no half-written file or temporary behind.
struct BadDump {
    const char* line;
};

void PrintTo(const BadDump& c, std::ostream* os) { *os << c.line; }

class UnwritableDump : public testing::TestWithParam<BadDump> {};

TEST_P(UnwritableDump, StopsWithFileAndLine) {
    ScratchDir dir;
    mkdir((dir.path() + "/taken.png").c_str(), 0700);  // a folder where a file should go
    dir.Write("d.txt", std::string("wait 2\n") + GetParam().line + "\nkey esc\nwait 3\n");
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--script", "d.txt"}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: d.txt:2: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.files.empty()) << *run.files.begin();
    // The folder that stood in the way is as it was.
    struct stat st {};
    EXPECT_EQ(stat((dir.path() + "/taken.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

const BadDump Dumps[] = {
    {"screenshot nosuchfolder/shot.png"}, {"screenshot nosuchfolder/shot.raw"},
    {"textpage nosuchfolder/page.bin"},   {"screenshot taken.png"},
    {"screenshot d.txt/shot.png"},
};

INSTANTIATE_TEST_SUITE_P(Table, UnwritableDump, testing::ValuesIn(Dumps));

TEST(UnwritableDump, AtExitDumpFailureTurnsASuccessIntoStatusTwo) {
    ScratchDir dir;
    dir.Write("e.txt", "at-exit screenshot nosuchfolder/end.png\nwait 2\nkey esc\nwait 3\n");
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = {"--script", "e.txt"}});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.FirstErrorLine().rfind("m13paint: e.txt:1: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.files.empty()) << *run.files.begin();
}

}  // namespace
