// SPDX-License-Identifier: MIT
// The window's screen side: opening it on a display, its size, scale and
// fullscreen, the frame on it, the screenshots and clips it saves, and its
// title.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "../dump.h"
#include "../exit_status.h"
#include "../messages.h"
#include "../shown.h"
#include "display_lost.h"
#include "window_frontend.h"
#include "window_icon.h"
#include "window_size.h"

namespace {

std::string CaptureTitle(bool captured) { return Say(captured ? Text::TitleMouseCaptured : Text::TitleClickToCapture); }

// How long a one-off stays in the title.
constexpr double NoticeMs = 4000;

// What the libraries under SDL write to standard error while it finds a
// display and opens the window on it (a missing runtime folder, a display
// they cannot reach, a GL driver they cannot load) is not for the person:
// our own message says what went wrong.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        } else {
            close(STDERR_FILENO);  // it was closed: so it stays
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

void NoLog(void*, int, SDL_LogPriority, const char*) {}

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

bool WindowFrontend::OpenWindow(std::string& error) {
    // Relative motion comes unscaled: the conversion to mickeys is ours.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Ctrl+C in the terminal stops the program as it stops any other, rather
    // than passing for a closed window and a clean exit 0.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A click that focuses the window is a click like any other.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL's own log lines are SDL's, not the person's.
    SDL_LogSetOutputFunction(NoLog, nullptr);
    std::optional<QuietStandardError> quiet(std::in_place);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    InstallDisplayLossHandler([this] {
        session_.End(ExitDisplayClosed, "the display closed; exit status " + std::to_string(ExitDisplayClosed));
        if (gifs_) {
            gifs_->Finish();
        }
    });
    // With no display SDL falls back on a driver that shows nothing, and the
    // run would go on unseen; those drivers serve only whoever asks for them.
    if (FallbackWithoutDisplay(SDL_GetCurrentVideoDriver(), SDL_getenv("SDL_VIDEODRIVER"))) {
        error = Say(Text::NoDisplayFound);
        return false;
    }

    // A first guess without the window's frame; FitToDisplay corrects it
    // once the window manager has told the frame's size.
    int height = options_.aspect ? AspectHeight : FrameHeight;
    int scale = options_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, FrameWidth, height};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = FitScale(usable.w, usable.h, options_.aspect);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI |
                   (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(options_.mouseCapture ? CaptureTitle(false).c_str() : "m13paint", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, FrameWidth * scale, height * scale, flags);
    if (window_) {
        title_ = SDL_GetWindowTitle(window_);
        rendererKind_ = ChooseRenderer(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_RENDER_DRIVER),
                                       SDL_getenv("LIBGL_ALWAYS_SOFTWARE"), DisplayRendersDirectly(window_));
        renderer_ = CreateWindowRenderer(window_, rendererKind_);
    }
    if (renderer_) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FrameWidth,
                                     FrameHeight);
    }
    if (!texture_) {
        error = SDL_GetError();
        return false;
    }
    quiet.reset();
    SetWindowIcon(window_);
    SDL_SetWindowMinimumSize(window_, FrameWidth, height);
    SDL_ShowWindow(window_);
    if (!options_.fullscreen) {
        FitToDisplay();
    }
    Render();  // black until the first retrace
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) SetFocus(true);
    return true;
}

void WindowFrontend::FitToDisplay() {
    options_.scale = FitWindowToDisplay(window_, renderer_, options_.scale, options_.aspect);
}

void WindowFrontend::StepScale(int step) {
    if (!window_) {
        return;
    }
    int scale = StepWindowScale(window_, renderer_, view_.scale, step, options_.aspect);
    if (Fullscreen()) {
        fullScale_ = scale;
    } else {
        options_.scale = scale;
    }
    redraw_ = true;
}

