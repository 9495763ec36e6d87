// SPDX-License-Identifier: MIT
#include "input_translator.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr int32_t MaxX = 319;
constexpr int32_t MaxY = 199;
// Far outside the picture every position is as good as this one, and the
// differences stay well inside a mickey counter.
constexpr double Far = 4096;

int32_t FramePixel(double v) {
    if (!(v > -Far)) {  // NaN too
        return static_cast<int32_t>(-Far);
    }
    return static_cast<int32_t>(std::floor(std::min(v, Far)));
}

}  // namespace

void InputTranslator::Queue(CommandKind kind, int64_t value, int32_t value2) { pending_.Push(kind, value, value2); }

void InputTranslator::Press(int button) {
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (!(held_ & bit)) {
        held_ |= bit;
        Queue(CommandKind::Press, button);
    }
}

void InputTranslator::Release(int button) {
    uint16_t bit = static_cast<uint16_t>(1u << button);
    if (held_ & bit) {
        held_ &= static_cast<uint16_t>(~bit);
        Queue(CommandKind::Release, button);
    }
}

void InputTranslator::SetCursor(double x, double y) {
    if (applied_ != 0 && cursorKnown_ && (FramePixel(x) != CursorPixelX() || FramePixel(y) != CursorPixelY())) {
        movedWhileHeld_ = true;
    }
    cursorX_ = x;
    cursorY_ = y;
    cursorKnown_ = true;
}

int32_t InputTranslator::CursorPixelX() const { return FramePixel(cursorX_); }
int32_t InputTranslator::CursorPixelY() const { return FramePixel(cursorY_); }

void InputTranslator::MouseMotion(double dx, double dy) {
    if (cursorKnown_) {
        SetCursor(cursorX_ + dx, cursorY_ + dy);
    } else {
        freeX_ += dx;
        freeY_ += dy;
    }
}

// Whether a placing step may go on: once the program has read the last
// one, or when it has not read the mouse for long.
bool InputTranslator::Settled(uint64_t retrace, bool settled) {
    placingAsked_ = true;
    if (!placingWaits_) {
        placingWaits_ = true;
        placingSince_ = retrace;
    }
    if (settled || retrace >= placingSince_ + PlacingPatience) {
        placingWaits_ = false;
        return true;
    }
    return false;
}

void InputTranslator::MouseMove(double x, double y) {
    if (touch_ == Touch::None) {
        SetCursor(x, y);
    }
}

void InputTranslator::MouseButton(int button, bool down) {
    if (button < 0 || button > 2 || touch_ != Touch::None) {
        return;
    }
    if (down) {
        Press(button);
    } else {
        Release(button);
    }
}

void InputTranslator::TouchStart(int32_t id, double x, double y) {
    switch (touch_) {
        case Touch::None:
            primary_ = id;
            touch_ = Touch::Arming;
            armedAtSet_ = false;
            // The arrow goes under the finger, wherever it was.
            synced_ = false;
            movedWhileHeld_ = false;
            SetCursor(x, y);
            break;
        case Touch::Arming:
            // Two fingers together: the tool's editor, as the right button.
            secondary_ = id;
            touch_ = Touch::TwoFinger;
            Press(1);
            break;
        case Touch::Drawing:
            if (secondary_ < 0) {
                // A second finger during a stroke: the right button, which
                // undoes the stroke when the first finger lifts.
                secondary_ = id;
                Press(1);
            }
            break;
        case Touch::TwoFinger: break;
    }
}

void InputTranslator::TouchMove(int32_t id, double x, double y) {
    if (touch_ != Touch::None && id == primary_) {
        SetCursor(x, y);
    }
}

