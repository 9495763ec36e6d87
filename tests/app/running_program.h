// SPDX-License-Identifier: MIT
// A fixture with the program started on the test machine: the modules
// initialised and StartUp done, so that the application's frame loops can be
// driven directly with scheduled input.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/lifecycle.h"
#include "app/random.h"
#include "app/stroke.h"
#include "app/tools.h"
#include "input/pointer.h"
#include "platform/machine.h"
#include "support/surface_compare.h"
#include "support/test_machine.h"

class RunningProgram : public testing::Test {
protected:
    void SetUp() override {
        // The program's own variables start at zero in a fresh process.
        LastKey = 0;
        BackgroundColor = 0;
        InitModules();
        StartUp();
    }

    // Runs `action` when the k-th retrace from now begins.
    void After(uint64_t k, std::function<void()> action) {
        machine.AtRetrace(machine.RetracesBegun() + k, std::move(action));
    }

    // Moves the shown pointer the way the mouse does, through a poll.
    void MovePointerBy(int dx, int dy) {
        MouseAddMotion(dx, dy);
        PollMouse();
    }
    void MovePointerTo(int x, int y) { MovePointerBy(x - PointerX, y - PointerY); }

    // The back buffer as it is with the shown pointer taken out.
    Picture PictureWithoutPointer() {
        HidePointer();
        Picture picture(BackBuffer, BackBuffer + 64000);
        ShowPointer();
        return picture;
    }

    // A stroke with the left button held for `frames` frames, `motion` run
    // before the poll of frames 2, 3, ...; the right button is held at the
    // release when `cancel`.
    void Stroke(uint64_t frames, std::function<void(uint64_t frame)> motion = nullptr, bool cancel = false) {
        MouseSetButton(0, true);
        PollMouse();
        for (uint64_t frame = 2; frame <= frames; ++frame) {
            After(frame - 1, [=] {
                if (motion) {
                    motion(frame);
                }
            });
        }
        auto release = [=] {
            MouseSetButton(0, false);
            if (cancel) {
                MouseSetButton(1, true);
            }
        };
        if (frames <= 1) {
            release();
        } else {
            After(frames - 1, release);
        }
        if (cancel) {
            After(frames + 2, [] { MouseSetButton(1, false); });
        }
        RunStroke();
    }

    TestMachine machine;
};
