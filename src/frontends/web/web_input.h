// SPDX-License-Identifier: MIT
// The page's mouse, fingers and keys as input lines, with the desktop
// window's pointer model: the program's arrow stays under the page's
// (hidden) cursor without pointer lock, and while a button is held motion
// reaches the program as mickeys. The page's events come in as they came;
// at each retrace start Retrace gives the lines to apply there. Nothing here
// needs a browser, so it is tested natively.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "../../platform/keys.h"
#include "../../platform/typematic.h"
#include "../session/pending_input.h"
#include "../session/script.h"

class WebInput {
public:
    // A move of this many mickeys left and up puts the arrow at 0,0
    // wherever it was (the program clamps it to the screen).
    static constexpr int32_t PinMickeys = 1024;
    // A finger waits this many retraces (about 0.1 s) before it holds the
    // left button, so that a second finger landing with it makes a
    // two-finger touch (the right button) rather than a stroke.
    static constexpr uint64_t TouchGrace = 7;

    // Positions are in frame pixels: 0 <= x < 320, 0 <= y < 200 over the
    // picture, beyond it outside.
    void MouseMove(double x, double y);
    // button 0 left, 1 right, 2 middle. A release of a button not pressed
    // over the picture is not ours and is passed over.
    void MouseButton(int button, bool down);
    void TouchStart(int32_t id, double x, double y);
    void TouchMove(int32_t id, double x, double y);
    void TouchEnd(int32_t id);
    // A touch the browser took back: the fingers' buttons are let go.
    void TouchCancel();
    // A key of the PC keyboard struck or let go, with the modifiers held
    // then; a browser's own repeats are not passed in. A held key repeats
    // as the PC keyboard's does, and a key that makes no keystroke (a
    // modifier) still takes the repeat over.
    void KeyDown(const PcKey& key, uint8_t modifiers);
    void KeyUp(const PcKey& key, uint8_t modifiers);
    // The page lost the focus or was hidden: releases that happen elsewhere
    // never reach it, so everything held is let go now.
    void FocusLost();
    // The machine was moved by something else (a replay, an undo): let go
    // of the buttons in `machineHeld` and place the arrow again.
    void TakeOver(uint16_t machineHeld);
    // The arrow was moved by something else while the person's input
    // waited (a replay they took over): placed again before that input.
    void ArrowMoved() {
        synced_ = false;
        pinned_ = false;
    }

    // The lines for retrace start `retrace`. `settled` says that the
    // program has read every motion and button change fed to it so far
    // (MouseInputUnread() is false): the arrow is placed in steps that wait
    // for it.
    void Retrace(uint64_t retrace, bool settled, std::vector<ScriptCommand>& out);
    // Something is held, queued, repeating or being placed: the machine is
    // not idle.
    bool Busy() const;

private:
    enum class Touch : uint8_t { None, Arming, Drawing, TwoFinger };
    // After a key, the arrow is placed under the cursor again once the
    // cursor moves: the key may have opened a banner, which puts the arrow
    // back where it was when a motion closes it (and the motion is lost).
    enum class AfterKey : uint8_t {
        None,
        Struck,      // the next motion goes as it is, then the placings
        PlaceTwice,  // the first placing is on its way
        PlaceAgain,  // the second, once the program has read the first
    };

    void Queue(CommandKind kind, int64_t value, int32_t value2 = 0);
    void Press(int button);
    void Release(int button);
    void SetCursor(double x, double y);
    // Buttons, fingers and the repeat let go of; the arrow to be placed again.
    void LetGoOfEverything();

    PendingInput pending_;
    uint16_t held_ = 0;     // buttons the person holds (queued presses count)
    uint16_t applied_ = 0;  // buttons held in the machine, as applied from here

    int32_t cursorX_ = 0, cursorY_ = 0;  // the page's pointer, frame pixels
    bool cursorKnown_ = false;
    int32_t sentX_ = 0, sentY_ = 0;  // where the arrow was sent
    bool synced_ = false;            // the arrow is at sentX_, sentY_
    bool pinned_ = false;            // the pin went; the offset waits for a poll
    bool movedWhileHeld_ = false;
    AfterKey afterKey_ = AfterKey::None;

    Touch touch_ = Touch::None;
    int32_t primary_ = -1, secondary_ = -1;
    uint64_t armedAt_ = 0;
    bool armedAtSet_ = false;

    Typematic typematic_;      // keys by usage ID, in machine ticks
    bool stampPress_ = false;  // the last press counts from the next retrace
    uint8_t modifiers_ = 0;    // as the last key event found them
};
