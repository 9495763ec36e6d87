// SPDX-License-Identifier: MIT
#include "window_frontend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "../dump.h"
#include "../exit_status.h"
#include "../keeper.h"
#include "../messages.h"
#include "../session/input.h"
#include "../session/input_translator.h"
#include "display_lost.h"
#include "host_keys.h"
#include "text_report.h"
#include "window_icon.h"
#include "window_size.h"

namespace {

// Sleeps shorter than this are not worth taking.
constexpr double MinSleepMs = 0.2;
// How often a window asleep looks whether a signal asked the run to end.
constexpr int StopLookMs = 200;

// One retrace of the real clock, in milliseconds.
constexpr double RetraceMs = 1000.0 / RetracesPerSecond;
// How long a replay played unseen runs between two looks at the window's
// events: well within the tenth of a second a key may wait for its answer.
constexpr double UnseenSliceMs = 20;

// a / b rounded down, for b > 0.
int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

WindowFrontend::WindowFrontend(const WindowOptions& options, Session& session) : options_(options), session_(session) {
    // A replay played unseen for long (taken over with long waits still in
    // it, a long --continue) goes in slices, between which the window
    // answers as ever: a close, a signal, its host keys, an Escape.
    session_.SliceUnseen([this] { return NowMs(); }, UnseenSliceMs);
}

WindowFrontend::~WindowFrontend() {
    session_.SliceUnseen(nullptr, 0);
    CloseWindow();
}

double WindowFrontend::NowMs() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - epoch_).count();
}

int WindowFrontend::Run() {
    session_.PowerOn();
    if (session_.ResumePointsOffered() > 0 && session_.ResumedAt() == 0) {
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::SnapshotsUnfit).c_str());
    }
    Rebase(0);
    while (Step()) {
    }
    return Finish();
}

bool WindowFrontend::Step() {
    if (quit_ || Stopped() || !session_.Step()) {
        return false;
    }
    Retrace();
    return !quit_ && !Stopped();
}

bool WindowFrontend::Stopped() {
    if (stopNote_ == nullptr || *stopNote_ == 0) {
        return false;
    }
    if (!quit_) {
        quit_ = true;
        session_.End(ExitSignalled + *stopNote_, "stopped by signal " + std::to_string(*stopNote_));
    }
    return true;
}

// One retrace start: pace, show, the person's input, and sleep while
// nothing changes.
void WindowFrontend::Retrace() {
    if (session_.PlayingUnseen()) {
        // Between two slices of a replay played unseen: the window's events,
        // and the title says how far it has got.
        if (CurrentVideoMode() == GraphicsVideoMode && !window_) {
            RequireWindow();
        }
        PumpEvents();
        UpdateTitle();
        OfferLive(false);
        return;
    }
    if (session_.TakeHandOver()) {
        TakeOver();
    }
    if (CurrentVideoMode() == GraphicsVideoMode && !window_) {
        // Opened only now, so that a run that ends at start-up in text mode
        // never flashes a window.
        RequireWindow();
    }
    Pace(session_.Retrace());
    // The input of this retrace taken at the last moment, then at once the
    // frame it shows: the one the program presented after the last retrace,
    // or with run-ahead the one it will present that many retraces on. A
    // fast replay takes the person's input and shows a frame once a retrace
    // of the real clock, at the last retrace of each batch.
    if (!FastReplay() || ShowNow()) {
        PumpEvents();
        Present();
        UpdateTitle();
        nextShowMs_ = NowMs() + RetraceMs;
    }
    if (gifs_) {
        gifs_->Shown(session_.Shown().pixels, session_.Shown().palette);
    }
    OfferLive(false);
    if (Idle()) {
        SleepUntilInput();
    }
}

void WindowFrontend::Rebase(uint64_t retrace) { schedule_.Rebase(NowMs(), retrace); }

// Machine time never runs ahead of real time: each retrace start waits for
// its moment.
void WindowFrontend::Pace(uint64_t retrace) {
    if (unpaced_) {
        return;
    }
    const double now = NowMs();
    double due = schedule_.Due(now, retrace, session_.Speed());
    if (FastReplay()) {
        // The retraces due within one retrace of the real clock run back to
        // back at its start, rather than each with a sleep of its own.
        due = schedule_.originMs + std::ceil((due - schedule_.originMs) / RetraceMs) * RetraceMs;
    }
    if (due > now + MinSleepMs) {
        std::this_thread::sleep_until(
            epoch_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(due)));
    }
}

