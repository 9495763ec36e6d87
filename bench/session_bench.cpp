// SPDX-License-Identifier: MIT
// Recorded sessions: how fast an hour of them replays headless, how large
// an hour of continuous drawing records, and what its input takes kept in
// memory. The sessions are made here, in process, by the recorder over a
// seeded run of the real program: idle, or drawing all the time (strokes of
// every tool, the pointer moving at every retrace, a clear now and then).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/fresh_start.h"
#include "app/program.h"
#include "frontends/sdl/window_frontend.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/input.h"
#include "frontends/session/input_log.h"
#include "frontends/session/player.h"
#include "frontends/session/recorder.h"
#include "frontends/session/session.h"
#include "frontends/session/session_file.h"
#include "graphics/surface.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "support/drawing.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace {

std::vector<ScriptCommand> Idle(uint64_t) { return {}; }

// A session of `retraces` with `input`, ended by Escape, as the window
// records it.
std::string Record(uint64_t retraces, std::vector<ScriptCommand> (*input)(uint64_t)) {
    MachineConfig config;
    config.clock = DosTime{10, 0, 0, 0};
    return RecordSession(config, retraces, input);
}

size_t GzipSize(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    return size;
}

// The recording replayed as `m13paint --headless --script` does, checks and all.
void Replay(const Script& script) {
    MachineConfig config;
    ApplyMachineLines(script, config);
    Session session(M13Program(), config);
    session.SetScript(std::make_unique<ScriptPlayer>(script, "bench"), Session::ScriptEnd::EndRun);
    session.WatchFrames(false);
    session.PowerOn();
    while (session.Step()) {
    }
    if (session.Status() != 0) {
        std::abort();  // a check failed: the figure would be of another run
    }
}

// An undo from power-on costs what this costs: the machine and the program
// run again, fed the session's input up to the moment wanted.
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

// ---- The kept sessions' folder ---------------------------------------------

// What a window pays once, when its session is first kept: the folder
// pruned. A full folder of 20 drawings of an hour each, 10 empty sessions
// older than them and the new one; each drawing is read only up to its
// first input. The argument is each drawing's length in minutes.
void BM_PruneKeptSessions(benchmark::State& state) {
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond / 240 * 240;
    const std::string drawing = Record(retraces, Drawing);
    const std::string empty = Record(RetracesPerSecond, Idle);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("m13-bench-prune-" + std::to_string(getpid()))).string();
    auto name = [&](int n) {
        char base[64];
        std::snprintf(base, sizeof base, "/20261225-%02d%02d00.000Z-1.m13s.gz", n / 60, n % 60);
        return folder + base;
    };
    auto put = [&](int n, const std::string& text) {
        gzFile file = gzopen(name(n).c_str(), "wb6");
        gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
        gzclose(file);
    };
    const size_t files = 10 + KeptSessions + 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int n = 0; n < static_cast<int>(files); ++n) {
            put(n, n < 10 ? empty : drawing);
        }
        state.ResumeTiming();
        PruneSessions(folder, KeptSessions);
        state.PauseTiming();
        // The oldest drawing and the empty sessions go, the rest stays.
        const std::vector<std::string> kept = KeptSessionsNewestFirst(folder);
        if (kept.size() != KeptSessions || kept.back() != name(static_cast<int>(files - KeptSessions))) {
            state.SkipWithError("the folder was not pruned to the newest drawings");
            break;
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["drawing-MB"] = static_cast<double>(drawing.size()) / 1e6;
}
BENCHMARK(BM_PruneKeptSessions)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- The input a window keeps for undo --------------------------------------

// An hour of continuous drawing as the timeline keeps it: the lines of
// Drawing at every retrace and a check each second (its CRC a spread-out
// 32-bit number, as a real one is).
InputLog HourOfDrawing() {
    InputLog log;
    for (uint64_t r = 1; r <= 3600 * RetracesPerSecond; ++r) {
        for (const ScriptCommand& cmd : Drawing(r)) {
            log.push_back(TimedLine{r, cmd});
        }
        if (r % RetracesPerSecond == 0) {
            log.push_back(TimedLine{r, ScriptLine(CommandKind::Check, (r * 0x9E3779B97F4A7C15u) >> 32)});
        }
    }
    return log;
}

