// SPDX-License-Identifier: MIT
// The whole program in a window while the host misbehaves: focus lost in the
// middle of a stroke or of the editor, a flood of keys, resizing, minimising
// and fullscreen toggles mid-stroke, and the window closed in every state.
// The program ends the process, so each run is a death-test child, driven
// from the program's own thread by a script of steps that the frontend calls
// at every event pump. A step that fails, or never becomes ready, ends the
// run with ScriptFailed and says why on stderr.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/lifecycle.h"
#include "app/program.h"
#include "app/stroke.h"
#include "app/tools.h"
#include "frontends/sdl/window_frontend.h"
#include "graphics/circle.h"
#include "graphics/line.h"
#include "graphics/surface.h"
#include "input/pointer.h"
#include "platform/machine.h"
#include "support/surface_compare.h"

namespace {

constexpr int ScriptDone = 42;
constexpr int ScriptFailed = 3;
// How long a step may wait for its moment: two seconds of real time.
constexpr uint64_t StepBudget = 140;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(ScriptFailed);
}

void Expect(bool holds, const std::string& what) {
    if (!holds) Fail("expected: " + what);
}

WindowFrontend* Frontend = nullptr;

void Push(SDL_Event event) {
    if (SDL_PushEvent(&event) != 1) Fail(std::string("SDL_PushEvent: ") + SDL_GetError());
}
Uint32 WindowId() { return SDL_GetWindowID(Frontend->Window()); }
void PushWindowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = WindowId();
    event.window.event = id;
    Push(event);
}
// The host's cursor, in window points: at scale 1 over the frame's centre,
// where the program's arrow starts.
int CursorX = 160, CursorY = 100;
void PushMotion(int dx, int dy) {
    CursorX += dx;
    CursorY += dy;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = WindowId();
    event.motion.x = CursorX;
    event.motion.y = CursorY;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    Push(event);
}
void PushButton(bool down, Uint8 button) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = WindowId();
    event.button.x = CursorX;
    event.button.y = CursorY;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(event);
}
void PushKey(bool down, SDL_Scancode key, uint16_t mods = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = WindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.mod = mods;
    Push(event);
}
void PushAltEnter() {
    PushKey(true, SDL_SCANCODE_LALT, KMOD_LALT);
    PushKey(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(false, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(false, SDL_SCANCODE_LALT, KMOD_NONE);
}

enum class Close { Quit, WindowClose };
void PushClose(Close how) {
    if (how == Close::WindowClose) {
        PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        return;
    }
    SDL_Event event{};
    event.type = SDL_QUIT;
    Push(event);
}
const char* CloseName(Close how) { return how == Close::Quit ? "Quit" : "WindowClose"; }

uint16_t KeysWaiting() {
    uint16_t head = BiosReadWord(BiosKeyboardHead), tail = BiosReadWord(BiosKeyboardTail);
    return static_cast<uint16_t>((tail + 32 - head) % 32 / 2);
}

// What the program is doing, as its own state tells.
bool Idle() {
    return CurrentVideoMode() == 0x13 && PointerShown && !LeftButtonDown && !RightButtonDown && MouseButtonsHeld() == 0;
}
bool InStroke() { return LeftButtonDown && !PointerShown; }
bool InEditor() { return RightButtonDown && !LeftButtonDown && !PointerShown; }
bool ShowingBanner() { return !PointerShown && !LeftButtonDown && !RightButtonDown; }
// After an undone stroke the program waits, pointer shown, for the right
// button to come up; in the main loop that button opens the editor at once.
bool WaitingForRightRelease() { return PointerShown && RightButtonDown && !LeftButtonDown; }

// The picture a stroke should leave: the one before it with `draw` applied.
std::vector<uint8_t> Expected(void (*draw)()) {
    std::vector<uint8_t> picture(SnapshotBuffer, SnapshotBuffer + SurfaceSize);
    uint8_t* target = DrawTarget;
    SetDrawTarget(picture.data());
    draw();
    SetDrawTarget(target);
    return picture;
}
// BackBuffer against `expected`, all but the pointer's 16 x 16 cell.
void ExpectPicture(std::vector<uint8_t> expected) {
    for (int y = PointerY; y < PointerY + 16 && y < 200; ++y) {
        for (int x = PointerX; x < PointerX + 16 && x < 320; ++x) expected[y * 320 + x] = BackBuffer[y * 320 + x];
    }
    testing::AssertionResult same = SamePicture(BackBuffer, expected);
    if (!same) Fail(std::string("the picture: ") + same.message());
    Expect(std::memcmp(VideoSurface, BackBuffer, SurfaceSize) == 0, "the picture is on the screen");
}

// The renderer holds the frame the machine shows, at the current view. The
// window shows a new frame from the next retrace on, so a step waits for it.
bool FrameOnScreen() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(Frontend->Renderer(), &width, &height);
    std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
    if (SDL_RenderReadPixels(Frontend->Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), width * 4) != 0) {
        Fail(std::string("SDL_RenderReadPixels: ") + SDL_GetError());
    }
    uint32_t lookup[256];
    BuildColorLookup(DacPalette(), lookup);
    const View& view = Frontend->CurrentView();
    for (int fy = 0; fy < 200; ++fy) {
        for (int fx = 0; fx < 320; ++fx) {
            int x = view.x + fx * view.w / 320, y = view.y + fy * view.h / 200;
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            if (shown[static_cast<size_t>(y) * width + x] != lookup[VideoSurface[fy * 320 + fx]]) return false;
        }
    }
    return true;
}

