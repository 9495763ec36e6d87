#include "window_frontend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <thread>

#include "../dump.h"
#include "display_lost.h"
#include "host_keys.h"
#include "text_report.h"

namespace {

constexpr uint8_t TextMode = 0x03;
constexpr uint8_t GraphicsMode = 0x13;

// Waits shorter than this (the retrace pulse) are not worth a sleep.
constexpr uint64_t SleepThreshold = TicksPerSecond / 1000;
// A program that polls this often with no time passing is spinning on the
// answer (a button release): from then on each poll sleeps a millisecond.
constexpr uint32_t SpinPolls = 16;
constexpr uint32_t SpinPumpEvery = 4;
// How long a key wait sleeps at most before it looks at the clock again.
constexpr int KeyWaitMs = 250;

std::chrono::nanoseconds TicksToDuration(uint64_t ticks) {
    return std::chrono::nanoseconds(ticks / 7 * 100 + ticks % 7 * 100 / 7);
}

}  // namespace

bool FallbackWithoutDisplay(const char* driver, const char* asked) {
    if (!driver) return false;
    std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return false;
    // SDL_VIDEODRIVER may name several drivers, separated by commas.
    std::string_view list = asked ? asked : "";
    while (!list.empty()) {
        size_t comma = list.find(',');
        if (list.substr(0, comma) == name) return false;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

WindowFrontend::WindowFrontend(const WindowOptions& options) : options_(options) {}

WindowFrontend::~WindowFrontend() { CloseWindow(); }

uint64_t WindowFrontend::RealTicks() const {
    auto elapsed = std::chrono::steady_clock::now() - start_;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    return static_cast<uint64_t>(ns) / 100 * 7 + static_cast<uint64_t>(ns) % 100 * 7 / 100;
}

uint64_t WindowFrontend::Now() {
    uint64_t t = std::max(logical_, RealTicks());
    uint64_t k = t / RetracePeriod;
    // A sleep overshoots the 64 us retrace pulse easily, and a program that
    // never reads the bit set would wait for ever: real time may carry the
    // clock over a pulse the program has not seen only as far as its start.
    // Any pulses before that one are dropped.
    uint64_t start = k * RetracePeriod;
    if (k > seenRetrace_ && start >= logical_ && t - start >= RetraceLength) t = start;
    if (k >= 1 && t - start < RetraceLength) seenRetrace_ = k;
    logical_ = t;
    return t;
}

void WindowFrontend::PassTime(uint64_t until) {
    spinPolls_ = 0;
    bool retraceStart = until % RetracePeriod == 0;
    // The frame the program presented after the last retrace is the one this
    // retrace shows.
    if (retraceStart) ShowFrame();
    logical_ = std::max(logical_, until);
    if (until > RealTicks() + SleepThreshold) std::this_thread::sleep_until(start_ + TicksToDuration(until));
    if (retraceStart) PumpEvents();
}

void WindowFrontend::Poll() {
    if (++spinPolls_ <= SpinPolls) {
        PumpEvents();
        return;
    }
    // Spinning on an answer that only input can change: sleep between polls,
    // and look at the host's events every few of them.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (spinPolls_ % SpinPumpEvery == 0) PumpEvents();
}

void WindowFrontend::WaitForKeystroke() {
    spinPolls_ = 0;
    RequireWindow();  // only a window has a keyboard
    auto waiting = [] { return BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail); };
    for (;;) {
        PumpEvents();
        if (waiting()) return;
        int timeout = KeyWaitMs;
        if (uint64_t due = TypematicNextDue(typematic_)) {
            uint64_t now = RealTicks();
            uint64_t ms = due > now ? (due - now) * 1000 / TicksPerSecond + 1 : 0;
            timeout = static_cast<int>(std::min<uint64_t>(ms, KeyWaitMs));
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout)) HandleEvent(event);
    }
}

void WindowFrontend::VideoModeChanged(uint8_t mode) {
    redraw_ = true;
    // Opened only now, so that a run that ends at start-up in text mode
    // never flashes a window.
    if (mode == GraphicsMode) RequireWindow();
}

void WindowFrontend::RequireWindow() {
    if (window_) return;
    std::string error;
    if (!OpenWindow(error)) {
        std::fprintf(stderr, "m13paint: cannot open a window: %s; try --headless\n", error.c_str());
        CloseWindow();
        std::exit(2);
    }
}

void WindowFrontend::Exit(uint8_t code) {
    // What a run leaves on the text screen (the memory report) would vanish
    // with the window; the terminal keeps it.
    std::string report;
    if (CurrentVideoMode() == TextMode) report = RenderTextPage(TextPage);
    CloseWindow();
    std::cout.flush();
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    std::exit(code);
}