// The hour kept line by line, as the window keeps it; the memory it takes,
// beside what a plain array of the lines would.
void BM_InputLogKeep(benchmark::State& state) {
    size_t bytes = 0, lines = 0;
    for (auto _ : state) {
        InputLog log = HourOfDrawing();
        bytes = log.Bytes();
        lines = log.size();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["MB-per-hour"] = static_cast<double>(bytes) / 1e6;
    state.counters["array-MB"] = static_cast<double>(lines * sizeof(TimedLine)) / 1e6;
}
BENCHMARK(BM_InputLogKeep)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hour read in order, as a restore from power-on feeds it.
void BM_InputLogRead(benchmark::State& state) {
    const InputLog log = HourOfDrawing();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const TimedLine& line : log) {
            sum += line.retrace + static_cast<uint64_t>(line.cmd.value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * log.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InputLogRead)->Unit(benchmark::kMillisecond);

// One line anywhere in the hour, as an undo looks up where its step began.
void BM_InputLogAt(benchmark::State& state) {
    const InputLog log = HourOfDrawing();
    size_t i = 0;
    for (auto _ : state) {
        i = (i + 7919) % log.size();
        benchmark::DoNotOptimize(log[i]);
    }
}
BENCHMARK(BM_InputLogAt);

// ---- Undo and redo in the window --------------------------------------------

// The window host (SDL's dummy driver, unpaced) has `retraces` of drawing
// played in, recorded as the window records (into memory, or compressed
// into a file as a kept session is); then Ctrl+Z and Ctrl+Y, `rounds`
// times each. A step's time runs from the key to the next retrace start
// that the person has the machine at, its frame shown and its recording
// told anew.
void UndoRedo(uint64_t retraces, bool gzip, bool snapshots, int rounds, std::vector<double>& undo,
              std::vector<double>& redo, double& snapshotMB, bool inARow = false) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    MachineConfig config;
    config.clock = DosTime{10, 0, 0, 0};
    Session session(M13Program(), config);
    session.KeepUndo(true);
    session.UseSnapshots(snapshots);
    std::string error;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("m13paint-bench-" + std::to_string(getpid()) + ".m13s.gz")).string();
    session.SetRecorder(std::make_unique<Recorder>(
        gzip ? CreateSessionFile(path, true, error) : std::make_unique<MemorySink>(), "bench"));
    Script script;
    for (uint64_t r = 1; r <= retraces; ++r) {
        script.commands.push_back(ScriptLine(CommandKind::Wait, 1));
        for (const ScriptCommand& cmd : Drawing(r)) {
            script.commands.push_back(cmd);
        }
    }
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "bench"), Session::ScriptEnd::HandOver);
    WindowFrontend host(WindowOptions{1, false, false}, session);
    host.SetUnpaced(true);
    using Clock = std::chrono::steady_clock;
    Clock::time_point asked{};
    int steps = 0;
    host.SetPumpHook([&](uint64_t) {
        if (session.Scripted()) {
            return;
        }
        if (steps > 0) {
            std::chrono::duration<double> took = Clock::now() - asked;
            (steps % 2 == 1 || inARow ? undo : redo).push_back(took.count());
        }
        if (steps == 2 * rounds) {
            snapshotMB = static_cast<double>(session.SnapshotBytes()) / 1e6;
            session.End(0, "over");
            return;
        }
        ++steps;
        asked = Clock::now();
        if (steps % 2 == 1 || inARow ? !host.Undo() : !host.Redo()) {
            std::abort();  // no step to take: the figure would be of nothing
        }
    });
    host.Run();
    std::filesystem::remove(path);
}