bool WindowFrontend::FastReplay() const { return session_.Scripted() && session_.Speed() > 1; }

// In a fast replay: whether this retrace start is the last of its batch
// (the next one waits for the next retrace of the real clock), or a whole
// retrace has passed without one (a machine that cannot keep up).
bool WindowFrontend::ShowNow() const {
    const double now = NowMs();
    if (now >= nextShowMs_) {
        return true;
    }
    const double next = schedule_.DueMs(session_.Retrace() + 1, session_.Speed());
    const double batch = schedule_.originMs + std::ceil((next - schedule_.originMs) / RetraceMs) * RetraceMs;
    return batch > now + MinSleepMs && now >= nextShowMs_ - RetraceMs / 2;
}

// A replay has handed the machine over: the person's input from now on.
void WindowFrontend::TakeOver() {
    if (!session_.ScriptMessage().empty()) {
        std::fprintf(stderr, "m13paint: %s\n", session_.ScriptMessage().c_str());
        Notify(Say(Text::ReplayStoppedNotice));
    }
    input_.ReplayHandedOver(session_.ScriptTakenOver(), MouseButtonsHeld());
    Rebase(session_.Retrace());
    redraw_ = true;
}

// Nothing on screen has changed for a second and nothing is held: the next
// input, whenever it comes, is what changes anything.
bool WindowFrontend::Idle() const { return window_ != nullptr && !pumpHook_ && session_.Quiet() && !input_.Busy(); }

// Three times a second, as the page's drawer sends; at once before a sleep,
// which may last, so that viewers have the last of it.
void WindowFrontend::OfferLive(bool now) {
    constexpr double LiveEveryMs = 333;
    if (live_ == nullptr || (!now && NowMs() < nextLiveMs_)) {
        return;
    }
    live_->Offer(session_);
    nextLiveMs_ = NowMs() + LiveEveryMs;
}

void WindowFrontend::SleepUntilInput() {
    session_.FlushRecording();
    OfferLive(true);
    ++idleWaits_;
    SDL_Event event;
    for (;;) {
        // A signal wakes no event queue, nor does the end of a one-off in
        // the title: both are looked at now and then.
        const bool look = stopNote_ != nullptr || !notice_.empty();
        if (look ? SDL_WaitEventTimeout(&event, StopLookMs) : SDL_WaitEvent(&event)) {
            HandleEvent(event);
            break;
        }
        if (!look) {
            break;  // the queue failed: the next retrace looks again
        }
        if (Stopped()) {
            return;
        }
        UpdateTitle();
    }
    PumpEvents();
    // The machine takes up its schedule from here: the time asleep passed
    // for the host only.
    Rebase(session_.Retrace());
}

void WindowFrontend::RequireWindow() {
    if (window_) {
        return;
    }
    std::string error;
    if (!OpenWindow(error)) {
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::CannotOpenWindow, {error}).c_str());
        CloseWindow();
        // A start that fails leaves nothing: no recording, no GIF begun.
        AbandonUnfinishedOutputs();
        std::exit(ExitRefused);
    }
}

// The run is over: the recording finished, the GIFs written, the window
// closed, and what a run leaves on the text screen (the memory report) in
// the terminal, which keeps it.
int WindowFrontend::Finish() {
    if (!session_.Ended()) {
        Quit();  // a run left before its end: as a closed window
    }
    // Ended by the program itself, not by a close or a signal.
    const std::string closing = !quit_ && session_.Status() == 0 && closingWords_ ? closingWords_() : std::string();
    if (window_ && !closing.empty()) {
        title_ = "m13paint - " + closing;
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    if (gifs_) {
        gifs_->Finish();
    }
    std::string report;
    if (CurrentVideoMode() == TextVideoMode) {
        // Colours only for a terminal that wants them, never into a pipe.
        report = RenderTextPage(TextPage, ColorsWanted(STDOUT_FILENO));
    }
    CloseWindow();
    std::cout.flush();
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return session_.Status();
}

// The window was closed: the run ends at this retrace start.
void WindowFrontend::Quit() {
    quit_ = true;
    session_.End(0, "the window was closed; exit status 0");
}

void WindowFrontend::PumpEvents() {
    if (!sdlStarted_) {
        return;
    }
    if (pumpHook_) {
        pumpHook_(MachineRetraces());
    }
    // Asked before the events are read: the motion events of every move the
    // answer shows come before it, so none is counted twice.
    int heldX = 0, heldY = 0;
    const bool asked = pointerHeld_ && AskPointerInWindow(window_, heldX, heldY);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event);
    }
    if (asked) {
        FollowAbsoluteMotion(heldX, heldY);
    }
    // A change of SDL's relative mode drops the motion events waiting: made
    // once this pump has taken them all.
    HoldPointer(hostButtons_ != 0);
    if (redraw_) {
        Render();  // the view the cursor's place is told in
    }
    if (input_.Placing() && hostButtons_ == 0 && window_ != nullptr && !options_.mouseCapture) {
        // Motion events tell the cursor relative to where the window was
        // when they came, which is not where it is after a move (the window
        // manager placing it, a move by the person, a resize): the arrow
        // goes where the display says.
        AskCursor();
        TellCursor();
    }
    ApplyInput();
    if (tellAfterInput_ && !options_.mouseCapture) {
        // The cursor where the last release left it (the display is asked:
        // a warp lands where the window manager lets it), once the motion
        // before the release has gone with it.
        tellAfterInput_ = false;
        AskCursor();
        TellCursor();
    }
    if (redraw_) {
        Render();
    }
}

