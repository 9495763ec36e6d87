// SPDX-License-Identifier: MIT
// The script-run fuzz target, in process: one input never sees another's
// program, however the one before ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

int RunFuzzScript(std::string_view text);
extern "C" int LLVMFuzzerInitialize(int*, char***);

TEST(FuzzScriptRun, EachInputRunsAFreshProgram) {
    ASSERT_EQ(LLVMFuzzerInitialize(nullptr, nullptr), 0);
    constexpr std::string_view escape = "wait 5\nkey esc\nwait 5\n";
    constexpr std::string_view draw = "wait 5\npress left\nwait 5\nmove 0 20\nwait 5\nrelease left\nwait 5\n";
    // A fresh program runs through the script and is still running when it
    // ends (3); one that had already ended would end at once with 0.
    EXPECT_EQ(RunFuzzScript(draw), 3);
    EXPECT_EQ(RunFuzzScript(escape), 0);
    EXPECT_EQ(RunFuzzScript(draw), 3);
    EXPECT_EQ(RunFuzzScript("heap 1000\nwait 5\n"), 8);
    EXPECT_EQ(RunFuzzScript(draw), 3);
}