// Arguments: the session's length in minutes, the recording compressed
// into a file (1) or kept in memory (0), snapshots on (1) or every step run
// again from power-on (0). The sessions end with the last whole stroke
// before the minutes are up.
void StepTimes(benchmark::State& state, bool redoToo) {
    const uint64_t retraces =
        (static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond - RetracesPerSecond) / 240 * 240;
    // One session serves both figures.
    struct Times {
        std::vector<double> undo, redo;
        double snapshotMB = 0;
    };
    static std::map<std::tuple<int64_t, int64_t, int64_t>, Times> runs;
    auto& [undo, redo, snapshotMB] = runs[{state.range(0), state.range(1), state.range(2)}];
    if (undo.empty()) {
        UndoRedo(retraces, state.range(1) != 0, state.range(2) != 0, 3, undo, redo, snapshotMB);
    }
    state.counters["snapshot-MB"] = snapshotMB;
    const std::vector<double>& times = redoToo ? redo : undo;
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(times[i++ % times.size()]);
    }
}
void BM_Undo(benchmark::State& state) { StepTimes(state, false); }
void BM_Redo(benchmark::State& state) { StepTimes(state, true); }
void UndoArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"minutes", "gzip", "snapshots"});
    for (int minutes : {1, 10, 60, 240, 480}) {
        b->Args({minutes, 0, 1});
    }
    b->Args({60, 1, 1});
    b->Args({60, 0, 0});
    b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Undo)->Apply(UndoArgs);
BENCHMARK(BM_Redo)->Apply(UndoArgs);

// Six undos in a row, the strokes before the last undone one by one: each
// from the snapshot before it, so that the snapshots near the present
// count, not only the newest. The argument is the session's minutes.
void BM_UndoInARow(benchmark::State& state) {
    const uint64_t retraces =
        (static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond - RetracesPerSecond) / 240 * 240;
    std::vector<double> undo, unused;
    double snapshotMB = 0;
    UndoRedo(retraces, false, true, 3, undo, unused, snapshotMB, true);
    state.counters["snapshot-MB"] = snapshotMB;
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(undo[i++ % undo.size()]);
    }
}
BENCHMARK(BM_UndoInARow)
    ->Arg(1)
    ->Arg(60)
    ->Arg(240)
    ->Arg(480)
    ->ArgName("minutes")
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

// ---- The kept session's size -----------------------------------------------

// `text` as gzip -9 compresses it: deflate at level 9 in a gzip wrapper.
size_t Gzip9Size(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return 0;
    }
    std::vector<Bytef> out(deflateBound(&z, text.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    const size_t size = z.total_out;
    deflateEnd(&z);
    return done ? size : 0;
}

// The text of a gzip file, "" when it cannot be read whole.
std::string Gunzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    std::string text;
    char chunk[1 << 16];
    int n = 0;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    const bool whole = n == 0 && gzclose(file) == Z_OK;
    return whole ? text : std::string();
}

// A session of continuous drawing kept as the window keeps it (undo on, its
// snapshots and their marks, compressed into a file), ended by Escape; its
// size beside gzip -9 of the same text. The argument is in minutes.
void BM_KeptSession(benchmark::State& state) {
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond / 240 * 240;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("m13paint-bench-kept-" + std::to_string(getpid()) + ".m13s.gz"))
            .string();
    uint64_t kept = 0;
    std::string text;
    for (auto _ : state) {
        MachineConfig config;
        config.clock = DosTime{10, 0, 0, 0};
        Session session(M13Program(), config);
        session.KeepUndo(true);
        std::string error;
        session.SetRecorder(std::make_unique<Recorder>(CreateSessionFile(path, true, error), "bench"));
        session.PowerOn();
        while (session.Step()) {
            std::vector<ScriptCommand> lines = Drawing(session.Retrace());
            if (session.Retrace() == retraces) {
                lines.push_back(ScriptLine(CommandKind::Key, 0x1B, 0x01));
            }
            for (const ScriptCommand& cmd : lines) {
                session.Input(cmd);
            }
        }
        kept = std::filesystem::file_size(path);
        text = Gunzip(path);
        std::filesystem::remove(path);
    }
    const size_t floor = Gzip9Size(text);
    if (text.empty() || floor == 0) {
        state.SkipWithError("the kept session could not be read back or compressed again");
        return;
    }
    state.counters["kept-KB"] = static_cast<double>(kept) / 1e3;
    state.counters["gzip9-KB"] = static_cast<double>(floor) / 1e3;
    state.counters["text-KB"] = static_cast<double>(text.size()) / 1e3;
    state.counters["x-gzip9"] = static_cast<double>(kept) / static_cast<double>(floor);
}
BENCHMARK(BM_KeptSession)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The window's memory ------------------------------------------------------