// A run of the program, one step after another. Each step becomes ready
// when its condition holds (checked at every pump), then acts; its
// condition may count retraces since the step before became ready.
class Script {
public:
    using Ready = std::function<bool()>;
    using Act = std::function<void()>;

    Script& When(std::string name, Ready ready, Act act = {}) {
        steps_.push_back({std::move(name), std::move(ready), std::move(act)});
        return *this;
    }
    // `retraces` after the step before; then `act` (which may check).
    Script& After(uint64_t retraces, std::string name, Act act) {
        return When(
            std::move(name), [this, retraces] { return retrace_ >= since_ + retraces; }, std::move(act));
    }
    // The next pump at all.
    Script& Next(std::string name, Act act) { return After(0, std::move(name), std::move(act)); }

    uint64_t Retrace() const { return retrace_; }
    uint64_t Pumps() const { return pumps_; }

    // The program in the window, as the window's own start runs it.
    [[noreturn]] void Run(const WindowOptions& options) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        static Session session(M13Program(), MachineConfig{});
        session.KeepUndo(true);
        Frontend = new WindowFrontend(options, session);
        Frontend->SetPumpHook([this](uint64_t retrace) { OnPump(retrace); });
        std::exit(Frontend->Run());
    }

private:
    struct Step {
        std::string name;
        Ready ready;
        Act act;
    };

    void OnPump(uint64_t retrace) {
        retrace_ = retrace;
        ++pumps_;
        if (next_ == steps_.size()) Fail("the run went on after the last step, at retrace " + std::to_string(retrace));
        Step& step = steps_[next_];
        if (retrace > since_ + StepBudget) Fail("never came: " + step.name);
        if (!step.ready()) return;
        since_ = retrace;
        ++next_;
        if (step.act) step.act();
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    uint64_t retrace_ = 0, since_ = 0, pumps_ = 0;
};

[[noreturn]] void Done() {
    std::fflush(stdout);
    std::_Exit(ScriptDone);
}

class WindowFaults : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The first frames are the program's start; the main loop runs after them.
bool Started(const Script& script) { return script.Retrace() >= 2 && Idle(); }

// Runs the program, scripted by `build`, in a child that must end with `code`
// and nothing on stderr.
void ExpectRun(const std::function<void(Script&)>& build, int code) {
    EXPECT_EXIT(
        {
            static Script script;
            build(script);
            script.Run(WindowOptions{1, false, false});
        },
        testing::ExitedWithCode(code), "^$");
}

