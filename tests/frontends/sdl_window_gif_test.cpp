// SPDX-License-Identifier: MIT
// Ctrl+F12 in the window: a GIF (or the clip format's WebP or video) of what
// the window shows between two presses, named as F12 names its PNGs,
// finished too when the window closes; neither key reaches the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/program.h"
#include "frontends/gif/timelapse_recorder.h"
#include "frontends/sdl/window_frontend.h"
#include "frontends/session/script.h"
#include "gif_viewer.h"
#include "platform/devices.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/process.h"
#include "support/test_machine.h"
#include "timelapse_viewer.h"

namespace fs = std::filesystem;

namespace {

void PushKey(SDL_Window* window, SDL_Scancode key, uint16_t mods) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mods;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Picture n on the machine's screen: a band of colour n.
void Draw(int n) {
    std::memset(VideoSurface, 0, 320 * 200);
    std::memset(VideoSurface + 320 * 20 * n, 40 + n, 320 * 10);
}

// The retraces up to and including `retrace` begin, each shown.
void RunTo(WindowFrontend& frontend, uint64_t retrace) {
    while (MachineRetraces() < retrace && frontend.Step()) {
    }
}

class WindowGif : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // A death test's child runs in the parent's folder.
        std::string own = (fs::temp_directory_path() / ("m13paint-window-gif-" + std::to_string(::getpid()))).string();
        setenv("M13_WINDOW_GIF_DIR", own.c_str(), 0);
        dir = std::getenv("M13_WINDOW_GIF_DIR");
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path dir, old;
};

TEST_F(WindowGif, CtrlF12StartsAndStopsAClipOfWhatIsShown) {
    TimelapseRecorder gifs(TimelapseLook{TimelapseFormat::Gif, 2, 1}, TimelapseFormat::Gif);
    Session session(WaitingProgram(), MachineConfig{});
    session.PowerOn();
    WindowFrontend frontend(WindowOptions{1, false, false}, session);
    frontend.SetGifs(&gifs);
    std::string error;
    ASSERT_TRUE(frontend.OpenWindow(error)) << error;
    BiosSetVideoMode(0x13);

    Draw(1);
    RunTo(frontend, 2);
    PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_LCTRL);
    testing::internal::CaptureStderr();
    RunTo(frontend, 3);  // the clip starts with the frame shown at retrace 3
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "m13paint-001.gif: recording; Ctrl+F12 again stops it\n");
    EXPECT_TRUE(gifs.Clipping());
    Draw(2);
    RunTo(frontend, 8);
    Draw(3);
    RunTo(frontend, 14);
    PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_NONE);  // F12 alone: still the PNG
    PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_RCTRL);
    testing::internal::CaptureStderr();
    RunTo(frontend, 17);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "m13paint-001.png\nm13paint-001.gif\n");
    EXPECT_FALSE(gifs.Clipping());
    EXPECT_EQ(BiosReadWord(BiosKeyboardHead), BiosReadWord(BiosKeyboardTail)) << "a key reached the program";

    // Retrace 3 to 15 (where the second Ctrl+F12 was handled): picture 1
    // (shown at retrace 3 alone, less than a GIF frame's time, so the one
    // after takes its place), 2 (from retrace 4) and 3 (from 9).
    ViewedGif gif = ViewGif("m13paint-001.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 640);
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.TotalDelay(), (12 * 100 * 2 + 70) / 140);    // 12 retraces: 17/100 s
    EXPECT_EQ(gif.frames[0].delay, (6 * 100 * 2 + 70) / 140);  // to retrace 9
    for (int k = 0; k < 2; ++k) {
        Draw(k + 2);
        EXPECT_EQ(FirstDifference(gif.frames[k].picture, FrameRgb(VideoSurface, DacPalette(), 2), 640), "")
            << "frame " << k;
    }
}

