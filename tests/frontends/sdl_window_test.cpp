// SPDX-License-Identifier: MIT
// The window frontend on SDL's dummy (or offscreen) video driver, driven
// with synthetic host events: what reaches the machine, and what the window
// shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "app/program.h"
#include "frontends/sdl/window_frontend.h"
#include "frontends/session/script.h"
#include "platform/devices.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/test_machine.h"

namespace {

void UseHeadlessVideo() {
    // A driver the caller chose (CI) is kept; otherwise no window pops up.
    // The dummy driver renders in software, with no GL library underneath.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
}

// A program that writes, in each retrace, the number of the retrace it
// waited for into the frame's first pixel: each frame differs from the last.
Program CountingRetraces() {
    Program counting;
    counting.run = [] {
        BiosSetVideoMode(0x13);
        for (;;) {
            while (VgaReadInputStatus() & VerticalRetraceBit) {
            }
            while (!(VgaReadInputStatus() & VerticalRetraceBit)) {
            }
            VideoSurface[0] = static_cast<uint8_t>(MachineRetraces());
        }
    };
    return counting;
}

class WindowTest : public testing::Test {
protected:
    void Start(const WindowOptions& options) {
        UseHeadlessVideo();
        constructed = std::chrono::steady_clock::now();
        session = std::make_unique<Session>(WaitingProgram(), MachineConfig{});
        session->PowerOn();
        frontend = std::make_unique<WindowFrontend>(options, *session);
        std::string error;
        ASSERT_TRUE(frontend->OpenWindow(error)) << error;
        BiosSetVideoMode(0x13);
        frontend->PumpEvents();  // what the driver says about the new window
    }

    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    void PushKey(Uint32 type, SDL_Scancode key, uint16_t mods, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(frontend->Window());
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = key;
        event.key.keysym.mod = mods;
        Push(event);
    }
    void PushWindowEvent(SDL_WindowEventID id) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(frontend->Window());
        event.window.event = id;
        Push(event);
    }
    void PushMotion(int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(frontend->Window());
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        Push(event);
    }
    void PushButton(Uint32 type, Uint8 button) {
        SDL_Event event{};
        event.button.x = 241;  // at scale 2, the frame pixel 120, 70
        event.button.y = 141;
        event.type = type;
        event.button.windowID = SDL_GetWindowID(frontend->Window());
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        Push(event);
    }

    // The keystrokes waiting in the BIOS buffer, read out (scan high, character low).
    std::vector<uint16_t> TakeKeystrokes() {
        std::vector<uint16_t> keys;
        while (BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail)) keys.push_back(BiosReadKeystroke());
        return keys;
    }

    // What the renderer holds now, as ARGB8888.
    std::vector<uint32_t> ReadBack(int& width, int& height) {
        SDL_GetRendererOutputSize(frontend->Renderer(), &width, &height);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        EXPECT_EQ(
            SDL_RenderReadPixels(frontend->Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4), 0)
            << SDL_GetError();
        return pixels;
    }

    void TearDown() override {
        frontend.reset();
        session.reset();
    }

    std::unique_ptr<Session> session;
    std::unique_ptr<WindowFrontend> frontend;
    std::chrono::steady_clock::time_point constructed;
};

TEST_F(WindowTest, ShowsEachNewFrameScaledAtTheRetraceAndSkipsTheSameFrame) {
    Start(WindowOptions{2, false, false});
    for (int i = 0; i < 64000; ++i) VideoSurface[i] = static_cast<uint8_t>((i % 320) / 20 + 16 * ((i / 320) / 13));
    uint64_t renders = frontend->Renders();

    ASSERT_TRUE(frontend->Step());
    EXPECT_EQ(frontend->Uploads(), 1u);
    EXPECT_EQ(frontend->Renders(), renders + 1);
    uint32_t lookup[256];
    BuildColorLookup(DacPalette(), lookup);
    int width = 0, height = 0;
    std::vector<uint32_t> shown = ReadBack(width, height);
    const View& view = frontend->CurrentView();
    ASSERT_EQ(view.w, 640);
    ASSERT_EQ(view.h, 400);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int fx = (x - view.x) / 2, fy = (y - view.y) / 2;
            bool inside = x >= view.x && y >= view.y && fx < 320 && fy < 200;
            uint32_t expected = inside ? lookup[VideoSurface[fy * 320 + fx]] : 0xFF000000u;
            ASSERT_EQ(shown[static_cast<size_t>(y) * width + x], expected) << x << "," << y;
        }
    }

    // The same frame again: nothing sent, nothing drawn.
    ASSERT_TRUE(frontend->Step());
    EXPECT_EQ(frontend->Uploads(), 1u);
    EXPECT_EQ(frontend->Renders(), renders + 1);

    // A change shows at the next retrace start.
    VideoSurface[63999] = 15;
    ASSERT_TRUE(frontend->Step());
    EXPECT_EQ(frontend->Uploads(), 2u);

    // An expose paints again what was shown, with no new upload.
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    frontend->PumpEvents();
    EXPECT_EQ(frontend->Renders(), renders + 3);
    EXPECT_EQ(frontend->Uploads(), 2u);

    // Back in text mode the window goes black.
    BiosSetVideoMode(0x03);
    ASSERT_TRUE(frontend->Step());
    shown = ReadBack(width, height);
    for (uint32_t p : shown) ASSERT_EQ(p, 0xFF000000u);
}