bool WindowFrontend::OpenWindow(std::string& error) {
    // Relative motion comes unscaled: the conversion to mickeys is ours.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Ctrl+C in the terminal stops the program as it stops any other, rather
    // than passing for a closed window and a clean exit 0.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    InstallDisplayLossHandler();
    // With no display SDL falls back on a driver that shows nothing, and the
    // run would go on unseen; those drivers serve only whoever asks for them.
    if (FallbackWithoutDisplay(SDL_GetCurrentVideoDriver(), SDL_getenv("SDL_VIDEODRIVER"))) {
        error = "no display found";
        return false;
    }

    int height = options_.aspect ? AspectHeight : FrameHeight;
    int scale = options_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, FrameWidth, height};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = FitScale(usable.w, usable.h, options_.aspect);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("m13paint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FrameWidth * scale,
                               height * scale, flags);
    if (window_) {
        // Vsync keeps the picture whole; the pace is our own clock's.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     FrameWidth, FrameHeight);
    }
    if (!texture_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, FrameWidth, height);
    Render();  // black until the first retrace
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) SetFocus(true);
    return true;
}

void WindowFrontend::CloseWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
}

void WindowFrontend::Quit() {
    CloseWindow();
    std::cout.flush();
    std::fflush(stdout);
    std::exit(0);
}

void WindowFrontend::PumpEvents() {
    if (!sdlStarted_) return;
    if (pumpHook_) pumpHook_(std::max(logical_, RealTicks()) / RetracePeriod);
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    Repeat();
    if (redraw_) Render();
}

void WindowFrontend::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        Quit();
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: SetFocus(false); break;
        // SDL turns the last window's close into SDL_QUIT only when its
        // hint allows; the close itself ends the run either way.
        case SDL_WINDOWEVENT_CLOSE: Quit();
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION:
        if (focused_) {
            int32_t dx = HostMotionToMickeys(event.motion.xrel, FrameWidth, view_.w, carryX_);
            int32_t dy = HostMotionToMickeys(event.motion.yrel, FrameHeight, view_.h, carryY_);
            if (dx != 0 || dy != 0) MouseAddMotion(dx, dy);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                     : event.button.button == SDL_BUTTON_RIGHT ? 1
                     : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
        if (button >= 0) MouseSetButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_KEYUP:
        TypematicRelease(typematic_, event.key.keysym.scancode);
        break;
    default: break;
    }
}

void WindowFrontend::HandleKeyDown(const SDL_KeyboardEvent& key) {
    // The machine's own typematic repeats keys, at the PC's pace.
    if (key.repeat) return;
    SDL_Scancode code = key.keysym.scancode;
    uint16_t mods = key.keysym.mod;
    if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mods & KMOD_ALT)) {
        ToggleFullscreen();
        return;
    }
    if (code == SDL_SCANCODE_F12) {
        WriteScreenshot();
        return;
    }
    TypematicPress(typematic_, code, RealTicks());
    if (auto stroke = MapHostKey(code, mods)) KeyboardPush(stroke->character, stroke->scan);
}

void WindowFrontend::Repeat() {
    uint32_t count = TypematicTake(typematic_, RealTicks());
    if (count == 0) return;
    // A repeat is the key struck again: it reads the modifiers held now.
    std::optional<Keystroke> stroke = MapHostKey(typematic_.key, static_cast<uint16_t>(SDL_GetModState()));
    for (uint32_t i = 0; stroke && i < count; ++i) KeyboardPush(stroke->character, stroke->scan);
}

void WindowFrontend::SetFocus(bool focused) {
    focused_ = focused;
    carryX_ = carryY_ = 0;
    SDL_SetRelativeMouseMode(focused ? SDL_TRUE : SDL_FALSE);
    if (focused) return;
    // Releases that happen elsewhere never reach us: let go of everything.
    uint16_t held = MouseButtonsHeld();
    for (int button = 0; button < 3; ++button) {
        if (held & (1u << button)) MouseSetButton(button, false);
    }
    typematic_ = Typematic{};
}

void WindowFrontend::ShowFrame() {
    if (!renderer_) return;
    bool graphics = CurrentVideoMode() == GraphicsMode;
    if (!graphics) {
        if (showingGraphics_) redraw_ = true;
        showingGraphics_ = false;
    } else if (!showingGraphics_ || std::memcmp(VideoSurface, shownFrame_, sizeof shownFrame_) != 0 ||
               std::memcmp(DacPalette(), shownPalette_, sizeof shownPalette_) != 0) {
        std::memcpy(shownFrame_, VideoSurface, sizeof shownFrame_);
        std::memcpy(shownPalette_, DacPalette(), sizeof shownPalette_);
        uint32_t lookup[256];
        BuildColorLookup(shownPalette_, lookup);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            ConvertFrame(shownFrame_, lookup, static_cast<uint8_t*>(pixels), pitch);
            SDL_UnlockTexture(texture_);
        }
        ++uploads_;
        showingGraphics_ = true;
        redraw_ = true;
    }
    if (redraw_) Render();
}

void WindowFrontend::Render() {
    redraw_ = false;
    if (!renderer_) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    view_ = ComputeView(width, height, options_.scale, options_.aspect);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (showingGraphics_) {
        SDL_Rect target{view_.x, view_.y, view_.w, view_.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
    ++renders_;
}

void WindowFrontend::ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

void WindowFrontend::WriteScreenshot() {
    std::string name;
    std::string error;
    if (WriteNumberedScreenshot(VideoSurface, DacPalette(), name, error)) {
        std::fprintf(stderr, "%s\n", name.c_str());
    } else {
        std::fprintf(stderr, "m13paint: %s\n", error.c_str());
    }
}
