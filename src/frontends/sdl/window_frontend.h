// The window frontend itself: real time, the frame on screen, the host's
// mouse and keys into the machine's devices. RunWindow makes one and hands it
// to the machine; tests drive one directly with synthetic SDL events.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "../../platform/machine.h"
#include "host_keys.h"
#include "view.h"
#include "window.h"

// The video drivers that show nothing (offscreen, dummy) are for tests and
// CI; SDL also falls back on them when there is no display. True when
// `driver` is one of them and `asked` (SDL_VIDEODRIVER) does not name it.
bool FallbackWithoutDisplay(const char* driver, const char* asked);

class WindowFrontend final : public Frontend {
public:
    explicit WindowFrontend(const WindowOptions& options);
    ~WindowFrontend() override;
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    uint64_t Now() override;
    void PassTime(uint64_t until) override;
    void Poll() override;
    void WaitForKeystroke() override;
    void VideoModeChanged(uint8_t mode) override;
    [[noreturn]] void Exit(uint8_t code) override;

    // Opens the window (done by the first switch to mode 13h); false with
    // SDL's message when there is no display to open it on.
    bool OpenWindow(std::string& error);
    // Handles every waiting host event, then the typematic repeats due.
    void PumpEvents();
    // Puts VideoSurface on screen unless frame and palette are as last shown.
    void ShowFrame();

    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    const View& CurrentView() const { return view_; }
    uint64_t Uploads() const { return uploads_; }  // frames converted and sent
    uint64_t Renders() const { return renders_; }  // frames presented

    // For tests that run the whole program in a window: called at the start
    // of every event pump, once the window is open, with the retraces begun
    // so far. It may push host events (handled in the same pump), look at
    // the machine, and end the process.
    void SetPumpHook(std::function<void(uint64_t retrace)> hook) { pumpHook_ = std::move(hook); }

private:
    uint64_t RealTicks() const;
    void RequireWindow();  // opens it, or ends the run with status 2
    void HandleEvent(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void Repeat();
    void SetFocus(bool focused);
    void Render();
    void ToggleFullscreen();
    void WriteScreenshot();
    void CloseWindow();
    [[noreturn]] void Quit();

    WindowOptions options_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    uint64_t logical_ = 0;      // machine ticks; keeps up with real time when read
    uint64_t seenRetrace_ = 0;  // the last retrace the clock has stood in
    uint32_t spinPolls_ = 0;  // polls since time last passed

    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    View view_{};
    bool redraw_ = false;           // the window needs painting again
    bool showingGraphics_ = false;  // the texture holds the mode-13h frame
    uint8_t shownFrame_[FrameWidth * FrameHeight] = {};
    uint8_t shownPalette_[768] = {};
    uint64_t uploads_ = 0;
    uint64_t renders_ = 0;

    bool focused_ = false;
    int32_t carryX_ = 0, carryY_ = 0;  // fractions of a mickey

    Typematic typematic_;  // in real ticks

    std::function<void(uint64_t)> pumpHook_;
};