void FocusLostMidStroke(Script& script) {
    script
        .When(
            "start", [&script] { return Started(script); },
            [] {
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                PushButton(true, SDL_BUTTON_LEFT);
            })
        .When("stroke", InStroke, [] { PushMotion(0, 20); })  // the disc tool: radius 20
        .When(
            "the radius at row 20", [] { return InStroke() && PointerY == 20; },
            [] { PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); })
        .When(
            "stroke ended", [] { return PointerShown; },
            [] {
                Expect(MouseButtonsHeld() == 0 && !LeftButtonDown, "no button held");
                Expect(PointerX == 160 && PointerY == 100, "the pointer back at the click");
            })
        // The arrow goes back under the cursor, which the drag took 20 rows down.
        .When(
            "the disc kept, the arrow under the cursor",
            [] {
                return Idle() && PointerX == 160 && PointerY == 120 &&
                       std::memcmp(VideoSurface, BackBuffer, SurfaceSize) == 0;
            },
            [] {
                ExpectPicture(Expected([] { DrawDisc(160, 100, 20, StrokeColor); }));
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            })
        .Next("focus back", [] { PushMotion(-100, 0); })
        .When(
            "pointer moved", [] { return PointerX == 60 && Idle(); }, [] { PushButton(true, SDL_BUTTON_LEFT); })
        .When("second stroke", InStroke, [] { PushMotion(0, 10); })
        .After(2, "release", [] { PushButton(false, SDL_BUTTON_LEFT); })
        .When(
            "second stroke ended", [] { return PointerShown; },
            [] {
                ExpectPicture(Expected([] { DrawDisc(60, 120, 10, StrokeColor); }));
                Done();
            });
}

TEST_F(WindowFaults, FocusLostMidStrokeEndsItAsAReleaseAndTheNextPressDraws) {
    ExpectRun(FocusLostMidStroke, ScriptDone);
}

void FocusLostInTheEditor(Script& script) {
    static std::vector<uint8_t> before;
    script
        .When(
            "start", [&script] { return Started(script); },
            [] {
                ToolSettings.CurrentTool = RandomLines;  // a tool with a limit to edit
                before.assign(VideoSurface, VideoSurface + SurfaceSize);
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                PushButton(true, SDL_BUTTON_RIGHT);
            })
        .When("editor", InEditor,
              [] {
                  PushMotion(0, 50);
                  PushKey(true, SDL_SCANCODE_A);  // held as the focus goes: its release never comes
              })
        .When(
            "the pointer at row 112", [] { return InEditor() && PointerY == 112; },
            [] {
                // 100 set the row at 62; 50 down reads 2 + 112 * 318 / 199.
                Expect(ToolSettings.MaxLineLength == 180, "the value following the row");
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            })
        .When(
            "editor closed", [] { return PointerShown; },
            [] {
                Expect(ToolSettings.MaxLineLength == 180, "the value at the focus loss kept");
                Expect(MouseButtonsHeld() == 0 && !RightButtonDown, "no button held");
                PushMotion(0, -50);  // the cursor back where it was: the arrow follows it there
            })
        .When(
            "the picture and pointer as before the editor",
            [] { return std::memcmp(VideoSurface, before.data(), SurfaceSize) == 0; },
            [] {
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                PushButton(true, SDL_BUTTON_RIGHT);
            })
        .When("editor again", InEditor)
        // The editor reads no keys: a key left repeating would pile up here
        // (its first repeat is due half a second after the press).
        .After(45, "release",
               [] {
                   Expect(KeysWaiting() == 0, "no key repeating after the focus went");
                   PushButton(false, SDL_BUTTON_RIGHT);
               })
        .When(
            "closed again", [] { return PointerShown; },
            [] {
                // Opened and closed without motion: 180 sets row 111, read back as 179.
                Expect(ToolSettings.MaxLineLength == 179, "a normal edit after focus returned");
                Done();
            });
}

TEST_F(WindowFaults, FocusLostInTheEditorKeepsTheValueAndLeavesNothingHeld) {
    ExpectRun(FocusLostInTheEditor, ScriptDone);
}

