// SPDX-License-Identifier: MIT
// Every host option of m13paint given a value a new user might type wrong:
// one message that names the option, exit status 2, nothing on standard
// output and no file written. The script given alongside would write a
// dump if the program ever started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

struct BadOptions {
    std::vector<std::string> args;  // "SCRIPT" stands for a good script's path
    std::string named;              // what the first line of the message must name
};

void PrintTo(const BadOptions& c, std::ostream* os) {
    for (const std::string& a : c.args) {
        *os << "'" << a << "' ";
    }
}

class BadOption : public testing::TestWithParam<BadOptions> {};

TEST_P(BadOption, OneMessageStatusTwoNoOutput) {
    ScratchDir dir;
    const std::string script = dir.Write("good.txt", "wait 2\nscreenshot shot.raw\nkey esc\nwait 3\n");
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) {
        args.push_back(a == "SCRIPT" ? script : a);
    }
    const ProcessResult run = RunIn(dir, M13_BINARY, {.args = args});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.FirstErrorLine().find(GetParam().named), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.files.empty()) << *run.files.begin();
}

const BadOptions Cases[] = {
    // --heap: missing, not a number, negative, past the range, huge, empty, joined.
    {{"--headless", "--script", "SCRIPT", "--heap"}, "--heap"},
    {{"--heap", "lots", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "-1", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "655361", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "99999999999999999999999999", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "", "--script", "SCRIPT"}, "--heap"},
    {{"--heap=", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "12k", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "0x", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", "1e6", "--script", "SCRIPT"}, "--heap"},
    {{"--heap", " 5", "--script", "SCRIPT"}, "--heap"},
    // --mouse
    {{"--script", "SCRIPT", "--mouse"}, "--mouse"},
    {{"--mouse", "maybe", "--script", "SCRIPT"}, "--mouse"},
    {{"--mouse", "PRESENT", "--script", "SCRIPT"}, "--mouse"},
    {{"--mouse", "", "--script", "SCRIPT"}, "--mouse"},
    // --mouse-buttons
    {{"--script", "SCRIPT", "--mouse-buttons"}, "--mouse-buttons"},
    {{"--mouse-buttons", "-1", "--script", "SCRIPT"}, "--mouse-buttons"},
    {{"--mouse-buttons", "65536", "--script", "SCRIPT"}, "--mouse-buttons"},
    {{"--mouse-buttons", "three", "--script", "SCRIPT"}, "--mouse-buttons"},
    {{"--mouse-buttons", "0x10000", "--script", "SCRIPT"}, "--mouse-buttons"},
    // --clock
    {{"--script", "SCRIPT", "--clock"}, "--clock"},
    {{"--clock", "24:00:00.00", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "23:60:00.00", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "10:00", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "10:00:00.000", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "1:00:00.00", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "-1:00:00.00", "--script", "SCRIPT"}, "--clock"},
    {{"--clock", "noon", "--script", "SCRIPT"}, "--clock"},
    // --scale: checked headless too, before anything runs.
    {{"--scale", "0", "--script", "SCRIPT"}, "--scale"},
    {{"--scale", "17", "--script", "SCRIPT"}, "--scale"},
    {{"--scale", "-2", "--script", "SCRIPT"}, "--scale"},
    {{"--scale", "2.5", "--script", "SCRIPT"}, "--scale"},
    {{"--scale", "big", "--script", "SCRIPT"}, "--scale"},
    {{"--scale", "4294967298", "--script", "SCRIPT"}, "--scale"},
    {{"--script", "SCRIPT", "--scale"}, "--scale"},
    // --script and --headless
    {{"--script"}, "--script"},
    {{"--headless"}, "--headless"},
    {{"--headless=yes", "--script", "SCRIPT"}, "--headless"},
    {{"--aspect=1", "--script", "SCRIPT"}, "--aspect"},
    // --gif: a file that cannot be written, a scale out of range, a pace
    // and a size with no GIF to apply to.
    {{"--gif", "no-such-folder/s.gif", "--script", "SCRIPT"}, "--gif"},
    {{"--gif", ".", "--script", "SCRIPT"}, "--gif"},
    {{"--gif", "s.gif", "--gif-scale", "0", "--script", "SCRIPT"}, "--gif-scale"},
    {{"--gif", "s.gif", "--gif-scale", "9", "--script", "SCRIPT"}, "--gif-scale"},
    {{"--script", "SCRIPT", "--speed", "8"}, "--speed"},
    {{"--gif-scale", "2", "--script", "SCRIPT"}, "--gif-scale"},
    // Unknown options and stray words
    {{"--bogus", "--script", "SCRIPT"}, "--bogus"},
    {{"-x", "--script", "SCRIPT"}, "-x"},
    {{"--script", "SCRIPT", "extra"}, "extra"},
    {{"--Heap", "1000", "--script", "SCRIPT"}, "--Heap"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadOption, testing::ValuesIn(Cases));

}  // namespace