// The input of this retrace start, as the translator gives it; a replay
// taken over keeps the person's until its hand-over.
void WindowFrontend::ApplyInput() {
    if (session_.Scripted()) {
        return;
    }
    commands_.clear();
    input_.Retrace(session_.Retrace(), !MouseInputUnread(), commands_);
    for (const ScriptCommand& cmd : commands_) {
        session_.Input(cmd);
    }
}

// The cursor's place, in the frame's pixels as shown, to the translator.
void WindowFrontend::TellCursor() {
    if (view_.w <= 0 || view_.h <= 0 || options_.mouseCapture) {
        return;
    }
    input_.MouseMove(static_cast<double>(cursorX_ * pixelRatio_ - view_.x) * FrameWidth / view_.w,
                     static_cast<double>(cursorY_ * pixelRatio_ - view_.y) * FrameHeight / view_.h);
}

// Where the cursor is now. Motion events tell it relative to where the
// window was when they came, which is not where it is after a move (the
// window manager placing it, a move by the person, a resize), so the offset
// asks the display.
void WindowFrontend::AskCursor() {
    int x = 0, y = 0;
    if (!AskPointerInWindow(window_, x, y)) {
        return;  // elsewhere the events tell it
    }
    cursorX_ = x;
    cursorY_ = y;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    cursorInside_ = x >= 0 && y >= 0 && x < w && y < h;
    UpdateCursorShown();
}

// The frame pixel under the cursor, clamped to the frame; true when the
// cursor is over the picture.
bool WindowFrontend::FramePoint(int& fx, int& fy) const {
    if (view_.w <= 0 || view_.h <= 0) {
        fx = fy = 0;
        return false;
    }
    int x = FloorDiv(int64_t{cursorX_ * pixelRatio_ - view_.x} * FrameWidth, view_.w);
    int y = FloorDiv(int64_t{cursorY_ * pixelRatio_ - view_.y} * FrameHeight, view_.h);
    fx = std::clamp(x, 0, FrameWidth - 1);
    fy = std::clamp(y, 0, FrameHeight - 1);
    return cursorInside_ && fx == x && fy == y;
}

// Over the picture the program's arrow is the pointer; elsewhere the host's.
void WindowFrontend::UpdateCursorShown() {
    if (options_.mouseCapture) {
        return;
    }
    int fx = 0, fy = 0;
    bool hide = FramePoint(fx, fy);
    if (hide != cursorHidden_) {
        SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
        cursorHidden_ = hide;
    }
}

bool WindowFrontend::Undo() {
    if (!session_.Undo()) {
        return false;
    }
    AfterRestore();
    return true;
}

bool WindowFrontend::Redo() {
    if (!session_.Redo()) {
        return false;
    }
    AfterRestore();
    return true;
}

// The machine stands where it stood then, the arrow too: what was on its
// way to it is dropped, and the arrow goes back under the cursor at once.
void WindowFrontend::AfterRestore() {
    input_.TakeOver(MouseButtonsHeld());
    Rebase(session_.Retrace());
    redraw_ = true;
    Present();  // the frame shown at that moment, at once
}