// The editor reads no keys, so the flood waits in the BIOS buffer until the
// main loop takes it, one key a frame.
void KeyFlood(Script& script) {
    script
        .When(
            "start", [&script] { return Started(script); },
            [] {
                ToolSettings.CurrentTool = RandomLines;
                PushButton(true, SDL_BUTTON_RIGHT);
            })
        .When("editor", InEditor,
              [] {
                  for (int i = 0; i < 10000; ++i) {
                      PushKey(true, SDL_SCANCODE_A);
                      PushKey(false, SDL_SCANCODE_A);
                  }
              })
        .Next("flood handled",
              [] {
                  Expect(KeysWaiting() == 15, "15 keys in the buffer, not " + std::to_string(KeysWaiting()));
                  Expect(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0,
                         "no host event left over");
              })
        .After(3, "still 15",
               [] {
                   Expect(InEditor() && KeysWaiting() == 15, "the editor open, the 15 keys waiting");
                   PushButton(false, SDL_BUTTON_RIGHT);
               })
        .When("keys read", [] { return PointerShown && KeysWaiting() == 0; })
        .After(5, "nothing more comes",
               [] {
                   Expect(KeysWaiting() == 0 && Idle(), "an empty buffer and an idle program");
                   PushKey(true, SDL_SCANCODE_SPACE);
                   PushKey(false, SDL_SCANCODE_SPACE);
               })
        .When("a key still works", ShowingBanner, Done);
}

TEST_F(WindowFaults, TenThousandKeysInOneFrameLeaveFifteenAndTheRunGoesOn) { ExpectRun(KeyFlood, ScriptDone); }

