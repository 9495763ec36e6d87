// SPDX-License-Identifier: MIT
// Pictures that carry their session, after an hour of continuous drawing:
// how long writing the PNG takes, how much the session adds to it beside
// the kept session's own compressed size, and how long a picture takes to
// be continued up to its first frame (read, parsed, replayed unseen).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "frontends/dump.h"
#include "frontends/session/picture_session.h"
#include "frontends/session/player.h"
#include "frontends/session/recorder.h"
#include "frontends/session/session.h"
#include "frontends/session/session_file.h"
#include "platform/pc.h"
#include "support/drawing.h"

namespace fs = std::filesystem;

namespace {

std::string Temporary(const char* name) {
    return (fs::temp_directory_path() / ("m13paint-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

// An hour of drawing as the window has it at F12: the session so far, the
// frame and the palette, and the size of the same session kept compressed.
struct Hour {
    std::string session;
    std::vector<uint8_t> frame, palette;
    uint64_t keptBytes = 0;
};

const Hour& AnHour() {
    static const Hour hour = [] {
        Hour h;
        const std::string kept = Temporary("kept.m13s.gz");
        std::string error;
        MachineConfig config;
        config.clock = DosTime{10, 0, 0, 0};
        Session session(M13Program(), config);
        auto recorder = std::make_unique<Recorder>(CreateSessionFile(kept, true, error), "bench");
        recorder->KeepText(true);
        session.SetRecorder(std::move(recorder));
        session.PowerOn();
        const uint64_t retraces = 60 * 60 * RetracesPerSecond;
        while (session.Step() && session.Retrace() < retraces) {
            for (const ScriptCommand& cmd : Drawing(session.Retrace())) {
                session.Input(cmd);
            }
        }
        session.FlushRecording();
        h.session = session.RecordingSoFar();
        h.frame.assign(VideoSurface, VideoSurface + 64000);
        h.palette.assign(DacPalette(), DacPalette() + 768);
        session.End(0, "over");
        h.keptBytes = fs::file_size(kept);
        fs::remove(kept);
        return h;
    }();
    return hour;
}

// Writing F12's PNG of the hour, at `--png-scale` range(0), with `--aspect`
// when range(1): the session compressed inside.
void BM_PictureWithSession(benchmark::State& state) {
    const Hour& hour = AnHour();
    PngChoices choices;
    choices.scale = static_cast<int>(state.range(0));
    choices.aspect = state.range(1) != 0;
    const std::string path = Temporary("picture.png"), plain = Temporary("plain.png");
    std::string error;
    if (!WriteFrameDump(plain, hour.frame.data(), hour.palette.data(), error, choices)) {
        state.SkipWithError(error.c_str());
        return;
    }
    choices.session = hour.session;
    for (auto _ : state) {
        if (!WriteFrameDump(path, hour.frame.data(), hour.palette.data(), error, choices)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const double with = static_cast<double>(fs::file_size(path)), without = static_cast<double>(fs::file_size(plain));
    state.counters["session-MB"] = static_cast<double>(hour.session.size()) / 1e6;
    state.counters["png-KB"] = with / 1e3;
    state.counters["added-KB"] = (with - without) / 1e3;
    state.counters["kept-KB"] = static_cast<double>(hour.keptBytes) / 1e3;
    // The figure asked: at most the kept session's size and 1 KB more.
    state.counters["added-minus-kept-KB"] = (with - without - static_cast<double>(hour.keptBytes)) / 1e3;
    // The session's zlib stream beside zlib -9's of the same text, as the
    // program writes it and as the page does (its own deflate).
    uLongf best = compressBound(static_cast<uLong>(hour.session.size()));
    std::vector<Bytef> z(best);
    if (compress2(z.data(), &best, reinterpret_cast<const Bytef*>(hour.session.data()),
                  static_cast<uLong>(hour.session.size()), Z_BEST_COMPRESSION) != Z_OK) {
        state.SkipWithError("zlib could not compress the session");
        return;
    }
    state.counters["chunk-x-zlib9"] =
        static_cast<double>(ZlibCompress(hour.session).size()) / static_cast<double>(best);
    state.counters["page-chunk-x-zlib9"] =
        static_cast<double>(ZlibCompressOwn(hour.session).size()) / static_cast<double>(best);
    fs::remove(path);
    fs::remove(plain);
}
BENCHMARK(BM_PictureWithSession)->Args({1, 0})->Args({4, 1})->Unit(benchmark::kMillisecond);

// The page's own deflate of the hour's session, as it makes a picture's
// chunk (natively zlib makes it): its time and its size beside zlib -9's.
void BM_PageDeflate(benchmark::State& state) {
    const Hour& hour = AnHour();
    size_t size = 0;
    for (auto _ : state) {
        size = ZlibCompressOwn(hour.session).size();
    }
    state.counters["KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_PageDeflate)->Unit(benchmark::kMillisecond);

// `--continue FILE.png` of the hour, up to its first frame: the PNG read
// and its session inflated, parsed, and replayed unseen to the hand-over.
void BM_ContinuePicture(benchmark::State& state) {
    const Hour& hour = AnHour();
    const std::string path = Temporary("continue.png");
    PngChoices choices;
    choices.session = hour.session;
    std::string error;
    if (!WriteFrameDump(path, hour.frame.data(), hour.palette.data(), error, choices)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        std::string text;
        Script script;
        if (!ReadScriptFile(path, text, error) || !ParseScript(text, path, script, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        MachineConfig config;
        ApplyMachineLines(script, config);
        Session session(M13Program(), config);
        session.KeepUndo(true);
        session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), path), Session::ScriptEnd::HandOver, 1,
                          true);
        session.PowerOn();
        session.Step();
        if (!session.TakeHandOver() || !session.ScriptMessage().empty()) {
            state.SkipWithError("the picture's session did not replay to it");
            return;
        }
        benchmark::DoNotOptimize(session.Shown().pixels[0]);
    }
    fs::remove(path);
}
BENCHMARK(BM_ContinuePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
