// SPDX-License-Identifier: MIT
// One input translator for every host: what a pointer, a touch screen and a
// keyboard give (the cursor's place or relative motion, buttons, fingers,
// keys by their place on the PC keyboard) in, as the events came; at each
// retrace start, the input lines to apply there out. The program's arrow
// stays under the host's cursor: whenever the two may differ the arrow is
// placed again, with moves marked as its placing, and while a button is
// held motion reaches the program as mickeys, past the picture's edges.
// A host only turns its platform's events into these calls.
#pragma once

#include <cstdint>
#include <vector>

#include "../../platform/keys.h"
#include "../../platform/typematic.h"
#include "pending_input.h"
#include "script.h"

class InputTranslator {
public:
    // A program that reads no mouse for this long (about half a second) is
    // not waited for to place the arrow: input goes on as it comes.
    static constexpr uint64_t PlacingPatience = 35;
    // A finger waits this many retraces (about 0.1 s) before it holds the
    // left button, so that a second finger landing with it makes a
    // two-finger touch (the right button) rather than a stroke.
    static constexpr uint64_t TouchGrace = 7;

    // Positions are in frame pixels: 0 <= x < 320, 0 <= y < 200 over the
    // picture, beyond it outside.
    void MouseMove(double x, double y);
    // Motion in frame pixels, where the device gives it (a held pointer,
    // a captured one): the cursor moves by it, past any edge; with no
    // cursor known it goes to the program as it is, and nothing is placed.
    void MouseMotion(double dx, double dy);
    // button 0 left, 1 right, 2 middle. A release of a button not pressed
    // over the picture is not ours and is passed over.
    void MouseButton(int button, bool down);
    void TouchStart(int32_t id, double x, double y);
    void TouchMove(int32_t id, double x, double y);
    void TouchEnd(int32_t id);
    // A touch the browser took back: the fingers' buttons are let go.
    void TouchCancel();
    // A key of the PC keyboard struck or let go, with the modifiers held
    // then; a host's own repeats are not passed in. A held key repeats
    // as the PC keyboard's does, and a key that makes no keystroke (a
    // modifier) still takes the repeat over.
    void KeyDown(const PcKey& key, uint8_t modifiers);
    void KeyUp(const PcKey& key, uint8_t modifiers);
    // The host lost the focus or was hidden: releases that happen elsewhere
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
    // A replay handed the machine over. Taken over (`takenOver`), the
    // person's input that took it goes on once the arrow is back under the
    // cursor; played to its end, the buttons it left held (`machineHeld`)
    // are let go, and picture and arrow stay as it left them until the
    // cursor moves.
    void ReplayHandedOver(bool takenOver, uint16_t machineHeld);

    // The lines for retrace start `retrace`. `settled` says that the
    // program has read every motion and button change fed to it so far
    // (MouseInputUnread() is false): the arrow is placed in steps that wait
    // for it.
    void Retrace(uint64_t retrace, bool settled, std::vector<ScriptCommand>& out);
    // Something is held, queued, repeating or being placed: the machine is
    // not idle.
    bool Busy() const;
    // The arrow is on its way under the cursor: the host may tell the
    // cursor's place anew (the offset is taken from it).
    bool Placing() const { return cursorKnown_ && (!synced_ || pinned_); }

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
    int32_t CursorPixelX() const;
    int32_t CursorPixelY() const;
    bool Settled(uint64_t retrace, bool settled);
    // Buttons, fingers and the repeat let go of; the arrow to be placed again.
    void LetGoOfEverything();

    PendingInput pending_;
    uint16_t held_ = 0;     // buttons the person holds (queued presses count)
    uint16_t applied_ = 0;  // buttons held in the machine, as applied from here

    double cursorX_ = 0, cursorY_ = 0;  // the host's cursor, frame pixels
    bool cursorKnown_ = false;
    double freeX_ = 0, freeY_ = 0;   // motion with no cursor known, not yet sent
    int32_t sentX_ = 0, sentY_ = 0;  // where the arrow was sent
    bool synced_ = false;            // the arrow is at sentX_, sentY_
    bool pinned_ = false;            // the pin went; the offset waits for a poll
    uint64_t placingSince_ = 0;      // the retrace a placing step began to wait
    bool placingWaits_ = false;
    bool placingAsked_ = false;  // by the last Retrace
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
