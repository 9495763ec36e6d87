// One frame of each tool's stroke, the present into the virtual PC's frame
// included and the retrace wait made free by a frontend whose time jumps,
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

// Virtual time that costs nothing to pass. At each retrace the mouse moves
// on a fixed round (so shapes and radii vary) and the left button is let go
// after FramesPerStroke frames.
class BenchFrontend : public Frontend {
public:
    uint64_t Now() override { return now_; }
    void PassTime(uint64_t until) override { AdvanceTo(until); }
    void Poll() override { AdvanceTo(now_ + QueryStep); }
    void WaitForKeystroke() override { std::abort(); }  // the strokes never read a key
    void VideoModeChanged(uint8_t) override {}
    [[noreturn]] void Exit(uint8_t) override { std::abort(); }

    int frames = 0;

private:
    void AdvanceTo(uint64_t until) {
        while (until >= (now_ / RetracePeriod + 1) * RetracePeriod) {
            now_ = (now_ / RetracePeriod + 1) * RetracePeriod;
            OnRetrace();
        }
        now_ = until > now_ ? until : now_;
    }
    void OnRetrace() {
        ++frames;
        static const int round[8][2] = {{9, 7}, {11, -3}, {-4, 9}, {-13, 5},
                                        {-7, -8}, {6, -12}, {10, 4}, {-12, -2}};
        const int* step = round[frames % 8];
        MouseAddMotion(step[0], step[1]);
        if (frames == FramesPerStroke) {
            MouseSetButton(0, false);
        }
    }

    uint64_t now_ = 0;
};

BenchFrontend& Machine() {
    static BenchFrontend frontend;
    static bool started = false;
    if (!started) {
        MachineReset(MachineConfig{}, &frontend);
        InitModules();
        StartUp();
        started = true;
    }
    return frontend;
}

void ToolFrame(benchmark::State& state) {
    BenchFrontend& frontend = Machine();
    ToolSettings.CurrentTool = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        frontend.frames = 0;
        MouseSetButton(0, true);
        PollMouse();
        RunStroke();
        benchmark::DoNotOptimize(BackBuffer[32000]);
    }
    static const char* const kinds[] = {"",
        "RandomPoints", "RandomLines", "RandomCircles", "RandomDiscs", "RandomRectangles",
        "RandomFilledRectangles", "Eraser", "PointTool", "LineTool", "CircleTool", "DiscTool",
        "RectangleTool", "FilledRectangleTool"};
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