void InputTranslator::TouchEnd(int32_t id) {
    if (touch_ == Touch::None || (id != primary_ && id != secondary_)) {
        return;
    }
    const bool first = id == primary_;
    (first ? primary_ : secondary_) = -1;
    switch (touch_) {
        case Touch::Arming:
            // A tap: the click comes once the arrow is under it.
            Press(0);
            Release(0);
            break;
        case Touch::Drawing: Release(first ? 0 : 1); break;
        case Touch::TwoFinger:
            if (primary_ < 0 && secondary_ < 0) {
                Release(1);
            }
            break;
        case Touch::None: break;
    }
    // The arrow stays where the last finger was, as it stays under a mouse.
    if (primary_ < 0 && secondary_ < 0) {
        touch_ = Touch::None;
    }
}

void InputTranslator::TouchCancel() {
    if (touch_ == Touch::None) {
        return;
    }
    touch_ = Touch::None;
    primary_ = secondary_ = -1;
    Release(0);
    Release(1);
}

void InputTranslator::KeyDown(const PcKey& key, uint8_t modifiers) {
    modifiers_ = modifiers;
    if (std::optional<KeyCodes> stroke = KeyStroke(key, modifiers)) {
        Queue(CommandKind::Key, stroke->character, stroke->scan);
    }
    // Any key takes the repeat over from the one before.
    TypematicPress(typematic_, key.usage, 0);
    stampPress_ = true;
}

void InputTranslator::KeyUp(const PcKey& key, uint8_t modifiers) {
    modifiers_ = modifiers;
    TypematicRelease(typematic_, key.usage);
}

void InputTranslator::LetGoOfEverything() {
    touch_ = Touch::None;
    primary_ = secondary_ = -1;
    for (int button = 0; button < 3; ++button) {
        Release(button);
    }
    typematic_ = Typematic{};
    synced_ = false;
    afterKey_ = AfterKey::None;
}

void InputTranslator::FocusLost() {
    LetGoOfEverything();
    cursorKnown_ = false;
}

void InputTranslator::TakeOver(uint16_t machineHeld) {
    pending_.Clear();
    held_ = applied_ = machineHeld & 7;
    LetGoOfEverything();
    pinned_ = false;
}

void InputTranslator::ReplayHandedOver(bool takenOver, uint16_t machineHeld) {
    if (takenOver) {
        ArrowMoved();
        return;
    }
    TakeOver(machineHeld);
    cursorKnown_ = false;
}

bool InputTranslator::Busy() const {
    return !pending_.Empty() || held_ != 0 || pinned_ || (!synced_ && cursorKnown_) || touch_ != Touch::None ||
           typematic_.key != 0 || std::abs(freeX_) >= 1 || std::abs(freeY_) >= 1;
}

