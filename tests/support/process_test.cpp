// SPDX-License-Identifier: MIT
// The child-process runner every binary test stands on: what it reports of
// an exit, a signal and a run past its time, and what it sets up.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/files.h"
#include "support/process.h"

namespace {

ProcessResult Shell(const std::string& script, RunOptions how = {}, double seconds = 20) {
    how.args = {"-c", script};
    return RunProcess("/bin/sh", how, seconds);
}

TEST(RunProcess, ReportsTheStatusTheStreamsAndTheSignal) {
    struct Case {
        const char* script;
        int status;
        std::string out;
        const char* err;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"printf 'a\\0b'", 0, std::string("a\0b", 3), ""},
        {"kill -TERM $$", 128 + SIGTERM, "", ""},
        {"kill -KILL $$", 128 + SIGKILL, "", ""},
    };
    for (const Case& c : cases) {
        const ProcessResult run = Shell(c.script);
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, c.err) << c.script;
    }
    EXPECT_EQ(RunProcess("/no/such/program").status, 127);
}

TEST(RunProcess, ARunPastItsTimeIsKilledAndSaysSo) {
    EXPECT_EQ(Shell("sleep 30", {}, 0.2).status, -1);
    // The alarm ends a child that nothing waits for.
    RunOptions how;
    how.alarmSeconds = 1;
    EXPECT_EQ(Shell("sleep 30", how).status, 128 + SIGALRM);
}

TEST(RunProcess, SetsTheFolderTheEnvironmentTheStreamsAndTheLimits) {
    ScratchDir dir;
    ScratchDir other;
    setenv("M13_TEST_GONE", "here", 1);
    RunOptions how;
    how.args = {"-c", "pwd; echo \"$M13_TEST_SET${M13_TEST_GONE-unset}\"; cat; touch new"};
    how.env = {"M13_TEST_SET=a=b", "-M13_TEST_GONE"};
    how.input = other.Write("in.txt", "from the file\n");
    const ProcessResult run = RunIn(dir, "/bin/sh", how);
    unsetenv("M13_TEST_GONE");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir.path() + "\na=bunset\nfrom the file\n");
    EXPECT_EQ(run.files, std::set<std::string>{"new"}) << "only what the run made, not its streams";

    // Standard input closed, a file size limit, standard output to a file.
    const std::string out = other.path() + "/out.txt";
    RunOptions limited;
    limited.closed = {0};
    limited.output = out;
    limited.fileSizeLimit = 4;
    limited.ignoreFileSizeSignal = true;
    const ProcessResult small = Shell("cat <&0 2>/dev/null || echo closed; printf 123456789 >&1", limited);
    EXPECT_NE(small.status, 0);
    EXPECT_EQ(ReadFile(out), "clos");
}

TEST(Process, AStartedChildCanBeSignalledAndItsErrorReadWhileItRuns) {
    Process child("/bin/sh", {.args = {"-c", "echo ready >&2; trap 'exit 7' USR1; while :; do sleep 0.05; done"}});
    for (int i = 0; i < 100 && child.Err().empty(); ++i) {
        Pause(20);
    }
    EXPECT_EQ(child.Err(), "ready\n");
    Pause(100);  // the trap is set after the echo
    child.Signal(SIGUSR1);
    EXPECT_EQ(child.Wait(10), 7);
    EXPECT_FALSE(child.Running());
}

TEST(SplitWords, CutsAtRunsOfSpaces) {
    EXPECT_EQ(SplitWords("  a  bc d "), (std::vector<std::string>{"a", "bc", "d"}));
    EXPECT_TRUE(SplitWords("").empty());
}

}  // namespace