// The same clip in the other formats: by the same rule the same pictures at
// the same times, a video's at 4x by default.
TEST_F(WindowGif, AClipTakesTheClipFormat) {
    for (TimelapseFormat format : {TimelapseFormat::WebP, TimelapseFormat::Mp4}) {
        const bool webp = format == TimelapseFormat::WebP;
        const std::string name = webp ? "m13paint-001.webp" : "m13paint-001.mp4";
        TimelapseRecorder clips(TimelapseLook{}, format);
        Session session(WaitingProgram(), MachineConfig{});
        session.PowerOn();
        WindowFrontend frontend(WindowOptions{1, false, false}, session);
        frontend.SetGifs(&clips);
        std::string error;
        ASSERT_TRUE(frontend.OpenWindow(error)) << error;
        BiosSetVideoMode(0x13);
        Draw(1);
        RunTo(frontend, 2);
        PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_LCTRL);
        RunTo(frontend, 3);
        Draw(2);
        RunTo(frontend, 8);
        Draw(3);
        RunTo(frontend, 14);
        PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_RCTRL);
        testing::internal::CaptureStderr();
        RunTo(frontend, 17);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), name + "\n");
        EXPECT_EQ(clips.LastClip(), name);

        ViewedGif clip = webp ? ViewWebP(name) : ViewVideo(name);
        ASSERT_TRUE(clip.ok) << name << ": " << clip.error;
        const int scale = webp ? 1 : 4;
        EXPECT_EQ(clip.width, 320 * scale);
        ASSERT_EQ(clip.frames.size(), 2u) << name;
        EXPECT_EQ(clip.TotalDelay(), (12 * 100 * 2 + 70) / 140);
        EXPECT_EQ(clip.frames[0].delay, (6 * 100 * 2 + 70) / 140);
        for (int k = 0; k < 2; ++k) {
            Draw(k + 2);
            const Rgb shown = FrameRgb(VideoSurface, DacPalette(), scale);
            if (webp) {
                EXPECT_EQ(FirstDifference(clip.frames[k].picture, shown, 320), "") << "frame " << k;
            } else {
                EXPECT_GE(Psnr(clip.frames[k].picture, shown), 45.0) << "frame " << k;
            }
        }
    }
}

TEST_F(WindowGif, ClosingTheWindowFinishesTheClip) {
    std::ofstream("m13paint-001.gif") << "taken";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TimelapseRecorder gifs(TimelapseLook{TimelapseFormat::Gif, 1, 1}, TimelapseFormat::Gif);
            Session session(WaitingProgram(), MachineConfig{});
            session.PowerOn();
            WindowFrontend frontend(WindowOptions{1, false, false}, session);
            frontend.SetGifs(&gifs);
            std::string error;
            if (!frontend.OpenWindow(error)) {
                std::exit(3);
            }
            BiosSetVideoMode(0x13);
            Draw(1);
            RunTo(frontend, 2);
            PushKey(frontend.Window(), SDL_SCANCODE_F12, KMOD_LCTRL);
            RunTo(frontend, 5);
            Draw(4);
            RunTo(frontend, 10);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            RunTo(frontend, 11);
            if (frontend.Step()) {
                std::exit(1);  // still running
            }
            std::exit(frontend.Finish());
        },
        testing::ExitedWithCode(0), "^m13paint-002.gif: recording; Ctrl\\+F12 again stops it\nm13paint-002.gif\n$");
    ViewedGif gif = ViewGif("m13paint-002.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.TotalDelay(), (8 * 200 + 70) / 140);  // retraces 3 to 11
}

// The window's --gif of a replay at speed 8 is the very file that the
// headless run of the same recording writes: the same frames at the same
// machine times.
TEST_F(WindowGif, AReplayInTheWindowGivesTheHeadlessGif) {
    if (!fs::exists(M13_BINARY)) {
        GTEST_SKIP() << "m13paint is not built";
    }
    std::string text = "clock 09:15:00.00\nwait 3\nmove -40 -30\nwait 4\npress left\n";
    for (int i = 0; i < 60; ++i) {
        text += "move 1 1\nwait 1\n";
    }
    text += "release left\nwait 5\nkey space\nwait 20\nkey enter\nwait 30\nkey esc\nwait 5\n";
    std::ofstream("s.m13s") << text;

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Script script;
            std::string error;
            if (!ParseScript(text, "s.m13s", script, error)) {
                std::exit(3);
            }
            MachineConfig config;
            ApplyMachineLines(script, config);
            static TimelapseRecorder gifs(TimelapseLook{TimelapseFormat::Gif, 1, 8}, TimelapseFormat::Gif);
            if (!gifs.Start("window.gif", TimelapseFormat::Gif, error)) {
                std::exit(4);
            }
            static Session session(M13Program(), config);
            session.KeepUndo(true);
            session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "s.m13s"), Session::ScriptEnd::HandOver,
                              8);
            auto* frontend = new WindowFrontend(WindowOptions{1, false, false}, session);
            frontend->SetGifs(&gifs);
            std::exit(frontend->Run());
        },
        testing::ExitedWithCode(0), "");
    const ProcessResult headless =
        RunProcess(M13_BINARY, {.args = {"--headless", "--script", "s.m13s", "--gif", "headless.gif", "--speed", "8"}});
    ASSERT_EQ(headless.status, 0) << headless.err;
    std::string window = ReadFile("window.gif");
    EXPECT_GT(window.size(), 1000u);
    EXPECT_TRUE(window == ReadFile("headless.gif"));
    ViewedGif gif = ViewGif("window.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GE(gif.frames.size(), 5u);  // 130 retraces at speed 8: 23/100 s
}

}  // namespace
