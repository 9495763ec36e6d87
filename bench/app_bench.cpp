// SPDX-License-Identifier: MIT
// One frame of each tool's stroke, the present into the virtual PC's frame
// included and the retrace wait made free by the bench's own host,
// beside the floor of a rubber-band frame: two 64,000-byte copies.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/lifecycle.h"
#include "app/stroke.h"
#include "app/tools.h"
#include "input/pointer.h"
#include "platform/machine.h"

namespace {

constexpr int FramesPerStroke = 100;

// Machine time that costs nothing to pass, from the bench's host. At each
// retrace the mouse moves on a fixed round (so shapes and radii vary) and
// the left button is let go after FramesPerStroke frames.
int Frames = 0;

void OnRetrace(uint64_t) {
    ++Frames;
    static const int round[8][2] = {{9, 7}, {11, -3}, {-4, 9}, {-13, 5}, {-7, -8}, {6, -12}, {10, 4}, {-12, -2}};
    const int* step = round[Frames % 8];
    MouseAddMotion(step[0], step[1]);
    if (Frames == FramesPerStroke) {
        MouseSetButton(0, false);
    }
}

// The strokes run on this stack, called here one by one: the machine's
// moments come straight to this host.
class BenchHost final : public Host {
public:
    void RetraceBegins(uint64_t retrace) override { OnRetrace(retrace); }
    void TimePasses(TimePass pass) override {
        if (pass == TimePass::KeyWait) {
            std::abort();  // the strokes never read a key
        }
    }
    [[noreturn]] void Exit(uint8_t) override { std::abort(); }  // the strokes never end the program
};

void StartMachine() {
    static BenchHost host;
    static bool started = false;
    if (!started) {
        MachineReset(MachineConfig{}, &host);
        InitModules();
        StartUp();
        started = true;
    }
}

void ToolFrame(benchmark::State& state) {
    StartMachine();
    ToolSettings.CurrentTool = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        Frames = 0;
        MouseSetButton(0, true);
        PollMouse();
        RunStroke();
        benchmark::DoNotOptimize(BackBuffer[32000]);
    }
    static const char* const kinds[] = {"",
                                        "RandomPoints",
                                        "RandomLines",
                                        "RandomCircles",
                                        "RandomDiscs",
                                        "RandomRectangles",
                                        "RandomFilledRectangles",
                                        "Eraser",
                                        "PointTool",
                                        "LineTool",
                                        "CircleTool",
                                        "DiscTool",
                                        "RectangleTool",
                                        "FilledRectangleTool"};
    state.SetLabel(kinds[ToolSettings.CurrentTool]);
    // Time per frame; the stroke's start and end are spread over its frames.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * FramesPerStroke,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ToolFrame)->DenseRange(1, 13);

void TwoSurfaceCopies(benchmark::State& state) {
    std::vector<uint8_t> snapshot(64000, 3);
    std::vector<uint8_t> back(64000);
    std::vector<uint8_t> video(64000);
    for (auto _ : state) {
        std::memcpy(back.data(), snapshot.data(), 64000);
        std::memcpy(video.data(), back.data(), 64000);
        benchmark::DoNotOptimize(video.data());
        benchmark::ClobberMemory();
    }
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(TwoSurfaceCopies);

}  // namespace

BENCHMARK_MAIN();