// A figure of /proc/self/status, in MB.
double StatusMB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    double kib = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0) {
            kib = std::strtod(line + n, nullptr);
        }
    }
    std::fclose(f);
    return kib / 1024;
}

// The window (SDL's dummy driver, unpaced) drawn in by a person for the
// given minutes, as host events: the pointer moving every retrace, strokes
// and pauses, a clear now and then, the session kept compressed as every
// window session is. What the process holds then.
void BM_WindowMemory(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond;
    double rss = 0, peak = 0, snapshotMB = 0;
    for (auto _ : state) {
        MachineConfig config;
        config.clock = DosTime{10, 0, 0, 0};
        Session session(M13Program(), config);
        session.KeepUndo(true);
        std::string error;
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("m13paint-bench-memory-" + std::to_string(getpid()) + ".m13s.gz"))
                                     .string();
        // Its text kept in memory too, as the window keeps it for F12's pictures.
        auto recorder = std::make_unique<Recorder>(CreateSessionFile(path, true, error), "bench");
        recorder->KeepText(true);
        session.SetRecorder(std::move(recorder));
        WindowFrontend host(WindowOptions{1, false, false}, session);
        host.SetUnpaced(true);
        host.SetPumpHook([&](uint64_t r) {
            if (r >= retraces) {
                rss = StatusMB("VmRSS:");
                peak = StatusMB("VmHWM:");
                snapshotMB = static_cast<double>(session.SnapshotBytes()) / 1e6;
                session.End(0, "over");
                return;
            }
            SDL_Event event{};
            event.motion.windowID = event.button.windowID = SDL_GetWindowID(host.Window());
            for (const ScriptCommand& cmd : Drawing(r)) {
                event = SDL_Event{};
                if (cmd.kind == CommandKind::Move) {
                    event.type = SDL_MOUSEMOTION;
                    event.motion.xrel = static_cast<int>(cmd.value);
                    event.motion.yrel = cmd.value2;
                } else if (cmd.kind == CommandKind::Press || cmd.kind == CommandKind::Release) {
                    event.type = cmd.kind == CommandKind::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                    event.button.button = SDL_BUTTON_LEFT;
                } else {
                    event.type = SDL_KEYDOWN;
                    event.key.keysym.scancode = cmd.value == 0x20 ? SDL_SCANCODE_SPACE : SDL_SCANCODE_RETURN;
                    SDL_PushEvent(&event);
                    event.type = SDL_KEYUP;
                }
                SDL_PushEvent(&event);
            }
        });
        host.Run();
        std::filesystem::remove(path);
    }
    state.counters["RSS-MB"] = rss;
    state.counters["peak-MB"] = peak;
    state.counters["snapshot-MB"] = snapshotMB;
}
BENCHMARK(BM_WindowMemory)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- A long rest played unseen in the window ----------------------------------------