bool WindowFrontend::Fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowFrontend::CloseWindow() {
    DestroyScaledFrame(scaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (sdlStarted_) SDL_Quit();
    sdlStarted_ = false;
}

void WindowFrontend::ShowFrame() {
    session_.Look();
    Present();
}

// The session's frame of this retrace start on screen (run ahead, once the
// input is in), only the rows that changed converted again.
void WindowFrontend::Present() {
    session_.LookAhead();
    if (session_.DisplayChanged()) {
        frameChanged_ = true;
        dirtyTop_ = std::min(dirtyTop_, session_.DisplayTop());
        dirtyBottom_ = std::max(dirtyBottom_, session_.DisplayBottom());
    }
    if (!renderer_) {
        return;
    }
    bool graphics = CurrentVideoMode() == GraphicsVideoMode;
    if (!graphics) {
        if (showingGraphics_) {
            redraw_ = true;
        }
        showingGraphics_ = false;
    } else if (!showingGraphics_ || frameChanged_) {
        // Only the rows that changed since the texture was filled; all of
        // them when it shows something else.
        int top = showingGraphics_ ? dirtyTop_ : 0;
        int bottom = showingGraphics_ ? dirtyBottom_ : FrameHeight;
        const ShownFrame& frame = session_.Displayed();
        uint32_t lookup[256];
        BuildColorLookup(frame.palette, lookup);
        void* pixels = nullptr;
        int pitch = 0;
        SDL_Rect rows{0, top, FrameWidth, bottom - top};
        if (bottom > top && SDL_LockTexture(texture_, &rows, &pixels, &pitch) == 0) {
            ConvertFrame(frame.pixels + top * FrameWidth, lookup, static_cast<uint8_t*>(pixels), pitch, bottom - top);
            SDL_UnlockTexture(texture_);
        }
        ++uploads_;
        scaled_.stale = true;
        frameChanged_ = false;
        // Where the window keeps what was drawn (the software renderer), the
        // band of those rows is all that needs drawing again.
        bandTop_ = showingGraphics_ && !redraw_ ? top : -1;
        bandBottom_ = bottom;
        dirtyTop_ = FrameHeight;
        dirtyBottom_ = 0;
        showingGraphics_ = true;
        redraw_ = true;
    }
    if (redraw_) {
        Render();
    }
}

void WindowFrontend::Render() {
    redraw_ = false;
    int bandTop = bandTop_;
    bandTop_ = -1;
    if (!renderer_) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    pixelRatio_ = PixelRatio(window_, renderer_);
    // The largest whole scale that fits, whatever changed the window's size;
    // in fullscreen the one Ctrl+Plus and Ctrl+Minus chose, within that.
    int scale = FitScale(width, height, options_.aspect);
    if (Fullscreen() && fullScale_ > 0) {
        scale = std::min(scale, fullScale_);
    }
    View view = ComputeView(width, height, scale, options_.aspect);
    bool sameView = view.x == view_.x && view.y == view_.y && view.w == view_.w && view.h == view_.h;
    view_ = view;
    if (bandTop >= 0 && sameView && rendererKind_ == RendererKind::Software && !ChoosePrescale(view_).smooth) {
        int rowHeight = view_.h / FrameHeight;
        SDL_Rect source{0, bandTop, FrameWidth, bandBottom_ - bandTop};
        SDL_Rect target{view_.x, view_.y + bandTop * rowHeight, view_.w, (bandBottom_ - bandTop) * rowHeight};
        SDL_RenderCopy(renderer_, texture_, &source, &target);
    } else {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (showingGraphics_) {
            DrawScaledFrame(renderer_, texture_, view_, scaled_);
        }
    }
    SDL_RenderPresent(renderer_);
    ++renders_;
}

void WindowFrontend::ToggleFullscreen() {
    bool full = Fullscreen();
    if (!full && view_.scale > 0) {
        options_.scale = view_.scale;  // the window's, for its return
    }
    fullScale_ = 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full) {
        // Back to the window's scale where it fits the display (the window
        // leaves fullscreen at the size it had, which may be the screen's).
        options_.scale = FitWindowToDisplay(window_, renderer_, options_.scale, options_.aspect, false);
    }
    redraw_ = true;
}

void WindowFrontend::WriteScreenshot() {
    std::string name;
    std::string error;
    // The picture carries the session up to it, to be continued.
    const std::string recording = session_.RecordingSoFar();
    PngChoices choices = options_.png;
    choices.session = recording;
    if (WriteNumberedScreenshot(options_.saveDir, VideoSurface, DacPalette(), name, error, choices)) {
        std::fprintf(stderr, "%s\n", name.c_str());
        NotifySaved(name);
    } else {
        std::fprintf(stderr, "m13paint: %s\n", error.c_str());
        Notify(Say(Text::ScreenshotNotSaved));
    }
}

void WindowFrontend::ToggleClip() {
    if (!gifs_) {
        return;
    }
    const bool clipping = gifs_->Clipping();
    const bool failed = gifs_->Failed();
    gifs_->ToggleClip(session_.Shown().pixels, session_.Shown().palette);
    if (clipping && gifs_->Failed() && !failed) {
        Notify(Say(Text::ClipNotWritten));
    } else if (clipping) {
        NotifySaved(gifs_->LastClip());
    } else if (!gifs_->Clipping()) {
        Notify(Say(Text::ClipNotStarted));
    }
    UpdateTitle();
}

// A picture or clip saved at `path`: its name in the title, and its folder
// the first time, so that a person learns where they go.
void WindowFrontend::NotifySaved(const std::string& path) {
    const std::filesystem::path saved(path);
    const std::string name = saved.filename().string();
    if (folderShown_) {
        Notify(Say(Text::Saved, {name}));
        return;
    }
    folderShown_ = true;
    std::error_code failed;
    std::filesystem::path folder = std::filesystem::absolute(saved, failed).parent_path();
    Notify(Say(Text::SavedIn,
               {name, ShownWord((failed ? saved.parent_path() : folder).lexically_normal().string(), MaxShownPath)}));
}

// A one-off in the title, for a few seconds.
void WindowFrontend::Notify(const std::string& what) {
    notice_ = what;
    noticeUntilMs_ = NowMs() + NoticeMs;
    UpdateTitle();
}

// The title says what the window does: the captured mouse, a replay and how
// far it has played, a GIF being made, and the last one-off. Set only
// when it changes.
void WindowFrontend::UpdateTitle() {
    if (!window_) {
        return;
    }
    if (!notice_.empty() && NowMs() >= noticeUntilMs_) {
        notice_.clear();
    }
    std::string title = options_.mouseCapture ? CaptureTitle(captured_) : std::string("m13paint");
    std::string what;
    auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
    if (!notice_.empty()) {
        add(notice_);
    }
    if (session_.Scripted()) {
        add(Say(Text::TitleReplaying, {session_.ProgressShown()}));
    }
    if (gifs_ && gifs_->Recording()) {
        add(Say(Text::TitleRecording, {TimelapseFormatName(gifs_->RecordingFormat())}));
    }
    if (!what.empty()) {
        title += " - " + what;
    }
    if (title != title_) {
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }
}