bool Fullscreen() { return SDL_GetWindowFlags(Frontend->Window()) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

void ResizeMinimiseFullscreen(Script& script) {
    static uint64_t mark = 0, pumps = 0;
    script
        .When(
            "start", [&script] { return Started(script); },
            [] {
                ToolSettings.CurrentTool = LineTool;
                PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
                PushButton(true, SDL_BUTTON_LEFT);
            })
        .When("stroke", InStroke,
              [] {
                  PushMotion(30, 0);
                  SDL_SetWindowSize(Frontend->Window(), 900, 700);
              })
        .When(
            "resized, the stroke going on at column 190, the frame centred in 900 x 700 at the scale that fits it",
            [] {
                const View& view = Frontend->CurrentView();
                return InStroke() && PointerX == 190 && view.scale == 2 && view.x == (900 - 640) / 2 && FrameOnScreen();
            },
            [&script] {
                PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
                PushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
                PushMotion(0, 20 * Frontend->CurrentView().scale);  // 20 frame pixels
                mark = script.Retrace();
                pumps = script.Pumps();
            })
        .When(
            "minimised a while, the stroke going on, the motion counted",
            [&script] { return script.Retrace() >= mark + 20 && InStroke() && PointerY == 120; },
            [&script] {
                // Paced by the retrace clock: a few pumps a frame, not a spin.
                uint64_t perRetrace = (script.Pumps() - pumps) / (script.Retrace() - mark);
                Expect(perRetrace <= 16, std::to_string(perRetrace) + " pumps a retrace");
                PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
                PushWindowEvent(SDL_WINDOWEVENT_SHOWN);
                PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
                mark = Frontend->Renders();
            })
        .After(3, "restored",
               [] {
                   // The same frame as before: only the restore paints it.
                   Expect(InStroke() && Frontend->Renders() > mark, "the window painted again");
                   Expect(FrameOnScreen(), "the frame on screen");
                   PushAltEnter();
               })
        .When(
            "fullscreen, the stroke going on", [] { return Fullscreen() && InStroke() && FrameOnScreen(); },
            [] {
                PushMotion(20 * Frontend->CurrentView().scale, 0);
                PushAltEnter();
            })
        .When(
            "windowed again, the stroke going on at column 210",
            [] { return !Fullscreen() && InStroke() && PointerX == 210 && FrameOnScreen(); },
            [] { PushButton(false, SDL_BUTTON_LEFT); })
        .When(
            "stroke ended", [] { return PointerShown; },
            [] {
                ExpectPicture(Expected([] { DrawLine(160, 100, 210, 120, StrokeColor); }));
                Done();
            });
}

TEST_F(WindowFaults, ResizeMinimiseAndFullscreenMidStrokeLoseNothing) {
    ExpectRun(ResizeMinimiseFullscreen, ScriptDone);
}

// Closing the window, by SDL_QUIT or by the window's own close event, in
// each state the program can be in: status 0, in the pump that sees it.
struct CloseCase {
    const char* name;
    void (*build)(Script& script, Close how);
};

const CloseCase CloseCases[] = {
    {"Idle",
     [](Script& script, Close how) {
         script.When(
             "start", [&script] { return Started(script); }, [how] { PushClose(how); });
     }},
    {"MidStroke",
     [](Script& script, Close how) {
         script
             .When(
                 "start", [&script] { return Started(script); }, [] { PushButton(true, SDL_BUTTON_LEFT); })
             .When("stroke", InStroke)
             .After(2, "close", [how] {
                 Expect(InStroke(), "mid-stroke");
                 PushClose(how);
             });
     }},
    {"InTheEditor",
     [](Script& script, Close how) {
         script
             .When(
                 "start", [&script] { return Started(script); }, [] { PushButton(true, SDL_BUTTON_RIGHT); })
             .When("editor", InEditor)
             .After(2, "close", [how] {
                 Expect(InEditor(), "in the editor");
                 PushClose(how);
             });
     }},
    {"DuringABanner",
     [](Script& script, Close how) {
         script
             .When(
                 "start", [&script] { return Started(script); },
                 [] {
                     PushKey(true, SDL_SCANCODE_SPACE);
                     PushKey(false, SDL_SCANCODE_SPACE);
                 })
             .When("banner", ShowingBanner)
             .After(2, "close", [how] {
                 Expect(ShowingBanner(), "a banner shown");
                 PushClose(how);
             });
     }},
    {"WaitingForAButtonRelease",
     [](Script& script, Close how) {
         script
             .When(
                 "start", [&script] { return Started(script); }, [] { PushButton(true, SDL_BUTTON_LEFT); })
             .When("stroke", InStroke, [] { PushButton(true, SDL_BUTTON_RIGHT); })
             .After(2, "undo", [] { PushButton(false, SDL_BUTTON_LEFT); })
             .When("waiting", WaitingForRightRelease)
             .After(3, "close", [how] {
                 Expect(WaitingForRightRelease(), "still waiting for the right button");
                 PushClose(how);
             });
     }},
};

void PrintTo(const CloseCase& state, std::ostream* out) { *out << state.name; }
void PrintTo(Close how, std::ostream* out) { *out << CloseName(how); }

class WindowClose : public testing::TestWithParam<std::tuple<CloseCase, Close>> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(WindowClose, EndsTheRunWithZeroAtOnce) {
    auto [state, how] = GetParam();
    ExpectRun([state, how](Script& script) { state.build(script, how); }, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryState, WindowClose,
                         testing::Combine(testing::ValuesIn(CloseCases),
                                          testing::Values(Close::Quit, Close::WindowClose)),
                         [](const testing::TestParamInfo<WindowClose::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + CloseName(std::get<1>(info.param));
                         });

// The program itself never reads a key without asking first; the BIOS read
// with an empty buffer is the frontend's key wait.
TEST_F(WindowFaults, ClosingInTheKeyWaitEndsTheRunWithZero) {
    for (Close how : {Close::Quit, Close::WindowClose}) {
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "dummy", 0);
                Program waiting;
                waiting.run = [] {
                    BiosSetVideoMode(0x13);
                    BiosReadKeystroke();
                    Fail("a keystroke came from nowhere");
                };
                static Session session(waiting, MachineConfig{});
                Frontend = new WindowFrontend(WindowOptions{1, false, false}, session);
                // The close comes while the program waits for a key; the
                // retraces are counted from when it is in the queue (a busy
                // machine may start the thread late).
                static bool started = false;
                static std::atomic<bool> pushed{false};
                static uint64_t seen = 0;
                Frontend->SetPumpHook([how](uint64_t retrace) {
                    if (!started) {
                        started = true;
                        std::thread([how] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(30));
                            PushClose(how);
                            pushed = true;
                        }).detach();
                    } else if (pushed && seen == 0) {
                        seen = retrace;
                    } else if (seen != 0 && retrace > seen + 10) {
                        Fail("the key wait went on");
                    }
                });
                std::exit(Frontend->Run());
            },
            testing::ExitedWithCode(0), "^$")
            << CloseName(how);
    }
}

}  // namespace
