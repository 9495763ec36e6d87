// SPDX-License-Identifier: MIT
// Undo and redo in a long session resume snapshots of the machine: the
// window host on SDL's dummy driver, unpaced, runs the real program through
// a drawing session played in, then steps back and forth. With snapshots
// and with runs again from power-on, every step must give the same frame,
// the same devices, the same program memory and the same recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/fresh_start.h"
#include "app/program.h"
#include "frontends/sdl/window_frontend.h"
#include "frontends/session/frame_check.h"
#include "frontends/session/recorder.h"
#include "frontends/session/script.h"
#include "graphics/surface.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "platform/devices.h"
#include "platform/run.h"
#include "support/script_line.h"
#include "support/sessions.h"

namespace {

// Continuous drawing, as the benchmark draws: a stroke of three seconds
// every three and a half, the pointer wandering on its round, another tool
// every fourth stroke and a clear every tenth.
Script DrawingSession(uint64_t retraces) {
    static const int round[8][2] = {{3, 2}, {4, -1}, {-1, 3}, {-4, 2}, {-2, -3}, {2, -4}, {3, 1}, {-4, -1}};
    Script script;
    for (uint64_t r = 1; r <= retraces; ++r) {
        script.commands.push_back(ScriptLine(CommandKind::Wait, 1));
        const uint64_t cycle = r % 240, stroke = r / 240;
        script.commands.push_back(ScriptLine(CommandKind::Move, round[r % 8][0], round[r % 8][1]));
        if (cycle == 10) {
            script.commands.push_back(ScriptLine(CommandKind::Press, 0));
        } else if (cycle == 220) {
            script.commands.push_back(ScriptLine(CommandKind::Release, 0));
        } else if (cycle == 230 && stroke % 4 == 3) {
            script.commands.push_back(ScriptLine(CommandKind::Key, 0x20, 0x39));
        } else if (cycle == 235 && stroke % 10 == 9) {
            script.commands.push_back(ScriptLine(CommandKind::Key, 0x0D, 0x1C));
        }
    }
    return script;
}

// Everything that tells one machine from another after a step, and the
// recording then.
struct Seen : MachineSeen {
    std::string recording;
};

enum class Step { Undo, Redo, Draw };

// One run: the session played in, then `steps`, each seen once the host
// has the machine again.
struct Outcome {
    std::vector<Seen> seen;
    uint64_t resumes = 0;
    size_t snapshots = 0;
};

Outcome RunSession(uint64_t retraces, const std::vector<Step>& steps, bool snapshots) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    MachineConfig config;
    config.clock = DosTime{10, 0, 0, 0};
    const MemorySink* recording = nullptr;
    std::unique_ptr<Session> undoable = UndoableSession(config, snapshots, recording);
    Session& session = *undoable;
    session.SetScript(std::make_unique<ScriptPlayer>(DrawingSession(retraces), "drawing"),
                      Session::ScriptEnd::HandOver);
    auto frontend = std::make_unique<WindowFrontend>(WindowOptions{1, false, false}, session);
    frontend->SetUnpaced(true);

    Outcome run;
    size_t next = 0;   // the step to take
    int drawing = -1;  // retraces into a Draw step
    frontend->SetPumpHook([&](uint64_t) {
        if (session.Scripted()) {
            return;
        }
        auto push = [](SDL_Event event) { SDL_PushEvent(&event); };
        if (drawing >= 0) {
            // A stroke of the person's own, then a rest for the host to judge it.
            SDL_Event event{};
            event.motion.windowID = event.button.windowID = SDL_GetWindowID(frontend->Window());
            if (drawing == 0) {
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                push(event);
                event = SDL_Event{};
                event.type = SDL_MOUSEBUTTONDOWN;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = SDL_PRESSED;
                push(event);
            } else if (drawing < 30) {
                event.type = SDL_MOUSEMOTION;
                event.motion.xrel = 2;
                event.motion.yrel = 3;
                push(event);
            } else if (drawing == 30) {
                event.type = SDL_MOUSEBUTTONUP;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = SDL_RELEASED;
                push(event);
            }
            if (++drawing < 40) {
                return;
            }
            drawing = -1;
        }
        Seen seen{SeeMachine(), recording->Text()};
        run.seen.push_back(std::move(seen));
        if (next == steps.size()) {
            run.snapshots = session.Snapshots();
            session.End(0, "over");
            return;
        }
        switch (steps[next++]) {
            case Step::Undo: EXPECT_TRUE(frontend->Undo()); break;
            case Step::Redo: EXPECT_TRUE(frontend->Redo()); break;
            case Step::Draw: drawing = 0; break;
        }
    });
    frontend->Run();
    run.resumes = session.SnapshotResumes();
    return run;
}

TEST(WindowSnapshots, UndoAndRedoFromSnapshotsGiveWhatARunFromPowerOnGives) {
    if (!SnapshotsAvailable()) {
        GTEST_SKIP() << "no snapshots in this build";
    }
    // Ten minutes of drawing: a snapshot each minute. Undo goes
    // back over strokes, redo forward, a stroke of the person's own cuts
    // the steps undone (and the snapshots past the cut), and the new
    // timeline is undone and redone in turn.
    const uint64_t retraces = 10 * 60 * RetracesPerSecond;
    using enum Step;
    const std::vector<Step> steps = {Undo, Undo, Undo, Redo, Undo, Redo, Redo, Redo, Undo,
                                     Undo, Draw, Undo, Undo, Redo, Redo, Draw, Undo, Redo};
    Outcome fast = RunSession(retraces, steps, true);
    Outcome slow = RunSession(retraces, steps, false);
    ASSERT_EQ(fast.seen.size(), steps.size() + 1);
    ASSERT_EQ(slow.seen.size(), fast.seen.size());
    EXPECT_EQ(slow.resumes, 0u);
    // Every undo and redo resumed a snapshot.
    EXPECT_EQ(fast.resumes, steps.size() - 2);
    EXPECT_GE(fast.snapshots, 3u);
    for (size_t i = 0; i < fast.seen.size(); ++i) {
        const Seen& a = fast.seen[i];
        const Seen& b = slow.seen[i];
        EXPECT_EQ(a.retrace, b.retrace) << "after step " << i;
        EXPECT_TRUE(a.frame == b.frame) << "after step " << i;
        EXPECT_TRUE(a.devices == b.devices) << "after step " << i;
        EXPECT_TRUE(a.program == b.program) << "after step " << i;
        EXPECT_TRUE(a.recording == b.recording) << "after step " << i;
        if (i > 0) {
            EXPECT_FALSE(a.frame == fast.seen[i - 1].frame) << "step " << i << " changed nothing";
        }
    }
}

}  // namespace
