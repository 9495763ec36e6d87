// SPDX-License-Identifier: MIT
// The window host: the one machine clock paced by the wall clock, the frame
// on screen at each retrace start, the host's mouse and keys turned into
// input lines applied at retrace starts (and recorded as a script), and
// replays of recordings played in before the person takes over. MakeWindow
// sets one up for main; tests drive one directly with synthetic SDL events.
#pragma once

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../platform/machine.h"
#include "../gif/timelapse_recorder.h"
#include "../live/live_sender.h"
#include "../session/input_translator.h"
#include "../session/session.h"
#include "host_keys.h"
#include "renderer_choice.h"
#include "scaler.h"
#include "view.h"
#include "window.h"

// The video drivers that show nothing (offscreen, dummy) are for tests and
// CI; SDL also falls back on them when there is no display. True when
// `driver` is one of them and `asked` (SDL_VIDEODRIVER) does not name it.
bool FallbackWithoutDisplay(const char* driver, const char* asked);

class WindowFrontend final {
public:
    // Presents `session`, which must outlive it.
    WindowFrontend(const WindowOptions& options, Session& session);
    ~WindowFrontend();
    WindowFrontend(const WindowFrontend&) = delete;
    WindowFrontend& operator=(const WindowFrontend&) = delete;

    // The whole run: power-on, then a retrace at a time, paced by the wall
    // clock, until the program ends or the window is closed; the exit status.
    int Run();
    // One retrace of it, for tests that take the steps themselves (the
    // session powered on first): false once the run has ended.
    bool Step();
    // The end of a run: the recording and GIFs finished, the window closed,
    // a text screen's report to standard output; the exit status.
    int Finish();

    // GIFs of what the window shows (--gif FILE and the Ctrl+F12 clips),
    // finished when the run ends; not owned.
    void SetGifs(TimelapseRecorder* gifs) { gifs_ = gifs; }

    // Ctrl+Z and Ctrl+Y: the session's undo and redo, the arrow put back
    // under the cursor after them; false when there is no step to take.
    bool Undo();
    bool Redo();

    // Opens the window (done by the first switch to mode 13h); false with
    // SDL's message when there is no display to open it on.
    bool OpenWindow(std::string& error);
    // Handles every waiting host event, then applies the input they brought
    // (and the typematic repeats due): what a retrace start does.
    void PumpEvents();
    // Takes the machine's frame now and puts it on screen unless frame and
    // palette are as last shown (for tests: a run shows each retrace's).
    void ShowFrame();

    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    RendererKind RendererUsed() const { return rendererKind_; }
    const View& CurrentView() const { return view_; }
    // Ctrl+Plus and Ctrl+Minus: the picture a whole scale larger or smaller,
    // within what fits the display (the window resized with it) or, in
    // fullscreen, the screen.
    void StepScale(int step);
    // With --mouse-capture: whether the mouse is captured now.
    bool MouseCaptured() const { return captured_; }
    uint64_t Uploads() const { return uploads_; }      // frames converted and sent
    uint64_t Renders() const { return renders_; }      // frames presented
    uint64_t IdleWaits() const { return idleWaits_; }  // times the window slept on its event queue