TEST_F(WindowTest, KeepsTheMachineClockPacedToRealTime) {
    Start(WindowOptions{1, false, false});
    uint64_t until = (MachineNow() / RetracePeriod + 7) * RetracePeriod;
    while (MachineNow() < until) ASSERT_TRUE(frontend->Step());
    // The machine's clock started after `constructed`: PassTime may not
    // return before that much real time has gone by.
    EXPECT_GE(std::chrono::steady_clock::now() - constructed, std::chrono::nanoseconds(until * 100 / 7));
    uint64_t now = MachineNow();
    EXPECT_GE(now, until);
    EXPECT_GE(MachineNow(), now);  // never goes back
}

// A host that fell behind (a stopped process, a suspended laptop) takes up
// the schedule from where it is instead of racing through what it missed.
TEST_F(WindowTest, AHostThatFellBehindResyncsInsteadOfRacing) {
    Start(WindowOptions{1, false, false});
    ASSERT_TRUE(frontend->Step());
    ASSERT_TRUE(frontend->Step());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // 42 retraces missed
    ASSERT_TRUE(frontend->Step());                                // the schedule taken up from here
    auto resumed = std::chrono::steady_clock::now();
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(frontend->Step());
    // Fourteen retraces at their own pace: 200 ms, not an instant.
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(180));
}

// The retrace pulse is far shorter than a sleep's overshoot; a program that
// reads the status bit must still find it set once for every retrace.
TEST(WindowRun, EveryRetraceWaitedForIsSeenOnTheStatusBit) {
    UseHeadlessVideo();
    static int set = 0;
    Program reader;
    reader.run = [] {
        BiosSetVideoMode(0x13);
        for (int read = 0; read < 40; ++read) {
            if (VgaReadInputStatus() & VerticalRetraceBit) ++set;
        }
        DosExit(0);
    };
    Session session(reader, MachineConfig{});
    WindowFrontend frontend(WindowOptions{1, false, false}, session);
    EXPECT_EQ(frontend.Run(), 0);
    EXPECT_GE(set, 19);
}