void WindowFrontend::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: Quit(); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: SetFocus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: SetFocus(false); break;
                // SDL turns the last window's close into SDL_QUIT only when its
                // hint allows; the close itself ends the run either way.
                case SDL_WINDOWEVENT_CLOSE: Quit(); break;
                case SDL_WINDOWEVENT_ENTER:
                    // The arrow may be anywhere: put it where the cursor comes in
                    // (its place comes with the motion event that follows).
                    cursorInside_ = true;
                    if (hostButtons_ == 0) input_.ArrowMoved();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    cursorInside_ = false;
                    UpdateCursorShown();
                    break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The picture moved under a cursor that stayed: no motion event
                    // says so, so ask where the cursor is, and put the arrow there.
                    redraw_ = true;
                    if (hostButtons_ == 0) input_.ArrowMoved();
                    break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    KeepWindowOnDisplay(window_, renderer_, options_.aspect);
                    redraw_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
                default: break;
            }
            break;
        case SDL_DISPLAYEVENT:
            // A display came, went or turned: the window still fits the one it is on.
            if (window_) {
                KeepWindowOnDisplay(window_, renderer_, options_.aspect);
                redraw_ = true;
            }
            break;
        case SDL_MOUSEMOTION: HandleMotion(event.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: HandleButton(event.button); break;
        case SDL_KEYDOWN: HandleKeyDown(event.key); break;
        case SDL_KEYUP:
            if (const PcKey* key = KeyByUsage(static_cast<uint16_t>(event.key.keysym.scancode))) {
                input_.KeyUp(*key, PcModifiers(event.key.keysym.mod));
            }
            break;
        default: break;
    }
}

void WindowFrontend::HandleKeyDown(const SDL_KeyboardEvent& key) {
    // The machine's own typematic repeats keys, at the PC's pace.
    if (key.repeat) {
        return;
    }
    SDL_Scancode code = key.keysym.scancode;
    uint16_t mods = key.keysym.mod;
    switch (WhichHostKey(code, key.keysym.sym, mods, captured_)) {
        case HostKey::None: break;
        case HostKey::Fullscreen: ToggleFullscreen(); return;
        case HostKey::ReleaseMouse: SetCaptured(false); return;
        case HostKey::ScaleUp: StepScale(1); return;
        case HostKey::ScaleDown: StepScale(-1); return;
        case HostKey::GifClip: ToggleClip(); return;
        case HostKey::Screenshot: WriteScreenshot(); return;
        case HostKey::Undo: Undo(); return;
        case HostKey::Redo: Redo(); return;
    }
    std::optional<KeyCodes> stroke = MapHostKey(code, mods);
    if (session_.Scripted()) {
        if (!stroke) {
            return;
        }
        // The person's keystroke takes a replay over, and reaches the
        // program once the replay has handed over.
        session_.TakeOverScript(stroke->character);
    }
    if (const PcKey* pc = KeyByUsage(static_cast<uint16_t>(code))) {
        input_.KeyDown(*pc, PcModifiers(mods));
    }
}

void WindowFrontend::SetFocus(bool focused) {
    focused_ = focused;
    if (focused) {
        return;
    }
    if (captured_) {
        SetCaptured(false);
    }
    LetGoOfButtons();
}

// Releases that happen elsewhere never reach us: let go of everything that
// is held, or will be once the queue is applied.
void WindowFrontend::LetGoOfButtons() {
    input_.FocusLost();
    hostButtons_ = 0;
    swallowed_ = 0;
    SDL_CaptureMouse(SDL_FALSE);
}

// --mouse-capture: relative motion while captured, and the title says how
// to get the mouse back.
void WindowFrontend::SetCaptured(bool captured) {
    captured_ = captured;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    UpdateTitle();
    if (!captured) {
        LetGoOfButtons();
    }
}

void WindowFrontend::HandleMotion(const SDL_MouseMotionEvent& motion) {
    if (view_.w <= 0 || view_.h <= 0) {
        return;
    }
    if (options_.mouseCapture) {
        if (captured_ && focused_ && !(session_.Scripted() && !session_.ScriptTakenOver())) {
            // The frame's pixels as shown, times the speed asked for.
            const double speed = pixelRatio_ * options_.mouseSpeed / 100.0;
            input_.MouseMotion(motion.xrel * speed * FrameWidth / view_.w, motion.yrel * speed * FrameHeight / view_.h);
        }
        return;
    }
    if (pointerHeld_) {
        // Where the desktop's pointer would be, stopped at the screen's edge;
        // the motion goes on past it, for the program's sizes and values.
        relativeSeen_ = relativeSeen_ || motion.xrel != 0 || motion.yrel != 0;
        cursorX_ += motion.xrel;
        cursorY_ += motion.yrel;
        ClampToDisplay(cursorX_, cursorY_);
        input_.MouseMotion(static_cast<double>(motion.xrel * pixelRatio_) * FrameWidth / view_.w,
                           static_cast<double>(motion.yrel * pixelRatio_) * FrameHeight / view_.h);
    } else {
        cursorX_ = motion.x;
        cursorY_ = motion.y;
        TellCursor();
    }
    cursorKnown_ = true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    cursorInside_ = motion.x >= 0 && motion.y >= 0 && motion.x < w && motion.y < h;
    UpdateCursorShown();
}

