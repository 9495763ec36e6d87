// SPDX-License-Identifier: MIT
// A headless run asked to end by a signal: its at-exit dumps are written
// "however it ends", then it ends by that signal, as its sender expects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "e2e.h"

namespace fs = std::filesystem;

namespace {

TEST(HeadlessSignals, EndTheRunWithItsAtExitDumpsThenTheSignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        fs::path dir =
            fs::path(testing::TempDir()) / ("m13-signal-" + std::to_string(::getpid()) + "-" + std::to_string(signal));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "s.txt") << "wait 5\nmove 10 10\nwait 100000000\nat-exit screenshot end.png\n";
        Process run(M13_BINARY, {.args = {"--headless", "--script", "s.txt"}, .dir = dir.string()});
        Pause(300);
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

}  // namespace
