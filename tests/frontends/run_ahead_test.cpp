// SPDX-License-Identifier: MIT
// Run-ahead in the session every host shares: the frame on screen is the
// one the machine shows that many retraces later when no input comes in
// between, and nothing run hidden reaches the recording.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/session.h"
#include "support/script_line.h"

namespace {

// A frame as the recording's checks know it: the CRC of its pixels and DAC.
using Frame = uint32_t;

Frame FrameOf(const ShownFrame& shown) { return FrameCheck(shown.pixels, shown.palette); }
Frame MachineFrame() { return MachineFrameCheck(); }

// Seeded random input by retrace, the same for every run: motion, strokes
// of whatever tool, banners, clears; bursts and pauses.
std::map<uint64_t, std::vector<ScriptCommand>> RandomInput(uint64_t seed, uint64_t retraces) {
    uint64_t state = seed;
    auto below = [&state](uint64_t n) {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<int>((z ^ (z >> 31)) % n);
    };
    std::map<uint64_t, std::vector<ScriptCommand>> input;
    bool held = false;
    for (uint64_t r = 40; r < retraces; ++r) {
        if (below(3) != 0) {
            continue;  // a retrace with no input: where the frames ahead are true
        }
        std::vector<ScriptCommand>& lines = input[r];
        switch (below(10)) {
            case 0:
                lines.push_back(ScriptLine(held ? CommandKind::Release : CommandKind::Press, 0));
                held = !held;
                break;
            case 1: lines.push_back(ScriptLine(CommandKind::Key, 0x20, 0x39)); break;
            case 2:
                if (below(4) == 0) lines.push_back(ScriptLine(CommandKind::Key, 0x0D, 0x1C));
                break;
            default: lines.push_back(ScriptLine(CommandKind::Move, below(31) - 15, below(31) - 15)); break;
        }
    }
    return input;
}

struct Seen {
    std::vector<Frame> displayed;  // at each retrace start, once its input is in
    std::vector<Frame> machine;    // the machine's own frame then
    std::vector<bool> ahead;       // whether the displayed frame was run ahead
    std::string recording;
};

Seen RunWith(int runAhead, const std::map<uint64_t, std::vector<ScriptCommand>>& input, uint64_t retraces) {
    MachineConfig config;
    config.clock = DosTime{12, 34, 56, 0};
    Session session(M13Program(), config);
    session.KeepUndo(true);
    session.SetRunAhead(runAhead);
    auto sink = std::make_unique<MemorySink>();
    const MemorySink* recording = sink.get();
    session.SetRecorder(std::make_unique<Recorder>(std::move(sink), "memory"));
    session.PowerOn();
    Seen run;
    while (session.Retrace() < retraces && session.Step()) {
        if (auto due = input.find(session.Retrace()); due != input.end()) {
            for (const ScriptCommand& cmd : due->second) {
                session.Input(cmd);
            }
        }
        const uint64_t before = session.LookedAhead();
        session.LookAhead();
        run.ahead.push_back(session.LookedAhead() == before + static_cast<uint64_t>(runAhead) && runAhead > 0);
        run.displayed.push_back(FrameOf(session.Displayed()));
        run.machine.push_back(MachineFrame());
    }
    session.End(0, "over");
    run.recording = recording->Text();
    return run;
}

// The exit status of a headless run of `recording`: 3 once it runs out with
// the program still running, 4 at a check that finds another picture.
int Replayed(const std::string& recording) {
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(recording, "memory", script, error)) << error;
    MachineConfig config;
    ApplyMachineLines(script, config);
    Session session(M13Program(), config);
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "memory"), Session::ScriptEnd::EndRun);
    session.WatchFrames(false);
    session.PowerOn();
    while (session.Step()) {
    }
    return session.Status();
}

TEST(RunAhead, TheFrameShownIsTheOneTheMachineShowsThatManyRetracesLater) {
    constexpr uint64_t Retraces = 3000;
    for (uint64_t seed : {7u, 8u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const auto input = RandomInput(seed, Retraces);
        const Seen plain = RunWith(0, input, Retraces);
        for (int n : {1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << "run-ahead " << n);
            const Seen ahead = RunWith(n, input, Retraces);
            ASSERT_EQ(ahead.displayed.size(), plain.machine.size());
            size_t compared = 0;
            for (size_t i = 0; i + static_cast<size_t>(n) < ahead.displayed.size(); ++i) {
                // Retrace i + 1 (the first Step); no input from it on for n retraces.
                bool quiet = true;
                for (int k = 1; k <= n; ++k) {
                    quiet = quiet && input.count(i + 1 + static_cast<uint64_t>(k)) == 0;
                }
                if (!ahead.ahead[i] || !quiet) {
                    continue;
                }
                ++compared;
                ASSERT_EQ(ahead.displayed[i], plain.machine[i + static_cast<size_t>(n)]) << "at retrace " << i + 1;
            }
            EXPECT_GT(compared, 300u);
            // The real machine is the same, and so is what it recorded,
            // which replays with every check holding.
            EXPECT_TRUE(ahead.machine == plain.machine);
            EXPECT_EQ(ahead.recording, plain.recording);
            EXPECT_EQ(Replayed(ahead.recording), 3) << "a check failed (4), or it did not run out (3)";
        }
    }
}

TEST(RunAhead, TheEndShowsOnlyOnceItIsRealAndARestingMachineRunsNothingAhead) {
    MachineConfig config;
    config.clock = DosTime{12, 34, 56, 0};
    Session session(M13Program(), config);
    session.SetRunAhead(3);
    session.PowerOn();
    auto step = [&](int retraces) {
        for (int i = 0; i < retraces; ++i) {
            ASSERT_TRUE(session.Step());
            session.LookAhead();
        }
    };
    step(40);
    session.Input(ScriptLine(CommandKind::Move, 20, 10));
    step(150);  // at rest for two seconds
    const uint64_t rested = session.LookedAhead();
    step(100);
    EXPECT_EQ(session.LookedAhead(), rested) << "nothing run ahead at rest";

    session.Input(ScriptLine(CommandKind::Key, 0x1B, 0x01));
    session.LookAhead();  // the Escape ends the program within the retraces ahead
    EXPECT_EQ(CurrentVideoMode(), 0x13);
    EXPECT_EQ(FrameOf(session.Displayed()), FrameOf(session.Shown())) << "the end shown before it is real";
    while (session.Step()) {
        session.LookAhead();
        EXPECT_EQ(FrameOf(session.Displayed()), FrameOf(session.Shown()));
    }
    EXPECT_EQ(session.Status(), 0);
}

}  // namespace
