// SPDX-License-Identifier: MIT
// A session of continuous drawing turned into a timelapse, as a person does
// it with a kept session: the real m13paint, headless, with --timelapse at
// speed 8 as a GIF, a WebP or an MP4, beside the same run without one, and
// beside the floors: of the GIF that run wrote, its frames read back and
// encoded again by giflib alone (the same rectangles, colour tables and
// delays) into memory, for the time, and gifsicle -O3's lossless
// optimisation of the file, for the size; of the MP4, the ffmpeg program
// encoding its frames again with the same settings. What a timelapse costs
// is the difference of its run and the run without; bench/gif_figures.sh
// gives the figures side by side. A floor that cannot be measured fails
// the run. The sessions (1, 10 and 60 minutes of machine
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

// The folder of the sessions, made once for the process. Its name lives at
// namespace scope, made before the handler that removes it is registered,
// so it outlives that handler: a static inside Folder() would be destroyed
// first, and the folder, with its videos, left behind.
fs::path folderMade;

const fs::path& Folder() {
    if (folderMade.empty()) {
        std::string pattern = (fs::temp_directory_path() / "m13-bench-gif-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) {
            std::abort();
        }
        folderMade = made;
        std::atexit([] { fs::remove_all(folderMade); });
    }
    return folderMade;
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

// The timelapse formats range(1) picks: none, then each one's extension.
constexpr const char* Formats[] = {"", "gif", "webp", "mp4"};

// m13paint writing the session of `minutes` as `extension` into `out` at
// speed 8, or no timelapse for "": true when it ended as it should.
bool RunSession(int minutes, const std::string& extension, const std::string& out) {
    std::vector<std::string> args{"--headless", "--script", Script(minutes)};
    if (!extension.empty()) {
        args.insert(args.end(), {"--timelapse", out, "--speed", "8"});
    }
    return RunProgram(args) == 0 && (extension.empty() || fs::exists(out));
}

// range(0): minutes of machine time; range(1): the format (Formats).
void HeadlessSession(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const std::string extension = Formats[state.range(1)];
    const std::string out = (Folder() / ("session." + extension)).string();
    for (auto _ : state) {
        if (!RunSession(minutes, extension, out)) {
            Unmeasured(state, "m13paint did not end with status 0 and its file written");
            return;
        }
    }
    state.SetLabel(extension.empty() ? "without a timelapse" : "with --timelapse ." + extension + " --speed 8");
    // Every benchmark here has the same counters, as the CSV report needs.
    state.counters["file_MB"] = extension.empty() ? 0.0 : static_cast<double>(fs::file_size(out)) / 1e6;
    state.counters["gifsicle_MB"] = 0;
    state.counters["size_x"] = 0;
    if (!extension.empty()) {
        fs::remove(out);
    }
}
BENCHMARK(HeadlessSession)
    ->ArgsProduct({{1, 10, 60}, {0, 1, 2, 3}})
    ->ArgNames({"minutes", "format"})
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
    state.counters["file_MB"] = static_cast<double>(sink.size()) / 1e6;
    state.counters["gifsicle_MB"] = static_cast<double>(fs::file_size(optimised)) / 1e6;
    state.counters["size_x"] = static_cast<double>(fs::file_size(out)) / static_cast<double>(fs::file_size(optimised));
    DGifCloseFile(in, &error);
}
BENCHMARK(GiflibReencode)->Arg(1)->Arg(10)->Arg(60)->ArgName("minutes")->Unit(benchmark::kMillisecond)->Iterations(1);

// The ffmpeg program's floor for the MP4: the frames of the MP4 that
// m13paint wrote, decoded and encoded again with the settings m13paint uses
// (H.264 by libx264, veryfast, tuned for animation, CRF 16, no B-frames, 4
// threads), each frame at its own time; range(1) 0 times the decoding
// alone, to be taken off. One process either way, decoding and encoding
// taking turns, so that the difference is the encoding.
void FfmpegReencode(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const bool encode = state.range(1) != 0;
    const std::string ours = (Folder() / ("floor-" + std::to_string(minutes) + ".mp4")).string();
    const std::string again = (Folder() / "again.mp4").string();
    if (!fs::exists(ours) && !RunSession(minutes, "mp4", ours)) {
        Unmeasured(state, "m13paint did not end with status 0 and its MP4 written");
        return;
    }
    std::vector<std::string> args{"-v", "error", "-i", ours, "-fps_mode", "passthrough"};
    if (encode) {
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-tune", "animation", "-crf", "16", "-bf",
                                 "0", "-g", "250", "-threads", "4", "-pix_fmt", "yuv420p", "-y", again});
    } else {
        args.insert(args.end(), {"-f", "null", "-"});
    }
    for (auto _ : state) {
        if (Run("ffmpeg", args) != 0 || (encode && !fs::exists(again))) {
            Unmeasured(state, "ffmpeg did not encode the MP4's frames (is Debian's ffmpeg installed?)");
            return;
        }
    }
    state.SetLabel(encode ? "ffmpeg decoding and encoding the MP4's frames" : "ffmpeg decoding the MP4's frames");
    state.counters["file_MB"] = encode ? static_cast<double>(fs::file_size(again)) / 1e6 : 0.0;
    state.counters["gifsicle_MB"] = 0;
    state.counters["size_x"] = 0;
    fs::remove(again);
}
BENCHMARK(FfmpegReencode)
    ->ArgsProduct({{1, 10, 60}, {0, 1}})
    ->ArgNames({"minutes", "encode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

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
