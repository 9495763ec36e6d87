// SPDX-License-Identifier: MIT
#include "undo_timeline.h"

#include <algorithm>

#include "frame_check.h"

// Splits a session's inputs into history the machine has run and live lines taken since an undo,
// and finds which inputs count as undo steps. An input is kept first and judged at later retraces,
// and only a changed picture makes it a step or cuts the redo. Undo and redo are planned as a
// jump, begun as a restore, then fed line by line until the position moves to the target. The step
// list stays strictly ascending, since the searches on it are binary.
void UndoTimeline::Keep(const ScriptCommand& cmd, uint64_t retrace) {
    TimedLine timed{retrace, cmd};
    // Taken before the push, this is the line's place in history even if it waits in the live
    // lines, because a commit appends those at the position.
    size_t index = Lines();
    if (live_.empty() && position_ == history_.size()) {
        history_.push_back(timed);
        ++position_;
    } else {
        live_.push_back(timed);
    }
    bool candidate =
        (cmd.kind == CommandKind::Press && cmd.value == 0) || (cmd.kind == CommandKind::Key && cmd.value == 0x0D);
    if (candidate && !candidate_.active) {
        candidate_ = Candidate{true, index, retrace};
    }
}

namespace {

uint32_t PictureCheck(const ProgramProbe& probe) {
    static uint8_t picture[VideoFrameSize];
    static RepeatedCheck check;
    static_assert(sizeof picture == RepeatedCheck::FrameBytes);
    probe.picture(picture);
    return check.Of(picture, nullptr);
}

}  // namespace

void UndoTimeline::Judge(uint64_t retrace, const ProgramProbe& probe) {
    if (probe.atRest == nullptr || !probe.atRest()) {
        return;
    }
    if (!candidate_.active) {
        if (!restKnown_) {
            restPicture_ = PictureCheck(probe);
            restKnown_ = true;
        }
        return;
    }
    // A press kept at retrace 100 is judged at 102 at the earliest, and not before the buttons are
    // up and the BIOS key buffer is empty.
    if (retrace < candidate_.retrace + 2 || MouseButtonsHeld() != 0 ||
        BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail)) {
        return;
    }
    uint32_t after = PictureCheck(probe);
    // With no earlier picture to compare, the input counts as a change.
    bool changed = !restKnown_ || after != restPicture_;
    restPicture_ = after;
    restKnown_ = true;
    candidate_.active = false;
    if (!changed) {
        return;  // a cancelled stroke, an Enter that only closed a banner
    }
    // At or past the position, the line is still live, so it must join history before its index is
    // recorded.
    if (candidate_.index >= position_) {
        Commit();
    }
    points_.push_back(candidate_.index);
}

// What came after an undo changed the picture: the steps undone are gone,
// and this is the timeline from now on.
void UndoTimeline::Commit() {
    if (onCommit_) {
        onCommit_(position_);
    }
    // With 10 lines, position 6 and 2 live lines, history becomes 8 lines and the position 8.
    history_.resize(position_);
    points_.erase(std::remove_if(points_.begin(), points_.end(), [this](size_t p) { return p >= position_; }),
                  points_.end());
    history_.Append(live_);
    live_.clear();
    position_ = history_.size();
}

size_t UndoTimeline::UndoSteps() const {
    return static_cast<size_t>(std::lower_bound(points_.begin(), points_.end(), position_) - points_.begin());
}

bool UndoTimeline::PlanUndo(uint64_t now, Jump& jump) {
    if (restoring_ || UndoSteps() == 0) {
        return false;
    }
    // Set only when leaving the newest end, so a second undo in a row keeps the moment the last
    // redo returns to.
    if (position_ == history_.size()) {
        undoneAt_ = now;
    }
    size_t target = points_[UndoSteps() - 1];
    jump = Jump{target, history_[target].retrace};
    return true;
}

bool UndoTimeline::PlanRedo(Jump& jump) const {
    if (restoring_ || position_ >= history_.size()) {
        return false;
    }
    auto next = std::upper_bound(points_.begin(), points_.end(), position_);
    // With steps 3 and 8 in 10 lines, redo from 3 stops before 8, and redo from 8 runs to 10.
    jump = next != points_.end() ? Jump{*next, history_[*next].retrace} : Jump{history_.size(), undoneAt_};
    return true;
}

void UndoTimeline::BeginRestore(const Jump& jump, size_t from) {
    restoring_ = true;
    restoreTarget_ = jump.target;
    restoreAt_ = jump.at;
    restoreNext_ = from;
    feed_ = history_.At(from);
    live_.clear();
    candidate_ = Candidate{};
    restKnown_ = false;
}

bool UndoTimeline::Feed(uint64_t retrace, const std::function<void(const ScriptCommand&)>& apply) {
    while (restoreNext_ < restoreTarget_ && feed_->retrace <= retrace) {
        apply(feed_->cmd);
        ++feed_;
        ++restoreNext_;
    }
    // Even with every line fed, the restore lasts until the jump's retrace.
    if (restoreNext_ < restoreTarget_ || retrace < restoreAt_) {
        return false;
    }
    restoring_ = false;
    position_ = restoreTarget_;
    return true;
}

std::vector<size_t> UndoTimeline::StepsBefore(size_t count) const {
    return std::vector<size_t>(points_.begin(), std::lower_bound(points_.begin(), points_.end(), count));
}

bool UndoTimeline::ResumeWith(InputLog lines, const std::vector<size_t>& steps, const Judging& judging) {
    if (Lines() != 0 || restoring_) {
        return false;
    }
    history_ = std::move(lines);
    position_ = history_.size();
    // Resume checks the steps against history, so the lines go in first and come out again on
    // refusal.
    if (!Resume(steps, judging)) {
        history_.clear();
        position_ = 0;
        return false;
    }
    return true;
}

bool UndoTimeline::Resume(const std::vector<size_t>& steps, const Judging& judging) {
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] >= history_.size() || (i > 0 && steps[i] <= steps[i - 1])) {
            return false;
        }
    }
    if (!live_.empty() || position_ != history_.size() || restoring_) {
        return false;
    }
    points_ = steps;
    candidate_ = Candidate{};
    restPicture_ = judging.restPicture;
    restKnown_ = judging.restKnown;
    return true;
}
