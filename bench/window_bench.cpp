// SPDX-License-Identifier: MIT
// The window's event pump under a flood of host keys: what one pump costs
// with n keystrokes (down and up) queued, most of them dropped by the full
// BIOS buffer. On SDL's dummy driver unless SDL_VIDEODRIVER names another
// (DISPLAY set), so the host's own event source can be measured too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/program.h"
#include "frontends/sdl/window_frontend.h"
#include "platform/machine.h"

namespace {

WindowFrontend* OpenFrontend() {
    static WindowFrontend* frontend = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        static Session session(M13Program(), MachineConfig{});
        session.PowerOn();
        auto* made = new WindowFrontend(WindowOptions{1, false, false}, session);
        std::string error;
        if (!made->OpenWindow(error)) {
            std::abort();
        }
        BiosSetVideoMode(0x13);
        made->PumpEvents();
        return made;
    }();
    return frontend;
}

void PushKey(Uint32 type, Uint32 window) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&event);
}

void BM_PumpKeyFlood(benchmark::State& state) {
    WindowFrontend* frontend = OpenFrontend();
    Uint32 window = SDL_GetWindowID(frontend->Window());
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < state.range(0); ++i) {
            PushKey(SDL_KEYDOWN, window);
            PushKey(SDL_KEYUP, window);
        }
        state.ResumeTiming();
        frontend->PumpEvents();
        state.PauseTiming();
        BiosWriteWord(BiosKeyboardHead, BiosReadWord(BiosKeyboardTail));  // emptied for the next round
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PumpKeyFlood)->Arg(15)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
