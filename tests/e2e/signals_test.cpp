// SPDX-License-Identifier: MIT
// A headless run asked to end by a signal: its at-exit dumps are written
// "however it ends", then it ends by that signal, as its sender expects.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e.h"

namespace fs = std::filesystem;

namespace {

// Whether process `pid` has its own handler for `signal` (its SigCgt mask):
// before that, the signal would end it as if it had none.
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

TEST(HeadlessSignals, EndTheRunWithItsAtExitDumpsThenTheSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        fs::path dir =
            fs::path(testing::TempDir()) / ("m13-signal-" + std::to_string(::getpid()) + "-" + std::to_string(signal));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "s.txt") << "wait 5\nmove 10 10\nwait 100000000\nat-exit screenshot end.png\n";
        Process run(M13_BINARY, {.args = {"--headless", "--script", "s.txt"}, .dir = dir.string()});
        for (int i = 0; i < 2000 && !Catches(run.Pid(), signal); ++i) {
            Pause(5);
        }
        ASSERT_TRUE(Catches(run.Pid(), signal)) << signal;
        Pause(300);  // past the move, some five retraces in
        run.Signal(signal);
        EXPECT_EQ(run.Wait(10), 128 + signal) << signal;
        Png end = ReadPng((dir / "end.png").string());
        ASSERT_TRUE(end.IsFrame()) << signal;
        Picture expected = HelpText();
        DrawArrow(expected, 170, 110);  // the start frame, the pointer moved
        EXPECT_TRUE(SamePicture(end.pixels.data(), expected)) << signal;
        fs::remove_all(dir);
    }
}

// Whether process `pid` is asleep (not running, not ready to run).
bool Asleep(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && text.compare(paren, 3, ") S") == 0;
}

// A dump into a FIFO waits for a reader; a signal ends that wait too, and
// the dumps still to come are not waited for.
TEST(HeadlessSignals, EndTheRunWhileADumpWaitsForAFifosReader) {
    fs::path dir = fs::path(testing::TempDir()) / ("m13-signal-fifo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "s.txt") << "wait 5\nscreenshot pipe\nat-exit textpage pipe\nat-exit screenshot end.png\n";
    Process run(M13_BINARY, {.args = {"--headless", "--script", "s.txt"}, .dir = dir.string()});
    // Asleep is waiting in the open: nothing else in a headless run sleeps.
    for (int i = 0; i < 6000 && !Asleep(run.Pid()); ++i) {
        Pause(5);
    }
    ASSERT_TRUE(Asleep(run.Pid())) << "the run never came to wait for the FIFO";
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(10), 128 + SIGTERM);
    const std::string err = run.Err();
    EXPECT_NE(err.find("m13paint: s.txt:2: cannot write pipe: the run was asked to end while it waited for a reader\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("m13paint: s.txt:3: cannot write pipe: the run was asked to end while it waited for a reader\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(ReadPng((dir / "end.png").string()).IsFrame()) << "the other at-exit dump is written";
    fs::remove_all(dir);
}

}  // namespace