TEST_F(WindowTest, KeysBecomeKeystrokesOnceEachAndHostKeysStayOutside) {
    Start(WindowOptions{1, false, false});
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("m13paint-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LSHIFT, true);  // the host's own repeat
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, KMOD_LSHIFT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F1, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    testing::internal::CaptureStderr();
    frontend->PumpEvents();
    std::string messages = testing::internal::GetCapturedStderr();

    EXPECT_EQ(TakeKeystrokes(), (std::vector<uint16_t>{0x1E41, 0x3B00, 0x011B}));
    EXPECT_EQ(messages, "m13paint-001.png\nm13paint-002.png\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "m13paint-001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "m13paint-002.png"));
    EXPECT_TRUE(SDL_GetWindowFlags(frontend->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);

    // A key comes in at the next retrace start.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, KMOD_NONE);
    ASSERT_TRUE(frontend->Step());
    EXPECT_EQ(TakeKeystrokes(), (std::vector<uint16_t>{0x3920}));

    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// --mouse-capture: relative motion once the first click has captured the
// mouse; that click is the host's.
TEST_F(WindowTest, CapturedMotionAtScaleTwoIsHalvedAndCtrlAltOrFocusLossLetsGo) {
    Start(WindowOptions{2, false, false, true});
    int16_t dx = 0, dy = 0;
    MouseReadMotion(dx, dy);
    EXPECT_STREQ(SDL_GetWindowTitle(frontend->Window()), "m13paint (click to capture the mouse)");

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushMotion(40, 40);  // not captured yet: not ours
    frontend->PumpEvents();
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    frontend->PumpEvents();
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    frontend->PumpEvents();
    EXPECT_TRUE(frontend->MouseCaptured());
    EXPECT_EQ(MouseButtonsHeld(), 0) << "the capturing click never reaches the program";
    EXPECT_STREQ(SDL_GetWindowTitle(frontend->Window()), "m13paint (Ctrl+Alt releases the mouse)");

    PushMotion(5, -3);
    PushMotion(1, -1);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1);
    frontend->PumpEvents();
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 3);  // 6 host pixels at scale 2
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(MouseButtonsHeld(), 0b101);

    // Ctrl+Alt gives the mouse back, and what was held goes up.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LCTRL | KMOD_LALT);
    frontend->PumpEvents();
    frontend->PumpEvents();
    EXPECT_FALSE(frontend->MouseCaptured());
    EXPECT_EQ(MouseButtonsHeld(), 0);
    EXPECT_TRUE(TakeKeystrokes().empty());

    // Captured again, then the focus goes: released too.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    frontend->PumpEvents();
    EXPECT_EQ(MouseButtonsHeld(), 0b010);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushMotion(10, 10);
    frontend->PumpEvents();
    EXPECT_FALSE(frontend->MouseCaptured());
    EXPECT_EQ(MouseButtonsHeld(), 0);
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(WindowTest, CapturedMotionFollowsTheAspectAndTheSpeed) {
    Start(WindowOptions{1, true, false, true, 250});
    EXPECT_EQ(frontend->CurrentView().h, 240);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    frontend->PumpEvents();
    PushMotion(4, 6);
    frontend->PumpEvents();
    int16_t dx = 0, dy = 0;
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 10);  // 4 x 2.5
    EXPECT_EQ(dy, 12);  // 6 x 2.5 x 200 / 240
}

// The seamless pointer: the arrow put under the cursor in two moves, a pin at
// 0,0 and, once the program has read it, the cursor's place; then it follows
// the cursor, a drag goes as mickeys, and after a release it is put back.
TEST_F(WindowTest, TheArrowIsPutUnderTheCursorAndFollowsIt) {
    Start(WindowOptions{2, false, false});
    int16_t dx = 0, dy = 0;
    auto read = [&] {
        MouseGetButtons();  // the program's poll
        MouseReadMotion(dx, dy);
        return std::pair<int, int>(dx, dy);
    };
    auto motion = [&](int x, int y, int xrel, int yrel) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(frontend->Window());
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = xrel;
        event.motion.yrel = yrel;
        Push(event);
    };
    read();
    motion(101, 61, 0, 0);
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(-PinMickeys, -PinMickeys)) << "the pin";
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the host's cursor hidden over the picture";
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(50, 30)) << "the offset: the cursor's frame pixel";
    frontend->PumpEvents();
    motion(121, 81, 20, 20);
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(10, 10));

    // A drag: mickeys, wherever the cursor goes (here out of the window).
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    motion(121, 481, 0, 400);
    frontend->PumpEvents();
    EXPECT_EQ(MouseButtonsHeld(), 1);
    EXPECT_EQ(read(), std::make_pair(0, 200));
    motion(141, 141, 20, -340);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    frontend->PumpEvents();
    EXPECT_EQ(MouseButtonsHeld(), 0);
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(10, -170)) << "no pin before the program has seen the release";
    // A press meanwhile waits for the arrow, so that the stroke starts under the cursor.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(-PinMickeys, -PinMickeys));
    EXPECT_EQ(MouseButtonsHeld(), 0);
    frontend->PumpEvents();
    EXPECT_EQ(read(), std::make_pair(120, 70)) << "where the release was";
    EXPECT_EQ(MouseButtonsHeld(), 1);

    // Leaving the window shows the host's cursor again.
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    frontend->PumpEvents();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Ctrl+Plus and Ctrl+Minus step the scale within what fits the display.
TEST_F(WindowTest, CtrlPlusAndCtrlMinusStepTheScale) {
    Start(WindowOptions{1, false, false});
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
    int largest = std::min(usable.w / 320, usable.h / 200);
    ASSERT_GE(largest, 2);
    for (int i = 0; i < largest + 1; ++i) {
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_EQUALS, KMOD_LCTRL);
        PushKey(SDL_KEYUP, SDL_SCANCODE_EQUALS, KMOD_LCTRL);
        frontend->PumpEvents();
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(frontend->Window(), &w, &h);
    EXPECT_EQ(frontend->CurrentView().scale, largest);
    EXPECT_EQ(w, 320 * largest);
    EXPECT_EQ(h, 200 * largest);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_MINUS, KMOD_LCTRL);
    frontend->PumpEvents();
    EXPECT_EQ(frontend->CurrentView().scale, largest - 1);
    EXPECT_TRUE(TakeKeystrokes().empty()) << "the host's keys";
}

