// SPDX-License-Identifier: MIT
// A session of continuous drawing turned into a GIF, as a person does it
// with a kept session: the real m13paint, headless, with --gif at speed 8,
// beside the same run without the GIF, and beside two floors of the GIF
// that run wrote: its frames read back and encoded again by giflib alone
// (the same rectangles, colour tables and delays) into memory, for the
// time, and gifsicle -O3's lossless optimisation of the file, for the size.
// What the GIF costs is the difference of the first two; bench/gif_figures.sh
// gives it as a ratio to giflib's time, and the size as a ratio to
// gifsicle's. A floor that cannot be measured fails the run. The sessions (1, 10 and 60 minutes of machine
// time) are generated here: strokes of two seconds that never stop moving,
// every tool in turn, a clear now and then.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int RetracesPerMinute = 60 * 70;

std::string Session(int minutes) {
    static const int round[8][2] = {{9, 7}, {11, -3}, {-4, 9}, {-13, 5}, {-7, -8}, {6, -12}, {10, 4}, {-12, -2}};
    std::string s = "clock 10:00:00.00\nwait 2\n";
    const int retraces = minutes * RetracesPerMinute;
    int stroke = 0;
    for (int r = 2; r < retraces;) {
        s += "press left\n";
        for (int i = 0; i < 140; ++i) {
            const int* step = round[(i + stroke) % 8];
            s += "move " + std::to_string(step[0]) + " " + std::to_string(step[1]) + "\nwait 1\n";
        }
        s += "release left\nwait 2\n";
        r += 142;
        ++stroke;
        if (stroke % 5 == 0) {
            s += "key space\nwait 3\nmove 1 1\nwait 2\n";  // the next tool; the move closes its banner
            r += 5;
        }
        if (stroke % 37 == 0) {
            s += "key enter\nwait 3\n";
            r += 3;
        }
    }
    return s + "key esc\nwait 5\n";
}

// The folder of the sessions, made once for the process.
const fs::path& Folder() {
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "m13-bench-gif-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) {
            std::abort();
        }
        std::atexit([] { fs::remove_all(Folder()); });
        return fs::path(made);
    }();
    return folder;
}

bool unmeasured = false;  // a benchmark could not measure what it is for

void Unmeasured(benchmark::State& state, const std::string& why) {
    unmeasured = true;
    state.SkipWithError(why.c_str());
}

// `program` (a path, or a name looked up on PATH) with `args`, its output
// dropped; its exit status, -1 when it could not run.
int Run(const char* program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& args) { return Run(M13_BINARY, args); }

std::string Script(int minutes) {
    const std::string script = (Folder() / ("session-" + std::to_string(minutes) + ".m13s")).string();
    if (!fs::exists(script)) {
        std::ofstream(script) << Session(minutes);
    }
    return script;
}

// range(0): minutes of machine time; range(1): 1 to write the GIF.
void HeadlessSession(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const bool gif = state.range(1) != 0;
    const std::string script = Script(minutes);
    const std::string out = (Folder() / "session.gif").string();
    std::vector<std::string> args{"--headless", "--script", script};
    if (gif) {
        args.insert(args.end(), {"--gif", out, "--speed", "8"});
    }
    for (auto _ : state) {
        if (RunProgram(args) != 0) {
            Unmeasured(state, "m13paint did not end with status 0");
            return;
        }
    }
    state.SetLabel(gif ? "with --gif --speed 8" : "without a GIF");
    // Every benchmark here has the same counters, as the CSV report needs.
    state.counters["gif_MB"] = gif ? static_cast<double>(fs::file_size(out)) / 1e6 : 0.0;
    state.counters["gifsicle_MB"] = 0;
    state.counters["size_x"] = 0;
    if (gif) {
        fs::remove(out);
    }
}
BENCHMARK(HeadlessSession)
    ->ArgsProduct({{1, 10, 60}, {0, 1}})
    ->ArgNames({"minutes", "gif"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int Append(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* sink = static_cast<std::vector<uint8_t>*>(gif->UserData);
    sink->insert(sink->end(), bytes, bytes + count);
    return count;
}

// Every frame of `in` through giflib's encoder into `sink`, as it was.
bool Reencode(const GifFileType* in, std::vector<uint8_t>& sink) {
    int error = 0;
    GifFileType* out = EGifOpen(&sink, Append, &error);
    if (out == nullptr) {
        return false;
    }
    EGifSetGifVersion(out, true);
    bool ok = EGifPutScreenDesc(out, in->SWidth, in->SHeight, in->SColorResolution, in->SBackGroundColor,
                                in->SColorMap) == GIF_OK;
    for (int i = 0; ok && i < in->ImageCount; ++i) {
        const SavedImage& image = in->SavedImages[i];
        for (int e = 0; ok && e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            ok = EGifPutExtension(out, block.Function, block.ByteCount, block.Bytes) == GIF_OK;
        }
        const GifImageDesc& d = image.ImageDesc;
        ok = ok && EGifPutImageDesc(out, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) == GIF_OK;
        for (int y = 0; ok && y < d.Height; ++y) {
            ok = EGifPutLine(out, image.RasterBits + static_cast<size_t>(y) * d.Width, d.Width) == GIF_OK;
        }
    }
    return EGifCloseFile(out, &error) == GIF_OK && ok;
}

// range(0): minutes of machine time, the GIF written at speed 8 first; the
// time is giflib's, the counters say how the GIF's size compares with
// gifsicle -O3's lossless optimisation of it.
void GiflibReencode(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const std::string out = (Folder() / ("floor-" + std::to_string(minutes) + ".gif")).string();
    if (!fs::exists(out) &&
        RunProgram({"--headless", "--script", Script(minutes), "--gif", out, "--speed", "8"}) != 0) {
        Unmeasured(state, "m13paint did not end with status 0");
        return;
    }
    const std::string optimised = out + ".O3.gif";
    if (!fs::exists(optimised) && Run("gifsicle", {"-O3", out, "-o", optimised}) != 0) {
        Unmeasured(state, "gifsicle -O3 did not optimise the GIF (is gifsicle installed?)");
        return;
    }
    int error = 0;
    GifFileType* in = DGifOpenFileName(out.c_str(), &error);
    if (in == nullptr || DGifSlurp(in) != GIF_OK) {
        Unmeasured(state, "the GIF could not be read back");
        return;
    }
    std::vector<uint8_t> sink;
    for (auto _ : state) {
        sink.clear();
        if (!Reencode(in, sink)) {
            Unmeasured(state, "giflib could not encode the frames again");
            break;
        }
    }
    state.SetLabel("giflib encoding the same " + std::to_string(in->ImageCount) + " frames");
    state.counters["gif_MB"] = static_cast<double>(sink.size()) / 1e6;
    state.counters["gifsicle_MB"] = static_cast<double>(fs::file_size(optimised)) / 1e6;
    state.counters["size_x"] = static_cast<double>(fs::file_size(out)) / static_cast<double>(fs::file_size(optimised));
    DGifCloseFile(in, &error);
}
BENCHMARK(GiflibReencode)->Arg(1)->Arg(10)->Arg(60)->ArgName("minutes")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return unmeasured ? EXIT_FAILURE : EXIT_SUCCESS;
}