// A replay whose one move comes after a wait of four billion retraces,
// taken over at retrace 40 in the window (SDL's dummy driver): for the
// given seconds of its unseen rest, the longest and the median time between
// two of the window's looks at its events, and the retraces played unseen a
// second.
void BM_WindowUnseenRest(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    using Clock = std::chrono::steady_clock;
    std::vector<double> gaps;
    uint64_t played = 0;
    double seconds = 0;
    for (auto _ : state) {
        Script script;
        std::string error;
        if (!ParseScript("wait 30\nkey enter\nwait 4000000000\nmove 5 5\n", "long", script, error)) {
            std::abort();
        }
        Session session(M13Program(), MachineConfig{});
        session.KeepUndo(true);
        session.SetRecorder(std::make_unique<Recorder>(std::make_unique<MemorySink>(), "bench"));
        session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "long"), Session::ScriptEnd::HandOver);
        WindowFrontend host(WindowOptions{1, false, false}, session);
        host.SetUnpaced(true);
        Clock::time_point start{}, last{};
        uint64_t from = 0;
        host.SetPumpHook([&](uint64_t r) {
            const Clock::time_point now = Clock::now();
            if (!session.ScriptTakenOver()) {
                if (r >= 40) {
                    session.TakeOverScript();
                    start = last = now;
                    from = r;
                }
                return;
            }
            if (!session.PlayingUnseen()) {
                std::abort();  // handed over: the figure would be of something else
            }
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            seconds = std::chrono::duration<double>(now - start).count();
            if (seconds >= static_cast<double>(state.range(0))) {
                played = r - from;
                session.End(0, "over");
            }
        });
        host.Run();
    }
    if (gaps.size() < 10) {
        std::abort();  // the window never looked at its events while the rest played
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["longest-gap-ms"] = gaps.back();
    state.counters["median-gap-ms"] = gaps[gaps.size() / 2];
    state.counters["unseen-retraces/s"] = static_cast<double>(played) / seconds;
}
BENCHMARK(BM_WindowUnseenRest)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Run-ahead ------------------------------------------------------------------