// While a button is held (a stroke, the editor) the window takes relative
// motion, the desktop's pointer held still: at the screen's edge the
// pointer would stop, and the program's sizes and values with it. When the
// last button goes up the pointer is put where the motion took it (within
// the screen), and the arrow goes back under it.
void WindowFrontend::HoldPointer(bool hold) {
    if (hold == holding_ || options_.mouseCapture || !window_) {
        return;
    }
    holding_ = hold;
    if (hold) {
        pointerHeld_ = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
        if (pointerHeld_) {
            SDL_CaptureMouse(SDL_FALSE);
            heldAtKnown_ = AskPointerInWindow(window_, heldAtX_, heldAtY_);
            relativeSeen_ = false;
        }
        return;
    }
    if (!pointerHeld_) {
        return;  // relative motion was not to be had: the pointer moved itself
    }
    pointerHeld_ = false;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    SDL_WarpMouseGlobal(wx + cursorX_, wy + cursorY_);
    tellAfterInput_ = true;
}

// While held, a pointer that moved with no relative motion for it: the
// device gives only where it is, and the drag goes by that.
void WindowFrontend::FollowAbsoluteMotion(int x, int y) {
    if (heldAtKnown_ && !relativeSeen_ && (x != heldAtX_ || y != heldAtY_)) {
        cursorX_ = x;
        cursorY_ = y;
        TellCursor();
    }
    heldAtX_ = x;
    heldAtY_ = y;
    heldAtKnown_ = true;
    relativeSeen_ = false;
}

// A place in window points kept within the screen of the window's display.
void WindowFrontend::ClampToDisplay(int& x, int& y) const {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) {
        return;
    }
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    x = std::clamp(x, bounds.x - wx, bounds.x + bounds.w - 1 - wx);
    y = std::clamp(y, bounds.y - wy, bounds.y + bounds.h - 1 - wy);
}

void WindowFrontend::HandleButton(const SDL_MouseButtonEvent& event) {
    int button = event.button == SDL_BUTTON_LEFT     ? 0
                 : event.button == SDL_BUTTON_RIGHT  ? 1
                 : event.button == SDL_BUTTON_MIDDLE ? 2
                                                     : -1;
    if (button < 0) {
        return;
    }
    unsigned bit = 1u << button;
    bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (session_.Scripted()) {
        if (!down && !(hostButtons_ & bit) && !(swallowed_ & bit)) {
            return;  // let go of during the replay, pressed before it
        }
        // The person's press takes a replay over, and reaches the program
        // once the replay has handed over, under the cursor.
        session_.TakeOverScript();
    }
    if (options_.mouseCapture) {
        // The click that captures is the host's, its release too.
        if (down && !captured_) {
            SetCaptured(true);
            swallowed_ |= bit;
            return;
        }
        if (!down && (swallowed_ & bit)) {
            swallowed_ &= ~bit;
            return;
        }
    } else {
        if (!pointerHeld_) {
            cursorX_ = event.x;  // while held, where the motion took it
            cursorY_ = event.y;
            if (down) {
                TellCursor();
            }
        }
        cursorKnown_ = true;
        hostButtons_ = down ? hostButtons_ | bit : hostButtons_ & ~bit;
        // The window keeps the pointer while a button is held, so that a drag
        // may leave it and still come back as motion; and it takes relative
        // motion from the end of this pump on (see HoldPointer).
        SDL_CaptureMouse(hostButtons_ != 0 ? SDL_TRUE : SDL_FALSE);
        // The program may have moved its arrow while the button was held:
        // the translator hears where the cursor is once the release is in.
        tellAfterInput_ = tellAfterInput_ || hostButtons_ == 0;
    }
    input_.MouseButton(button, down);
}