// With run-ahead the window shows the frame the machine will show that many
// retraces on: here a program that writes, in each retrace, the number of
// the retrace it waited for into the frame's first pixel.
TEST(WindowRunAhead, TheWindowShowsTheFrameThatManyRetracesAhead) {
    UseHeadlessVideo();
    const Program counting = CountingRetraces();
    for (int ahead : {0, 3}) {
        SCOPED_TRACE(testing::Message() << "run-ahead " << ahead);
        Session session(counting, MachineConfig{});
        session.SetRunAhead(ahead);
        session.PowerOn();
        WindowFrontend frontend(WindowOptions{1, false, false}, session);
        frontend.SetUnpaced(true);
        std::string error;
        ASSERT_TRUE(frontend.OpenWindow(error)) << error;
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(frontend.Step());
        const uint64_t retrace = MachineRetraces();
        uint32_t lookup[256];
        BuildColorLookup(DacPalette(), lookup);
        const View& view = frontend.CurrentView();
        uint32_t shown = 0;
        SDL_Rect pixel{view.x, view.y, 1, 1};
        ASSERT_EQ(SDL_RenderReadPixels(frontend.Renderer(), &pixel, SDL_PIXELFORMAT_ARGB8888, &shown, 4), 0);
        // The machine's own frame holds the retrace before this one; the one
        // shown, that many retraces later.
        EXPECT_EQ(VideoSurface[0], static_cast<uint8_t>(retrace - 1));
        EXPECT_EQ(shown, lookup[static_cast<uint8_t>(retrace - 1 + static_cast<uint64_t>(ahead))]);
    }
}

TEST(WindowReplay, ButtonsARecordingLeftHeldAreLetGoWhenThePersonTakesOver) {
    UseHeadlessVideo();
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript("wait 2\npress left\nwait 2\n", "cut.m13s", script, error)) << error;
    Session session(WaitingProgram(), MachineConfig{});
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "cut.m13s"), Session::ScriptEnd::HandOver);
    session.PowerOn();
    WindowFrontend frontend(WindowOptions{1, false, false}, session);
    ASSERT_TRUE(frontend.OpenWindow(error)) << error;
    while (MachineRetraces() < 3) ASSERT_TRUE(frontend.Step());
    EXPECT_TRUE(session.Scripted());
    EXPECT_EQ(MouseButtonsHeld(), 1);
    ASSERT_TRUE(frontend.Step());
    EXPECT_FALSE(session.Scripted());
    EXPECT_EQ(MouseButtonsHeld(), 0);
}

// At --speed 64 a program that changes its frame at every retrace would
// give 4,480 frames a second: the window shows one a retrace of the real
// clock at most, and the machine keeps its pace all the same.
TEST(WindowReplay, AFastReplayShowsAtMostOneFrameARetraceOfTheRealClock) {
    UseHeadlessVideo();
    const Program counting = CountingRetraces();
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript("wait 1000000\n", "long.m13s", script, error)) << error;
    Session session(counting, MachineConfig{});
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), "long.m13s"), Session::ScriptEnd::HandOver, 64);
    session.PowerOn();
    // The host's clock starts with it: retrace 640 is due a seventh of a
    // second after that, however long the window takes to open meanwhile.
    const auto start = std::chrono::steady_clock::now();
    WindowFrontend frontend(WindowOptions{1, false, false}, session);
    ASSERT_TRUE(frontend.OpenWindow(error)) << error;
    frontend.PumpEvents();  // what the driver says of the new window, painted
    const uint64_t renders = frontend.Renders();
    while (MachineRetraces() < 640) ASSERT_TRUE(frontend.Step());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 130.0) << "640 retraces at speed 64 take a seventh of a second";
    // One at the start, then one a real retrace at most.
    EXPECT_LE(frontend.Renders() - renders, static_cast<uint64_t>(ms * 70 / 1000) + 2);
    EXPECT_GE(frontend.Renders() - renders, 2u);
}