void InputTranslator::Retrace(uint64_t retrace, bool settled, std::vector<ScriptCommand>& out) {
    auto move = [&](int32_t dx, int32_t dy, ArrowPlacing placing = ArrowPlacing::None) {
        if (dx != 0 || dy != 0) {
            ScriptCommand cmd;
            cmd.kind = CommandKind::Move;
            cmd.value = dx;
            cmd.value2 = dy;
            cmd.placing = placing;
            out.push_back(cmd);
        }
    };

    // A placing step waits from the retrace it is first asked for.
    if (!placingAsked_) {
        placingWaits_ = false;
    }
    placingAsked_ = false;

    // Motion with no cursor to follow goes as it came, whole mickeys.
    const double wholeX = std::trunc(freeX_), wholeY = std::trunc(freeY_);
    freeX_ -= wholeX;
    freeY_ -= wholeY;
    move(static_cast<int32_t>(wholeX), static_cast<int32_t>(wholeY));

    // A stroke that moved may have left the arrow elsewhere (the circle
    // tools put it back at the centre, the editor where it began).
    if (applied_ == 0 && movedWhileHeld_) {
        movedWhileHeld_ = false;
        synced_ = false;
    }

    // The second placing after a key, once the program has read the first
    // one's offset: that offset may have closed a banner and been lost.
    if (afterKey_ == AfterKey::PlaceAgain && synced_ && applied_ == 0 && Settled(retrace, settled)) {
        afterKey_ = AfterKey::None;
        synced_ = false;
    }

    if (pinned_) {
        // The offset only once the program has read the pin; until then
        // buttons and keys wait, so that they meet the arrow in place.
        if (!Settled(retrace, settled)) {
            return;
        }
        pinned_ = false;
        synced_ = true;
        sentX_ = std::clamp(CursorPixelX(), 0, MaxX);
        sentY_ = std::clamp(CursorPixelY(), 0, MaxY);
        move(sentX_, sentY_, ArrowPlacing::Offset);
        if (afterKey_ == AfterKey::PlaceTwice) {
            afterKey_ = AfterKey::PlaceAgain;
        }
    } else if (!synced_ && cursorKnown_ && applied_ == 0) {
        // Only after the program has seen the last button change, so that
        // the pin never lands in the frame that ends a stroke.
        if (Settled(retrace, settled)) {
            pinned_ = true;
            move(-PinMickeys, -PinMickeys, ArrowPlacing::Pin);
        }
        return;
    } else if (synced_ && cursorKnown_) {
        // Over the picture the arrow follows the cursor pixel for pixel;
        // with a button held the motion goes on past the edges, as mickeys.
        int32_t x = CursorPixelX(), y = CursorPixelY();
        if (applied_ == 0 && held_ == 0) {
            x = std::clamp(x, 0, MaxX);
            y = std::clamp(y, 0, MaxY);
        }
        bool moved = x != sentX_ || y != sentY_;
        move(x - sentX_, y - sentY_);
        sentX_ = x;
        sentY_ = y;
        if (moved && afterKey_ == AfterKey::Struck && applied_ == 0) {
            // The first motion after a key went as it is (it may close a
            // banner); then the arrow is placed under the cursor, twice.
            afterKey_ = AfterKey::PlaceTwice;
            synced_ = false;
        }
    }

    if (touch_ == Touch::Arming && !pinned_ && synced_) {
        if (!armedAtSet_) {
            armedAt_ = retrace;
            armedAtSet_ = true;
        }
        if (retrace - armedAt_ >= TouchGrace) {
            touch_ = Touch::Drawing;
            Press(0);
        }
    }

    // Buttons and keys in the order they came, as they fall due.
    pending_.NewRetrace();
    ScriptCommand cmd;
    while (pending_.TakeDue(cmd, false)) {
        if (cmd.kind == CommandKind::Press) {
            applied_ |= static_cast<uint16_t>(1u << cmd.value);
        } else if (cmd.kind == CommandKind::Release) {
            applied_ &= static_cast<uint16_t>(~(1u << cmd.value));
            if (applied_ == 0) {
                // A click closes a banner too, and the arrow comes back
                // where it was, under the cursor (a drag places it anyway).
                afterKey_ = AfterKey::None;
            }
        } else if (cmd.kind == CommandKind::Key) {
            afterKey_ = AfterKey::Struck;
        }
        out.push_back(cmd);
    }

    const uint64_t now = retrace * RetracePeriod;
    if (stampPress_) {
        // A press counts from the retrace start that applies its keystroke.
        TypematicPress(typematic_, typematic_.key, now);
        stampPress_ = false;
    }
    if (uint32_t count = TypematicTake(typematic_, now)) {
        // A repeat is the key struck again: it reads the modifiers held now.
        const PcKey* key = KeyByUsage(static_cast<uint16_t>(typematic_.key));
        std::optional<KeyCodes> stroke = key != nullptr ? KeyStroke(*key, modifiers_) : std::nullopt;
        for (uint32_t i = 0; stroke && i < count; ++i) {
            ScriptCommand cmd;
            cmd.kind = CommandKind::Key;
            cmd.value = stroke->character;
            cmd.value2 = stroke->scan;
            out.push_back(cmd);
            afterKey_ = AfterKey::Struck;
        }
    }
}
