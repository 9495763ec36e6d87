// Recorded sessions: how fast an hour of them replays headless, and how
// large an hour of continuous drawing records. The sessions are made here,
// in process, by the recorder over a seeded run of the real program: idle,
// or drawing all the time (strokes of every tool, the pointer moving at
// every retrace, a clear now and then).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/fresh_start.h"
#include "app/lifecycle.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/input.h"
#include "frontends/session/player.h"
#include "frontends/session/recorder.h"
#include "frontends/session/scripted_host.h"

namespace {

struct RunOver {};

ScriptCommand Line(CommandKind kind, int64_t value, int32_t value2 = 0) {
    ScriptCommand cmd;
    cmd.kind = kind;
    cmd.value = value;
    cmd.value2 = value2;
    return cmd;
}

// The input of one retrace of continuous drawing: a stroke of three
// seconds, a short pause, every fourth stroke another tool, every tenth a
// clear; the pointer wanders on its own round all the while.
std::vector<ScriptCommand> Drawing(uint64_t r) {
    std::vector<ScriptCommand> lines;
    const uint64_t cycle = r % 240, stroke = r / 240;
    static const int round[8][2] = {{3, 2}, {4, -1}, {-1, 3}, {-4, 2}, {-2, -3}, {2, -4}, {3, 1}, {-4, -1}};
    lines.push_back(Line(CommandKind::Move, round[r % 8][0], round[r % 8][1]));
    if (cycle == 10) {
        lines.push_back(Line(CommandKind::Press, 0));
    } else if (cycle == 220) {
        lines.push_back(Line(CommandKind::Release, 0));
    } else if (cycle == 230 && stroke % 4 == 3) {
        lines.push_back(Line(CommandKind::Key, 0x20, 0x39));  // the next tool; the motion closes its banner
    } else if (cycle == 235 && stroke % 10 == 9) {
        lines.push_back(Line(CommandKind::Key, 0x0D, 0x1C));
    }
    return lines;
}

std::vector<ScriptCommand> Idle(uint64_t) { return {}; }

// A session of `retraces` with `input`, ended by Escape, as the window
// records it.
std::string Record(uint64_t retraces, std::vector<ScriptCommand> (*input)(uint64_t)) {
    auto sink = std::make_unique<MemorySink>();
    MemorySink* text = sink.get();
    Recorder recorder(std::move(sink), "memory");
    uint32_t lastCheck = 0;  // the picture at the last retrace start
    ScriptedHost host([&](int status) {
        recorder.Finish(lastCheck, "exit status " + std::to_string(status));
        throw RunOver{};
    });
    host.SetGenerator([&](uint64_t retrace) {
        std::vector<ScriptCommand> lines = input(retrace);
        if (retrace == retraces) {
            lines = {Line(CommandKind::Key, 0x1B, 0x01)};
        }
        for (const ScriptCommand& cmd : lines) {
            ApplyInput(cmd);
            recorder.Input(cmd);
        }
        recorder.RetraceDone(retrace);
        if (retrace >= retraces) {
            lastCheck = MachineFrameCheck();  // the program ends within a retrace of its Escape
        }
    });
    MachineConfig config;
    config.clock = DosTime{10, 0, 0, 0};
    MachineReset(config, &host);
    recorder.Begin(config);
    ClearProgramState();
    try {
        RunProgram();
    } catch (const RunOver&) {
    }
    return text->Text();
}

size_t GzipSize(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    return size;
}

// The recording replayed as `m13paint --headless --script` does, checks and all.
void Replay(const Script& script) {
    ScriptPlayer player(script, "bench");
    ScriptedHost host([](int status) {
        if (status != 0) {
            std::abort();  // a check failed: the figure would be of another run
        }
        throw RunOver{};
    });
    host.SetPlayer(&player, true);
    MachineConfig config;
    ApplyMachineLines(script, config);
    MachineReset(config, &host);
    ClearProgramState();
    try {
        RunProgram();
    } catch (const RunOver&) {
    }
}

// An undo in the window costs what this costs: the machine and the program
// run again from power-on, fed the session's input up to the moment wanted.
void ReplaySession(benchmark::State& state, std::vector<ScriptCommand> (*input)(uint64_t)) {
    // Whole strokes only: an Escape in the middle of one would be flushed.
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond / 240 * 240;
    const std::string text = Record(retraces, input);
    Script script;
    std::string error;
    if (!ParseScript(text, "bench", script, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Replay(script);
    }
    state.counters["retraces/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * retraces), benchmark::Counter::kIsRate);
    state.counters["recording-MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["gzip-MB"] = static_cast<double>(GzipSize(text)) / 1e6;
}

// The argument is the session's length in minutes.
void BM_ReplayIdle(benchmark::State& state) { ReplaySession(state, Idle); }
void BM_ReplayDrawing(benchmark::State& state) { ReplaySession(state, Drawing); }
BENCHMARK(BM_ReplayIdle)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplayDrawing)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