// Continuous drawing for the given minutes with run-ahead 3, beside the same
// input without it: what a retrace costs, and how often the frame shown
// ahead is not the one the machine shows three retraces later (input came
// between: a release while a spray tool draws), by how many pixels.
void BM_RunAhead(benchmark::State& state) {
    constexpr int Ahead = 3;
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond;
    auto run = [&](int ahead, std::vector<std::vector<uint8_t>>* frames) {
        MachineConfig config;
        config.clock = DosTime{10, 0, 0, 0};
        Session session(M13Program(), config);
        session.KeepUndo(true);
        session.SetRunAhead(ahead);
        session.PowerOn();
        while (session.Retrace() < retraces && session.Step()) {
            for (const ScriptCommand& cmd : Drawing(session.Retrace())) {
                session.Input(cmd);
            }
            session.LookAhead();
            if (frames != nullptr) {
                const ShownFrame& f = ahead > 0 ? session.Displayed() : session.Shown();
                frames->emplace_back(f.pixels, f.pixels + sizeof f.pixels);
            }
        }
    };
    std::vector<std::vector<uint8_t>> plain, ahead;
    run(0, &plain);
    run(Ahead, &ahead);
    uint64_t wrong = 0, pixels = 0;
    for (size_t i = 0; i + Ahead < ahead.size(); ++i) {
        uint64_t differ = 0;
        for (size_t p = 0; p < ahead[i].size(); ++p) {
            differ += ahead[i][p] != plain[i + Ahead][p];
        }
        wrong += differ != 0;
        pixels += differ;
    }
    for (auto _ : state) {
        run(Ahead, nullptr);
    }
    state.counters["retraces/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * retraces), benchmark::Counter::kIsRate);
    state.counters["frames-off-%"] = 100.0 * static_cast<double>(wrong) / static_cast<double>(ahead.size());
    state.counters["pixels-per-frame-off"] = wrong == 0 ? 0 : static_cast<double>(pixels) / static_cast<double>(wrong);
}
BENCHMARK(BM_RunAhead)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// ---- Going on with a kept session ------------------------------------------------

// `m13paint --continue` of continuous drawing for the given minutes, kept
// compressed as the window keeps it, up to the hand-over (the first picture
// the person has): read, parsed, and replayed from power-on (second
// argument 0) or resumed from the snapshots a window kept beside it (1),
// the continued session kept compressed as it goes on; and apart, the
// first undo and redo there. A run that should resume from the latest
// snapshot's mark and does not fails.
void BM_Continue(benchmark::State& state) {
    const uint64_t retraces = static_cast<uint64_t>(state.range(0)) * 60 * RetracesPerSecond / 240 * 240;
    const bool fromSnapshot = state.range(1) != 0;
    const auto temp = std::filesystem::temp_directory_path();
    const std::string pid = std::to_string(getpid());
    const std::string kept = (temp / ("m13paint-bench-" + pid + "-kept.m13s.gz")).string();
    const std::string next = (temp / ("m13paint-bench-" + pid + "-next.m13s.gz")).string();
    std::string error;
    {
        const std::string text = Record(retraces, Drawing);
        auto file = CreateSessionFile(kept, true, error);
        if (!file || !file->Write(text, error) || !file->Close(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    // As the window goes on with it: from the rest after the latest
    // snapshot's mark where it fits, the whole recording otherwise.
    auto go_on = [&](bool offer, std::vector<std::string>* points, std::vector<uint64_t>* at, double* undoMs) {
        std::string text;
        if (!ReadScriptFile(kept, text, error, nullptr, FileOrigin::OwnKeptSession)) {
            return false;
        }
        std::vector<std::string> offered = offer ? ReadResumePoints(kept) : std::vector<std::string>();
        MachineConfig config;
        KeptRecording since;
        std::unique_ptr<ScriptPlayer> player = KeptRestAfterSnapshot(kept, text, offered, config, since);
        if (!player) {
            Script script;
            if (!ParseScript(text, kept, script, error)) {
                return false;
            }
            ApplyMachineLines(script, config);
            player = WholeKeptRecording(kept, text, error);
        }
        Session session(M13Program(), config);
        session.KeepUndo(true);
        auto recorder = std::make_unique<Recorder>(CreateSessionFile(next, true, error), "bench");
        recorder->KeepText(true);
        session.SetRecorder(std::move(recorder));
        const bool fast = since.mark.text != 0;
        session.SetScript(std::move(player), Session::ScriptEnd::HandOver, 1, true);
        if (fast) {
            session.OfferResumeAfterMark(
                std::move(since), [&](const std::string& whole) { return WholeKeptRecording(kept, whole, error); });
        }
        session.OfferResumePoints(std::move(offered));
        session.PowerOn();
        while (session.Scripted()) {
            if (!session.Step()) {
                return false;
            }
        }
        if (points != nullptr) {
            *points = session.ResumePoints(KeptResumePoints, *at);
        }
        if (undoMs != nullptr) {
            // The person's first undo and redo there, apart from the continue.
            state.PauseTiming();
            const auto start = std::chrono::steady_clock::now();
            const bool stepped = session.Undo() && session.Redo();
            *undoMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            state.ResumeTiming();
            if (!stepped) {
                return false;
            }
        }
        session.FlushRecording();
        return !offer || (fast && session.ResumedAt() != 0);
    };
    // The continued session is the one kept, with its snapshots beside it.
    std::vector<std::string> points;
    std::vector<uint64_t> at;
    if (!go_on(false, &points, &at, nullptr) || points.empty()) {
        state.SkipWithError("no snapshot to resume from");
        return;
    }
    std::filesystem::rename(next, kept);
    KeepResumePoints(kept, points, at);
    double undoMs = 0;
    for (auto _ : state) {
        if (!go_on(fromSnapshot, nullptr, nullptr, &undoMs)) {
            state.SkipWithError("the continue did not resume from the snapshot's mark, or did not undo");
            break;
        }
    }
    state.counters["undo+redo-ms"] = undoMs / static_cast<double>(state.iterations());
    KeepResumePoints(kept, {}, {});
    std::filesystem::remove(kept);
    std::filesystem::remove(next);
}
BENCHMARK(BM_Continue)->ArgsProduct({{1, 60, 240, 480}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