TEST(WindowDriver, AnInvisibleDriverServesOnlyWhoAsksForIt) {
    EXPECT_TRUE(FallbackWithoutDisplay("offscreen", nullptr));
    EXPECT_TRUE(FallbackWithoutDisplay("dummy", ""));
    EXPECT_TRUE(FallbackWithoutDisplay("dummy", "x11,wayland"));
    EXPECT_TRUE(FallbackWithoutDisplay("offscreen", "offscreenx"));
    EXPECT_FALSE(FallbackWithoutDisplay("offscreen", "offscreen"));
    EXPECT_FALSE(FallbackWithoutDisplay("dummy", "x11,dummy"));
    EXPECT_FALSE(FallbackWithoutDisplay("x11", nullptr));
    EXPECT_FALSE(FallbackWithoutDisplay("wayland", ""));
    EXPECT_FALSE(FallbackWithoutDisplay(nullptr, nullptr));
}

TEST(WindowExit, ClosingTheWindowEndsTheRunWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UseHeadlessVideo();
            Session session(M13Program(), MachineConfig{});
            WindowFrontend frontend(WindowOptions{1, false, false}, session);
            frontend.SetPumpHook([](uint64_t) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);  // events are the host's at retrace starts
            });
            std::exit(frontend.Run());
        },
        testing::ExitedWithCode(0), "");
}

TEST(WindowExit, NoDisplayIsReportedOnlyWhenTheWindowIsNeeded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            Session session(M13Program(), MachineConfig{});
            WindowFrontend frontend(WindowOptions{}, session);
            std::exit(frontend.Run() + 100);
        },
        testing::ExitedWithCode(2), "m13paint: cannot open a window: .+; try --headless");

    // A run that ends in text mode needs no window: its page goes to the
    // terminal, in colour only on a terminal without NO_COLOR.
    std::string path = testing::TempDir() + "m13paint-exit-report.txt";
    struct Case {
        bool terminal;
        const char* noColor;
        const char* expected;
    };
    for (const Case& c : {Case{false, "", "M\n"}, Case{true, "", "\x1b[93;41mM\x1b[0m\n"}, Case{true, "1", "M\n"}}) {
        SCOPED_TRACE(testing::Message() << "terminal " << c.terminal << ", NO_COLOR '" << c.noColor << "'");
        int master = -1;
        // Forked, not run again: the child writes into this very terminal.
        GTEST_FLAG_SET(death_test_style, c.terminal ? "fast" : "threadsafe");
        if (c.terminal) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(master, 0);
            ASSERT_EQ(grantpt(master), 0);
            ASSERT_EQ(unlockpt(master), 0);
        }
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
                setenv("NO_COLOR", c.noColor, 1);
                if (c.terminal) {
                    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
                    struct termios raw {};
                    tcgetattr(slave, &raw);
                    cfmakeraw(&raw);  // the bytes as written, no line end added
                    tcsetattr(slave, TCSANOW, &raw);
                    if (slave < 0 || dup2(slave, STDOUT_FILENO) < 0) std::exit(99);
                } else if (!std::freopen(path.c_str(), "w", stdout)) {
                    std::exit(99);
                }
                Program report;
                report.run = [] {
                    TextPage[0] = 'M';
                    TextPage[1] = 0x4E;
                    DosExit(8);
                };
                Session session(report, MachineConfig{});
                WindowFrontend frontend(WindowOptions{}, session);
                std::exit(frontend.Run());
            },
            testing::ExitedWithCode(8), "");
        std::string text;
        if (c.terminal) {
            char buffer[256];
            pollfd ready{master, POLLIN, 0};
            ssize_t n = poll(&ready, 1, 2000) == 1 ? read(master, buffer, sizeof buffer) : -1;
            if (n > 0) text.assign(buffer, static_cast<size_t>(n));
            close(master);
        } else {
            text = ReadFile(path);
        }
        EXPECT_EQ(text, c.expected);
    }
    std::remove(path.c_str());
}

}  // namespace
