// SPDX-License-Identifier: MIT
// A session of continuous drawing turned into a GIF, as a person does it
// with a kept session: the real m13paint, headless, with --gif at speed 8,
// beside the same run without the GIF. The sessions (1, 10 and 60 minutes
// of machine time) are generated here: strokes of two seconds that never
// stop moving, every tool in turn, a clear now and then.
#include <benchmark/benchmark.h>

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

// m13paint with `args`, its output dropped; its exit status.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(M13_BINARY)};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, M13_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// range(0): minutes of machine time; range(1): 1 to write the GIF.
void HeadlessSession(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const bool gif = state.range(1) != 0;
    const std::string script = (Folder() / ("session-" + std::to_string(minutes) + ".m13s")).string();
    if (!fs::exists(script)) {
        std::ofstream(script) << Session(minutes);
    }
    const std::string out = (Folder() / "session.gif").string();
    std::vector<std::string> args{"--headless", "--script", script};
    if (gif) {
        args.insert(args.end(), {"--gif", out, "--speed", "8"});
    }
    for (auto _ : state) {
        if (RunProgram(args) != 0) {
            state.SkipWithError("m13paint did not end with status 0");
            return;
        }
    }
    state.SetLabel(gif ? "with --gif --speed 8" : "without a GIF");
    if (gif) {
        state.counters["gif_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
        fs::remove(out);
    }
}
BENCHMARK(HeadlessSession)
    ->ArgsProduct({{1, 10, 60}, {0, 1}})
    ->ArgNames({"minutes", "gif"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