    // For tests that run the whole program in a window: called at the start
    // of every event pump, once the window is open, with the retraces begun
    // so far. It may push host events (handled in the same pump), look at
    // the machine, and end the run (Session::End). While it is set the
    // window never sleeps on its event queue, so it is called at every
    // retrace.
    void SetPumpHook(std::function<void(uint64_t retrace)> hook) { pumpHook_ = std::move(hook); }
    // For tests and benchmarks of long sessions: the machine runs as fast
    // as it goes, the window shown all the same.
    void SetUnpaced(bool unpaced) { unpaced_ = unpaced; }
    // A signal handler's note of a signal that asks the run to end: the run
    // ends at the next retrace start (or within a fraction of a second of
    // sleep) with status 128 + the signal, its recording and GIFs finished.
    void SetStopNote(const volatile std::sig_atomic_t* signal) { stopNote_ = signal; }
    // What the title says as the program ends by itself with status 0 (the
    // person's Escape), while the window still shows; nothing when empty.
    void SetClosingWords(std::function<std::string()> words) { closingWords_ = std::move(words); }
    // The session sent live (--live URL): offered what changed a few times
    // a second, and before the window sleeps; not owned.
    void SetLive(LiveSender* live) { live_ = live; }

private:
    void Retrace();
    void Pace(uint64_t retrace);
    void Rebase(uint64_t retrace);
    void TakeOver();
    void SleepUntilInput();
    bool Idle() const;
    void RequireWindow();  // opens it, or ends the run with status 2
    void HandleEvent(const SDL_Event& event);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void ApplyInput();
    void TellCursor();
    void AfterRestore();
    void SetFocus(bool focused);
    void HandleMotion(const SDL_MouseMotionEvent& motion);
    void HandleButton(const SDL_MouseButtonEvent& button);
    void LetGoOfButtons();
    void SetCaptured(bool captured);
    void HoldPointer(bool hold);
    void ClampToDisplay(int& x, int& y) const;
    bool FramePoint(int& fx, int& fy) const;
    void UpdateCursorShown();
    void AskCursor();
    void FollowAbsoluteMotion(int x, int y);
    void FitToDisplay();
    void Present();
    void Render();
    void ToggleFullscreen();
    bool Fullscreen() const;
    void WriteScreenshot();
    void ToggleClip();
    void Notify(const std::string& what);
    void NotifySaved(const std::string& path);
    void UpdateTitle();
    void OfferLive(bool now);
    bool FastReplay() const;
    bool ShowNow() const;
    void CloseWindow();
    void Quit();

    WindowOptions options_;
    Session& session_;
    bool quit_ = false;
    const volatile std::sig_atomic_t* stopNote_ = nullptr;
    std::function<std::string()> closingWords_;
    LiveSender* live_ = nullptr;
    double nextLiveMs_ = 0;
    bool Stopped();

    // Pacing: by the wall clock, in milliseconds since the window was made.
    using Clock = std::chrono::steady_clock;
    Clock::time_point epoch_ = Clock::now();
    double NowMs() const;
    Schedule schedule_;
    bool unpaced_ = false;
    double nextShowMs_ = 0;  // a fast replay's next frame shown

    std::string title_;  // as set
    std::string notice_;
    double noticeUntilMs_ = 0;
    bool folderShown_ = false;  // the pictures' folder named in the title once

    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    RendererKind rendererKind_ = RendererKind::Accelerated;
    ScaledFrame scaled_;
    View view_{};
    int fullScale_ = 0;             // in fullscreen, Ctrl+Plus and Ctrl+Minus's choice (0: the largest)
    int pixelRatio_ = 1;            // output pixels per window point (high-DPI)
    bool redraw_ = false;           // the window needs painting again
    bool showingGraphics_ = false;  // the texture holds the mode-13h frame
    bool frameChanged_ = true;      // since the texture was last filled
    uint64_t uploads_ = 0;
    uint64_t renders_ = 0;
    uint64_t idleWaits_ = 0;

    bool focused_ = false;
    InputTranslator input_;
    std::vector<ScriptCommand> commands_;  // of this retrace start, reused
    // Rows changed since the texture was last filled, and the band of rows
    // the next Render may draw alone (-1: the whole window).
    int dirtyTop_ = FrameHeight, dirtyBottom_ = 0;
    int bandTop_ = -1, bandBottom_ = 0;

    // The pointer. Seamless (the default): the host's cursor, hidden over
    // the picture, and the program's arrow under it, which the translator
    // keeps there; the window tells it where the cursor is.
    bool cursorKnown_ = false;
    bool tellAfterInput_ = false;    // all buttons went up: the cursor's place once they are in
    bool cursorInside_ = false;      // over the window
    int cursorX_ = 0, cursorY_ = 0;  // window points
    bool cursorHidden_ = false;
    unsigned hostButtons_ = 0;  // held on the host, as SDL told
    bool holding_ = false;      // a button is held, as the last pump left it
    bool pointerHeld_ = false;  // and the window has relative motion for it
    // While held: where the desktop's pointer was last asked to be, and
    // whether relative motion came since. A device that gives none (a pen
    // tablet, a remote desktop, a virtual machine) moves the pointer only.
    int heldAtX_ = 0, heldAtY_ = 0;
    bool heldAtKnown_ = false;
    bool relativeSeen_ = false;
    // --mouse-capture: relative motion while captured, from the first click.
    bool captured_ = false;
    unsigned swallowed_ = 0;  // buttons whose press captured: their release is ours too

    std::function<void(uint64_t)> pumpHook_;

    TimelapseRecorder* gifs_ = nullptr;
};
