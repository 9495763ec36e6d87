// SPDX-License-Identifier: MIT
#include "session.h"

#include <algorithm>
#include <cstring>

#include "../exit_status.h"
#include "../messages.h"
#include "frame_check.h"
#include "input.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

// Snapshots: one each quarter of a minute of machine time at most, at rest,
// thinned with age so that a restore to any moment replays at most MaxGap
// from the one before it. Replay runs some 400,000 retraces a second: the
// newest is a few milliseconds back, the widest gap some 60. Each holds
// some 200 KB.
constexpr uint64_t SnapshotInterval = 15 * RetracesPerSecond;
constexpr uint64_t MaxGap = 4 * 60 * RetracesPerSecond;
// Past this much memory, the one whose neighbours lie closest together for
// its age goes (their gap the smallest share of what its age allows), so
// that every age is thinned alike and the present stays as near its last
// snapshot as in a short session: an all-day session stays within it.
constexpr size_t MaxSnapshotBytes = size_t{32} << 20;

// How often a script played unseen looks at the host's clock for the end of
// its slice: a millisecond or so of the machine's work, a few in the page.
constexpr uint64_t SliceLookRetraces = 1u << 10;

// How long the frame before the arrow's way back stays shown at most (a
// program that no longer reads the mouse is not waited for).
constexpr uint64_t HoldRetraces = 20;

bool KeyboardEmpty() { return BiosReadWord(BiosKeyboardHead) == BiosReadWord(BiosKeyboardTail); }

}  // namespace

double Schedule::DueMs(uint64_t retrace, int speed) const {
    return originMs + static_cast<double>(retrace - originRetrace) * 1000.0 / RetracesPerSecond / speed;
}

double Schedule::Due(double nowMs, uint64_t retrace, int speed) {
    const double due = DueMs(retrace, speed);
    if (nowMs <= due + MaxLagMs) {
        return due;
    }
    Rebase(nowMs, retrace);
    return nowMs;
}

Session::Session(const Program& program, const MachineConfig& config) : program_(program), config_(config) {
    // A change of the picture after an undo cuts the steps undone: the
    // snapshots taken past the cut go, those since the undo are history's.
    timeline_.OnCommit([this](size_t position) {
        std::erase_if(snapshots_, [position](const HeldSnapshot& kept) { return !kept.live && kept.taken > position; });
        for (HeldSnapshot& kept : snapshots_) {
            kept.live = false;
        }
    });
}

Session::~Session() = default;

void Session::SetScript(std::unique_ptr<ScriptPlayer> player, ScriptEnd end, int speed, bool unseen) {
    script_ = std::move(player);
    script_->SetInputSeen([this](const ScriptCommand& cmd, bool taken) { Apply(cmd, taken); });
    scriptEnd_ = end;
    speed_ = std::max(speed, 1);
    unseen_ = unseen;
}

void Session::PowerOn() {
    MachinePowerOn(config_, program_);
    nextSnapshot_ = SnapshotInterval;
    if (recorder_) {
        recorder_->Begin(config_);
    }
    if (script_ && kept_ && !ResumeAfterMark()) {
        // The whole recording after all, from another point or power-on.
        SetScript(whole_(kept_->text), scriptEnd_, speed_, unseen_);
    }
    kept_.reset();
    whole_ = nullptr;
    if (script_ && resumedAt_ == 0) {
        for (const std::string& point : offered_) {
            if (Resume(point)) {
                break;
            }
        }
    }
    if (script_) {
        offered_ = {};
        // The lines before its first wait, or those of the retrace start
        // it resumed at, which the host then has.
        PlayScript();
        atRetrace_ = resumedAt_ != 0 && !ended_;
    }
}

// The end of the retrace start the host has had: whether its input changed
// the picture, and the recording's check.
void Session::FinishRetrace() {
    if (!atRetrace_) {
        return;
    }
    atRetrace_ = false;
    if (undo_) {
        timeline_.Judge(MachineRetraces(), ProgramProbe{program_.atRest, program_.picture});
    }
    KeepCheck();
}

bool Session::Step() {
    if (Starved()) {
        // As far as a followed recording goes: the retrace start stays open
        // for the lines it is fed, and what comes next is seen.
        if (unseen_ && watch_) {
            TakeFrame();
        }
        unseen_ = false;
        return true;
    }
    FinishRetrace();
    if (nowMs_) {
        sliceStartMs_ = nowMs_();
    }
    while (!ended_) {
        if (!RunToRetrace(unseen_ && !stopping_)) {
            return false;
        }
        MaybeSnapshot();
        if (script_ && stopping_) {
            HandOver("");
        } else if (script_) {
            PlayScript();
            if (ended_) {
                return false;
            }
        }
        if (unseen_) {
            // As fast as the machine runs, and undoable stroke by stroke too;
            // the host has this retrace start once its slice is spent.
            atRetrace_ = true;
            if (SliceSpent()) {
                return true;
            }
            if (following_ && hold_ != Hold::None && watch_) {
                // The arrow on its way back under the cursor of a followed
                // recording's maker: its way steps retrace by retrace, as
                // seen, so that it ends here where it ended there.
                TakeFrame();
            }
            if (!Starved()) {
                FinishRetrace();
                continue;
            }
            unseen_ = false;  // caught up with a followed recording: seen from here
        }
        if (watch_ && FrameWanted()) {
            TakeFrame();
        } else if (watch_) {
            stale_ = true;
        }
        atRetrace_ = true;
        return true;
    }
    return false;
}

// The machine on to its next retrace start; false when the run ended on the
// way. While a script plays `unseen`, on through the retraces PlainRetrace
// takes.
bool Session::RunToRetrace(bool unseen) {
    auto plain = [](void* session) { return static_cast<Session*>(session)->PlainRetrace(); };
    switch (unseen ? MachineRunThrough(plain, this) : MachineRun()) {
        case MachineStop::Retrace: return true;
        case MachineStop::Ended: Finish(MachineExitCode(), EndComment()); return false;
        case MachineStop::TimePass:
            MachineStopAtTimePass(false);
            endMessage_ = Say(Text::ScriptRanOut, {script_->Name()});
            Finish(ExitScriptRanOut, "the script ended; exit status " + std::to_string(ExitScriptRanOut));
            return false;
    }
    return false;
}

// A retrace start of a script played unseen, met on the program's stack:
// where the session need not stand between retraces (no snapshot due, no
// look for the host's interrupt, no line that may stop the script or end
// the run), the work Step would do there, and true; the program goes on.
bool Session::PlainRetrace() {
    const uint64_t retrace = MachineRetraces();
    if (!unseen_ || !script_ || ended_ || SnapshotDue() || (nowMs_ && retrace % SliceLookRetraces == 0) ||
        script_->MayStopAt(retrace) || (following_ && hold_ != Hold::None)) {
        return false;
    }
    PlayScript();
    atRetrace_ = true;
    FinishRetrace();
    return true;
}

bool Session::SliceSpent() const {
    return nowMs_ && MachineRetraces() % SliceLookRetraces == 0 && nowMs_() - sliceStartMs_ >= sliceMs_;
}

void Session::PlayScript() {
    ScriptPlayer::Stop stop = script_->RunDue();
    if (scriptEnd_ == ScriptEnd::EndRun) {
        if (stop != ScriptPlayer::Stop::None) {
            endMessage_ = script_->Message();
            int status = stop == ScriptPlayer::Stop::CheckFailed ? ExitCheckFailed : ExitRefused;
            Finish(status, "exit status " + std::to_string(status));
        } else if (script_->Done()) {
            // The run ends where the program next lets time pass.
            MachineStopAtTimePass(true);
        }
        return;
    }
    if (stop != ScriptPlayer::Stop::None) {
        // The person takes over where the recording stops being true.
        HandOver(script_->Message());
    } else if (script_->Done() && !following_) {
        scriptCompleted_ = !takenOver_;
        HandOver("");
    }
}

void Session::FeedScript(Script more, uint32_t linesBefore, uint64_t runsTo) {
    if (!script_ || !following_) {
        return;
    }
    script_->Append(std::move(more), linesBefore);
    runsTo_ = std::max(runsTo_, runsTo);
    if (atRetrace_ && !ended_) {
        PlayScript();
    }
}

bool Session::Starved() const {
    return following_ && script_ != nullptr && !ended_ && script_->Done() && MachineRetraces() >= runsTo_;
}

uint64_t Session::ScriptAhead() const {
    const uint64_t to = script_ ? std::max(script_->Length(), runsTo_) : 0;
    return to > MachineRetraces() ? to - MachineRetraces() : 0;
}

void Session::CatchUp() {
    if (script_ && following_) {
        unseen_ = true;
    }
}

void Session::TakeOverScript(uint8_t character) {
    if (!script_ || scriptEnd_ != ScriptEnd::HandOver) {
        return;
    }
    if (character == 27 && unseen_) {
        StopScript();
    }
    if (takenOver_) {
        return;
    }
    takenOver_ = true;
    script_->DropAfterLastInput();
    unseen_ = true;
}

void Session::StopScript() {
    if (script_ && scriptEnd_ == ScriptEnd::HandOver) {
        stopping_ = true;
    }
}

double Session::ScriptProgress() const {
    if (!script_) {
        return handedOver_ || scriptCompleted_ || takenOver_ ? 1.0 : 0.0;
    }
    const uint64_t length = script_->Length();
    return length == 0 ? 1.0 : std::min(1.0, static_cast<double>(MachineRetraces()) / static_cast<double>(length));
}

std::string Session::ProgressShown() const {
    const double percent = ScriptProgress() * 100;
    if (PlayingUnseen() && percent < 1) {
        const int hundredths = static_cast<int>(percent * 100);
        return std::string("0.") + static_cast<char>('0' + hundredths / 10) + static_cast<char>('0' + hundredths % 10) +
               "%";
    }
    return std::to_string(static_cast<int>(percent)) + "%";
}

void Session::HandOver(const std::string& message) {
    script_.reset();
    stopped_ = stopping_;
    stopping_ = false;
    scriptMessage_ = message;
    handedOver_ = true;
    speed_ = 1;
    unseen_ = false;
    // A recording cut off mid-stroke leaves buttons held that no hand holds:
    // the person takes over with them up, and the arrow under the cursor.
    uint16_t held = MouseButtonsHeld();
    for (int button = 0; button < 3; ++button) {
        if (held & (1u << button)) {
            ScriptCommand release;
            release.kind = CommandKind::Release;
            release.value = button;
            Input(release);
        }
    }
    unchanged_ = 0;
}

bool Session::TakeHandOver() {
    bool was = handedOver_;
    handedOver_ = false;
    return was;
}

bool Session::Input(const ScriptCommand& cmd) {
    bool taken = ApplyInput(cmd);
    Apply(cmd, taken);
    return taken;
}

void Session::Apply(const ScriptCommand& cmd, bool taken) {
    // The program answers input over the frames after it: no sleep before
    // it has had a second to.
    unchanged_ = 0;
    if (cmd.kind == CommandKind::Key && cmd.value == 27) {
        escaped_ = true;
    }
    Recorded(cmd, taken);
    if (undo_) {
        timeline_.Keep(cmd, MachineRetraces());
    }
    NoteHold(cmd);
}

void Session::Recorded(const ScriptCommand& cmd, bool taken) {
    if (!recorder_) {
        return;
    }
    uint32_t line = recorder_->Input(cmd);
    if (cmd.kind == CommandKind::Key && taken) {
        slotLine_[KeyboardSlotBefore(BiosReadWord(BiosKeyboardTail))] = line;
    }
}

void Session::KeepCheck() {
    if (!recorder_) {
        return;
    }
    // A replay that has just checked this frame saves the recorder its check.
    const std::optional<uint32_t> known = script_ ? script_->CheckedAt(MachineRetraces()) : std::nullopt;
    if (std::optional<uint32_t> crc = recorder_->RetraceDone(MachineRetraces(), known)) {
        if (undo_) {
            ScriptCommand check;
            check.kind = CommandKind::Check;
            check.value = *crc;
            timeline_.Keep(check, MachineRetraces());
        }
    }
}

std::string Session::RecordingSoFar() const {
    if (!recorder_ || recorder_->Text().empty()) {
        return "";
    }
    return recorder_->TextUpToNow(MachineFrameCheck());
}

void Session::FlushRecording() {
    if (recorder_) {
        recorder_->Flush();
    }
}

// ---- What is shown --------------------------------------------------------

// The frame of this retrace start is needed when someone looks at it, or
// when it may be the last one shown (the run's end comes between retrace
// starts, with no frame of its own) or the one held for the arrow's way
// back.
bool Session::FrameWanted() const {
    if (!wanted_ || hold_ != Hold::None || escaped_ || !script_ || scriptEnd_ != ScriptEnd::EndRun) {
        return true;
    }
    return wanted_() || script_->MayStopAt(MachineRetraces() + 1);
}

void Session::TakeFrame() {
    stale_ = false;
    const bool changed = std::memcmp(DacPalette(), latest_.palette, sizeof latest_.palette) != 0 ||
                         std::memcmp(VideoSurface, latest_.pixels, sizeof latest_.pixels) != 0;
    const uint64_t retrace = MachineRetraces();
    bool held = hold_ != Hold::None && retrace >= awayFrom_;
    if (lastWayEndsFrom_ != NoRetrace) {
        if (changed && retrace >= lastWayEndsFrom_) {
            lastWayEndsFrom_ = NoRetrace;  // the arrow in its place: the way back before this one ends
        } else {
            held = true;
        }
    }
    if (changed) {
        if (!held) {
            shownHeld_ = false;
        } else if (!shownHeld_) {
            // The frame shown stays while the arrow is on its way: kept
            // aside only now that the machine's moves on.
            shown_ = latest_;
            shownHeld_ = true;
        }
        std::memcpy(latest_.pixels, VideoSurface, sizeof latest_.pixels);
        std::memcpy(latest_.palette, DacPalette(), sizeof latest_.palette);
        unchanged_ = 0;
    } else {
        ++unchanged_;
    }
    frameChanged_ = changed;
    StepHold(changed);
    if (hold_ == Hold::None) {
        shownHeld_ = false;
    }
}

// A pin while no button is held begins the arrow's way back under a
// cursor: the frames on the way show it at 0,0, where nobody put it.
void Session::NoteHold(const ScriptCommand& cmd) {
    if (cmd.kind != CommandKind::Move || replayingForRestore_) {
        return;
    }
    const uint64_t retrace = MachineRetraces();
    if (cmd.placing == ArrowPlacing::Pin && MouseButtonsHeld() == 0) {
        NoteAway(retrace);
        // A pin while the last way back is under way (the second placing
        // after a key): where the program has read that one's offset, it
        // still ends at the first new frame, and this one shows from its
        // own read on; otherwise the way goes on as one.
        const bool offsetRead = hold_ == Hold::Settle || (hold_ == Hold::Offset && MouseMotionReads() != holdReads_);
        if (offsetRead && awayFrom_ != NoRetrace) {
            lastWayEndsFrom_ = hold_ == Hold::Settle ? retrace : retrace + 1;
        }
        if (hold_ == Hold::None || offsetRead) {
            awayFrom_ = NoRetrace;
        }
        hold_ = Hold::Pinned;
        holdSince_ = retrace;
        pinReads_ = MouseMotionReads();
    } else if (hold_ == Hold::Pinned) {
        hold_ = Hold::Offset;
        holdReads_ = MouseMotionReads();
    }
}

// What the program shows once it has read the pin may be the arrow at 0,0,
// from the retrace start after the one that finds the read: every poll of
// the mouse waits for a retrace before it draws what it read. The first new
// frame once the offset has been read shows the arrow in its place (or
// nothing has changed for a few retraces).
void Session::StepHold(bool frameChanged) {
    if (hold_ == Hold::None) {
        return;
    }
    if (MachineRetraces() > holdSince_ + HoldRetraces) {
        EndHold();
        return;
    }
    NoteAway(MachineRetraces());
    if (hold_ == Hold::Settle && (frameChanged || --settle_ <= 0)) {
        EndHold();
    } else if (hold_ == Hold::Offset && MouseMotionReads() != holdReads_) {
        hold_ = Hold::Settle;
        settle_ = 4;
    }
}

void Session::NoteAway(uint64_t retrace) {
    if (hold_ != Hold::None && awayFrom_ == NoRetrace && MouseMotionReads() != pinReads_) {
        awayFrom_ = retrace + 1;
    }
}

void Session::EndHold() {
    hold_ = Hold::None;
    awayFrom_ = NoRetrace;
    lastWayEndsFrom_ = NoRetrace;
}

void Session::LookAhead() {
    if (runAhead_ > 0 && !ended_ && !script_ && hold_ == Hold::None && !Quiet() && SnapshotsAvailable()) {
        if (!aheadSnapshot_) {
            aheadSnapshot_ = std::make_unique<MachineSnapshot>();
        }
        TakeSnapshot(*aheadSnapshot_);
        bool reached = true;
        for (int i = 0; i < runAhead_ && reached; ++i) {
            // An end met on the way shows once it is real, never before.
            reached = MachineRun() == MachineStop::Retrace;
            ++lookedAhead_;
        }
        if (reached) {
            Display(VideoSurface, DacPalette());
        }
        RestoreSnapshot(*aheadSnapshot_);
        if (reached) {
            return;
        }
    }
    Display(Shown().pixels, Shown().palette);
}

// `pixels` and `palette` on screen from now on: the rows that differ from
// what was there are the ones a host converts again.
void Session::Display(const uint8_t* pixels, const uint8_t* palette) {
    int top = 0, bottom = Height;
    if (std::memcmp(palette, display_.palette, sizeof display_.palette) == 0) {
        auto row = [&](int y) { return std::memcmp(pixels + y * Width, display_.pixels + y * Width, Width); };
        while (top < Height && row(top) == 0) ++top;
        while (bottom > top && row(bottom - 1) == 0) --bottom;
    }
    displayChanged_ = top < bottom;
    displayTop_ = top;
    displayBottom_ = bottom;
    if (displayChanged_) {
        std::memcpy(display_.pixels, pixels, sizeof display_.pixels);
        std::memcpy(display_.palette, palette, sizeof display_.palette);
    }
}

bool Session::Quiet() const {
    return !script_ && hold_ == Hold::None && unchanged_ >= RetracesPerSecond && MouseButtonsHeld() == 0 &&
           KeyboardEmpty();
}

// ---- Snapshots, undo and redo ---------------------------------------------

// At the retrace starts the recording checks, so that one kept in a file
// can be checked against the recording when another run resumes from it.
bool Session::SnapshotDue() const {
    return undo_ && snapshotsOn_ && MachineRetraces() >= nextSnapshot_ && MachineRetraces() % RetracesPerSecond == 0 &&
           SnapshotsAvailable();
}

void Session::MaybeSnapshot() {
    if (!SnapshotDue() || program_.atRest == nullptr || !program_.atRest() || MouseButtonsHeld() != 0) {
        return;
    }
    HeldSnapshot kept;
    kept.taken = replayingForRestore_ ? timeline_.RestoreNext() : timeline_.Lines();
    kept.live = !replayingForRestore_ && timeline_.Diverged();
    std::copy(std::begin(slotLine_), std::end(slotLine_), kept.slotLine);
    kept.machine = std::make_unique<MachineSnapshot>();
    TakeSnapshot(*kept.machine);
    kept.marked = recorder_ && recorder_->Mark(kept.mark);
    kept.resumable = !replayingForRestore_ && !kept.live && timeline_.Settled() && !escaped_;
    kept.judging = timeline_.JudgingNow();
    snapshots_.push_back(std::move(kept));
    nextSnapshot_ = MachineRetraces() + SnapshotInterval;
    Thin();
}

// Old snapshots are thinned: one whose neighbours lie no further apart than
// a quarter of its age (at most MaxGap) goes, closest first. The last minute
// keeps one each quarter, where most undos go.
void Session::Thin() {
    std::sort(snapshots_.begin(), snapshots_.end(),
              [](const HeldSnapshot& a, const HeldSnapshot& b) { return a.machine->retrace < b.machine->retrace; });
    const uint64_t now = MachineRetraces();
    size_t bytes = SnapshotBytes();
    auto gap = [&](size_t i) { return snapshots_[i + 1].machine->retrace - snapshots_[i - 1].machine->retrace; };
    auto allowed = [&](size_t i) {
        return std::clamp<uint64_t>((now - snapshots_[i].machine->retrace) / 4, SnapshotInterval, MaxGap);
    };
    for (;;) {
        size_t drop = 0;
        for (size_t i = 1; i + 1 < snapshots_.size(); ++i) {
            if (gap(i) <= allowed(i) && (drop == 0 || gap(i) < gap(drop))) {
                drop = i;
            }
        }
        if (drop == 0 && bytes > MaxSnapshotBytes) {
            for (size_t i = 1; i + 1 < snapshots_.size(); ++i) {
                // gap(i) / allowed(i) < gap(drop) / allowed(drop), in whole numbers.
                if (drop == 0 || gap(i) * allowed(drop) < gap(drop) * allowed(i)) {
                    drop = i;
                }
            }
        }
        if (drop == 0) {
            return;
        }
        bytes -= HeldSnapshotBytes(snapshots_[drop]);
        snapshots_.erase(snapshots_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
}

size_t Session::HeldSnapshotBytes(const HeldSnapshot& kept) { return sizeof kept + kept.machine->Bytes(); }

size_t Session::SnapshotBytes() const {
    size_t bytes = 0;
    for (const HeldSnapshot& kept : snapshots_) {
        bytes += HeldSnapshotBytes(kept);
    }
    return bytes;
}

// The latest snapshot of the kept timeline that lies before both the
// target line and the moment asked for.
const Session::HeldSnapshot* Session::SnapshotFor(size_t target, uint64_t at) const {
    const HeldSnapshot* best = nullptr;
    for (const HeldSnapshot& kept : snapshots_) {
        if (!kept.live && kept.taken <= target && kept.machine->retrace <= at &&
            (best == nullptr || kept.machine->retrace > best->machine->retrace)) {
            best = &kept;
        }
    }
    return best;
}

bool Session::Undo() {
    UndoTimeline::Jump jump{};
    if (!undo_ || ended_ || script_ || MouseButtonsHeld() != 0 || !timeline_.PlanUndo(MachineRetraces(), jump)) {
        return false;
    }
    return Restore(jump);
}

bool Session::Redo() {
    UndoTimeline::Jump jump{};
    if (!undo_ || ended_ || script_ || MouseButtonsHeld() != 0 || !timeline_.PlanRedo(jump)) {
        return false;
    }
    return Restore(jump);
}

// The machine put back: the nearest snapshot before the moment asked for,
// or power-on, then the kept input fed at the retraces it came at, as fast
// as the machine runs, until the person has the machine again there.
bool Session::Restore(const UndoTimeline::Jump& jump) {
    // What ran since the last restore is gone, and its snapshots with it.
    std::erase_if(snapshots_, [](const HeldSnapshot& kept) { return kept.live; });
    // The recording holds the kept timeline as it was written up to here.
    const size_t intact = timeline_.Diverged() ? timeline_.Position() : timeline_.History().size();
    const HeldSnapshot* from = SnapshotsAvailable() ? SnapshotFor(jump.target, jump.at) : nullptr;
    timeline_.BeginRestore(jump, from != nullptr ? from->taken : 0);
    if (from != nullptr) {
        // The session is told anew up to the snapshot, as it was first
        // written; the feed goes on from there.
        std::copy(std::begin(from->slotLine), std::end(from->slotLine), slotLine_);
        if (recorder_) {
            // Rewound to the latest mark the recording still holds as it
            // was written (after an undo, only those before the step undone:
            // what came since told another timeline), and told on from there.
            const HeldSnapshot* marked = nullptr;
            for (const HeldSnapshot& kept : snapshots_) {
                if (kept.marked && kept.taken <= from->taken && kept.taken <= intact &&
                    (marked == nullptr || kept.taken > marked->taken)) {
                    marked = &kept;
                }
            }
            if (marked != nullptr) {
                recorder_->RewriteFrom(marked->mark, timeline_.History(), marked->taken, from->taken);
            } else {
                recorder_->Rewrite(config_, timeline_.History(), from->taken);
            }
        }
        RestoreSnapshot(*from->machine);
        ++resumes_;
        nextSnapshot_ = from->machine->retrace + SnapshotInterval;
    } else {
        std::fill(std::begin(slotLine_), std::end(slotLine_), 0);
        MachinePowerOn(config_, program_);
        if (recorder_) {
            recorder_->Restart(config_);
        }
        nextSnapshot_ = SnapshotInterval;
    }
    replayingForRestore_ = true;
    auto feed = [this](const ScriptCommand& cmd) {
        if (cmd.kind != CommandKind::Check) {  // the recorder writes its own
            Recorded(cmd, ApplyInput(cmd));
        }
    };
    bool arrived = timeline_.Feed(MachineRetraces(), feed);
    while (!arrived) {
        if (MachineRetraces() > 0 && recorder_) {
            recorder_->RetraceDone(MachineRetraces());  // a check the timeline holds already
        }
        if (!RunToRetrace()) {
            replayingForRestore_ = false;
            return true;  // the kept input ended the program: so be it
        }
        MaybeSnapshot();
        arrived = timeline_.Feed(MachineRetraces(), feed);
    }
    replayingForRestore_ = false;
    ++restores_;
    // The arrow stands where it stood then (the host puts it back under the
    // cursor); the frame is the one shown then.
    EndHold();
    unchanged_ = 0;
    shownHeld_ = false;
    if (watch_) {
        TakeFrame();
    }
    atRetrace_ = true;
    return true;
}

// ---- Resuming in another run -----------------------------------------------

namespace {

constexpr char ResumeMagic[8] = {'m', '1', '3', 'r', 'e', 's', 'u', '2'};
constexpr size_t MaxBuildIdBytes = 64;
// Older points kept beside the latest lie a minute apart at least.
constexpr uint64_t ResumeSpacing = 60 * RetracesPerSecond;

class ResumeWriter {
public:
    void Bytes(const void* data, size_t count) { out_.append(static_cast<const char*>(data), count); }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) { Bytes(&v, sizeof v); }
    void U32(uint32_t v) { Bytes(&v, sizeof v); }
    void U64(uint64_t v) { Bytes(&v, sizeof v); }
    std::string Finish() {
        U32(Crc32(0, reinterpret_cast<const uint8_t*>(out_.data()), out_.size()));
        return std::move(out_);
    }

private:
    std::string out_;
};

// Reads what ResumeWriter wrote; once a read runs past the end, every
// later one gives zeros and Ok() is false.
class ResumeReader {
public:
    explicit ResumeReader(std::string_view in) : in_(in) {}
    bool Ok() const { return ok_; }
    size_t Left() const { return in_.size() - at_; }
    std::string_view Bytes(size_t count) {
        if (!ok_ || count > Left()) {
            ok_ = false;
            return {};
        }
        std::string_view part = in_.substr(at_, count);
        at_ += count;
        return part;
    }
    template <class T>
    T Get() {
        T value{};
        std::string_view part = Bytes(sizeof value);
        if (ok_) {
            std::memcpy(&value, part.data(), sizeof value);
        }
        return value;
    }

private:
    std::string_view in_;
    size_t at_ = 0;
    bool ok_ = true;
};

void WriteConfig(ResumeWriter& out, const MachineConfig& config) {
    out.U32(config.heapBytes);
    out.U8(static_cast<uint8_t>(config.mouse));
    out.U16(config.mouseButtons);
    out.U8(config.clock.hours);
    out.U8(config.clock.minutes);
    out.U8(config.clock.seconds);
    out.U8(config.clock.hundredths);
}

// The lines before a snapshot, as the session took them: a digest that the
// recording's lines must give again for another run to resume there.
uint32_t LineDigest(uint32_t digest, const ScriptCommand& cmd, uint64_t at) {
    uint8_t bytes[22] = {};
    std::memcpy(bytes, &at, 8);
    std::memcpy(bytes + 8, &cmd.value, 8);
    std::memcpy(bytes + 16, &cmd.value2, 4);
    bytes[20] = static_cast<uint8_t>(cmd.kind);
    bytes[21] = static_cast<uint8_t>(cmd.mouse);
    return Crc32(digest, bytes, sizeof bytes);
}

bool SameConfig(ResumeReader& in, const MachineConfig& config) {
    ResumeWriter ours;
    WriteConfig(ours, config);
    std::string mine = ours.Finish();
    mine.resize(mine.size() - sizeof(uint32_t));
    return in.Bytes(mine.size()) == mine;
}

}  // namespace

// What a resume point holds, read back and found whole; the machine's own
// bytes are checked apart, by SnapshotFromFileBytes.
struct ResumePoint {
    uint64_t retrace = 0;
    uint64_t taken = 0;   // the timeline's lines before it
    uint32_t digest = 0;  // of those lines (LineDigest)
    uint32_t slotLine[KeyboardSlots] = {};
    UndoTimeline::Judging judging;
    std::vector<size_t> steps;
    // Where the recording stood, and the lines before it in InputLog's
    // form (the latest point only): a run that finds the recording's
    // bytes there unchanged reads only what follows.
    bool placed = false;
    RecordingMark mark;
    std::string_view log;
    std::string_view machine;
};

namespace {

void WriteMark(ResumeWriter& out, const RecordingMark& mark) {
    for (uint64_t v : {mark.sink.text, mark.sink.stored, mark.sink.stored2, uint64_t{mark.lines}, mark.written,
                       mark.inputs, mark.text}) {
        out.U64(v);
    }
    for (uint32_t v : {mark.sink.crc, mark.sink.storedCrc, mark.sink.crc2, mark.sink.storedCrc2}) {
        out.U32(v);
    }
}

void ReadMark(ResumeReader& in, RecordingMark& mark) {
    mark.sink.text = in.Get<uint64_t>();
    mark.sink.stored = in.Get<uint64_t>();
    mark.sink.stored2 = in.Get<uint64_t>();
    const uint64_t lines = in.Get<uint64_t>();
    mark.lines = static_cast<uint32_t>(lines);
    mark.written = in.Get<uint64_t>();
    mark.inputs = in.Get<uint64_t>();
    mark.text = in.Get<uint64_t>();
    mark.sink.crc = in.Get<uint32_t>();
    mark.sink.storedCrc = in.Get<uint32_t>();
    mark.sink.crc2 = in.Get<uint32_t>();
    mark.sink.storedCrc2 = in.Get<uint32_t>();
    if (lines != mark.lines || mark.text != mark.sink.text) {
        in.Bytes(SIZE_MAX);  // not a mark a recorder took: the point is refused
    }
}

bool SameMark(const RecordingMark& a, const RecordingMark& b) {
    const SinkMark &x = a.sink, &y = b.sink;
    return x.text == y.text && x.stored == y.stored && x.crc == y.crc && x.storedCrc == y.storedCrc &&
           x.stored2 == y.stored2 && x.crc2 == y.crc2 && x.storedCrc2 == y.storedCrc2 && a.lines == b.lines &&
           a.written == b.written && a.inputs == b.inputs && a.text == b.text;
}

// The point's parts, once its check, build and machine are found this
// run's; false otherwise.
bool ReadPoint(std::string_view point, const MachineConfig& config, ResumePoint& read) {
    if (point.size() < sizeof ResumeMagic + sizeof(uint32_t)) {
        return false;
    }
    const size_t body = point.size() - sizeof(uint32_t);
    uint32_t crc = 0;
    std::memcpy(&crc, point.data() + body, sizeof crc);
    if (Crc32(0, reinterpret_cast<const uint8_t*>(point.data()), body) != crc) {
        return false;  // damaged or cut short
    }
    ResumeReader in(point.substr(0, body));
    const std::string& build = MachineBuildId();
    if (in.Bytes(sizeof ResumeMagic) != std::string_view(ResumeMagic, sizeof ResumeMagic) ||
        in.Get<uint32_t>() != build.size() || build.empty() || in.Bytes(build.size()) != build ||
        !SameConfig(in, config)) {
        return false;  // another build, another machine
    }
    read.retrace = in.Get<uint64_t>();
    read.taken = in.Get<uint64_t>();
    read.digest = in.Get<uint32_t>();
    for (uint32_t& line : read.slotLine) {
        line = in.Get<uint32_t>();
    }
    read.judging.restPicture = in.Get<uint32_t>();
    read.judging.restKnown = in.Get<uint8_t>() != 0;
    const uint64_t stepCount = in.Get<uint64_t>();
    if (!in.Ok() || read.retrace == 0 || stepCount > read.taken || stepCount > in.Left() / sizeof(uint64_t)) {
        return false;
    }
    read.steps.resize(static_cast<size_t>(stepCount));
    for (size_t i = 0; i < read.steps.size(); ++i) {
        const uint64_t step = in.Get<uint64_t>();
        if (step >= read.taken || (i > 0 && step <= read.steps[i - 1])) {
            return false;
        }
        read.steps[i] = static_cast<size_t>(step);
    }
    read.placed = in.Get<uint8_t>() != 0;
    if (read.placed) {
        ReadMark(in, read.mark);
        read.log = in.Bytes(static_cast<size_t>(std::min<uint64_t>(in.Get<uint64_t>(), SIZE_MAX)));
    }
    const uint64_t machineBytes = in.Get<uint64_t>();
    if (!in.Ok() || machineBytes != in.Left()) {
        return false;
    }
    read.machine = in.Bytes(static_cast<size_t>(machineBytes));
    return in.Ok();
}

}  // namespace

bool ResumePointMark(std::string_view point, const MachineConfig& config, RecordingMark& mark) {
    ResumePoint read;
    if (!ReadPoint(point, config, read) || !read.placed) {
        return false;
    }
    mark = read.mark;
    return true;
}

std::unique_ptr<ScriptPlayer> RestAfterResumePoint(const std::string& name, std::string& text,
                                                   const std::vector<std::string>& points, MachineConfig& config,
                                                   KeptRecording& kept, const UnchangedBeforeMark& unchanged) {
    // The machine lines, which come before the first wait.
    const size_t firstWait = text.find("\nwait ");
    Script head, rest;
    std::string error, stored;
    RecordingMark mark;
    MachineConfig machine;
    if (points.empty() || firstWait == std::string::npos ||
        !ParseScript(std::string_view(text).substr(0, firstWait + 1), name, head, error)) {
        return nullptr;
    }
    ApplyMachineLines(head, machine);
    if (!ResumePointMark(points.front(), machine, mark) || mark.inputs == 0 || mark.text < firstWait ||
        mark.text > text.size() || !unchanged(mark, stored) ||
        !ParseScriptFrom(std::string_view(text).substr(mark.text), name, mark.lines + 1, rest, error)) {
        return nullptr;
    }
    config = machine;
    auto player = std::make_unique<ScriptPlayer>(std::move(rest), name);
    player->StartAt(mark.written);
    if (uint32_t ending = EndingEscapeLine(text); ending != 0) {
        player->DropFromLine(ending);
    }
    kept = KeptRecording{points.front(), mark, std::move(text), std::move(stored)};
    return player;
}

std::vector<const Session::HeldSnapshot*> Session::ResumableSnapshots() const {
    // Only what the recording still holds as it was written.
    const size_t intact = timeline_.Diverged() ? timeline_.Position() : timeline_.History().size();
    // Newest first: Thin keeps them in the order of their retraces.
    std::vector<const HeldSnapshot*> chosen;
    for (auto kept = snapshots_.rbegin(); kept != snapshots_.rend(); ++kept) {
        if (kept->resumable && !kept->live && kept->taken <= intact && kept->machine->retrace > 0) {
            chosen.push_back(&*kept);
        }
    }
    return chosen;
}

uint64_t Session::LatestResumePoint() const {
    const std::vector<const HeldSnapshot*> chosen = ResumableSnapshots();
    return chosen.empty() || MachineBuildId().empty() ? 0 : chosen.front()->machine->retrace;
}

std::vector<std::string> Session::ResumePoints(size_t count, std::vector<uint64_t>& retraces) const {
    std::vector<std::string> points;
    retraces.clear();
    const std::vector<const HeldSnapshot*> chosen = ResumableSnapshots();
    // The digest of the lines before each, in one pass over the history.
    std::vector<std::pair<size_t, uint32_t>> digests;
    for (const HeldSnapshot* kept : chosen) {
        digests.emplace_back(kept->taken, 0);
    }
    std::sort(digests.begin(), digests.end());
    {
        uint32_t digest = 0;
        InputLog::Cursor line = timeline_.History().begin();
        for (auto& [taken, at] : digests) {
            for (; line.Index() < taken && line != timeline_.History().end(); ++line) {
                digest = LineDigest(digest, line->cmd, line->retrace);
            }
            at = digest;
        }
    }
    auto digestOf = [&digests](size_t taken) {
        return std::lower_bound(digests.begin(), digests.end(), std::make_pair(taken, uint32_t{0}))->second;
    };
    const std::string& build = MachineBuildId();
    for (const HeldSnapshot* kept : chosen) {
        if (points.size() >= count || build.empty() || build.size() > MaxBuildIdBytes) {
            break;
        }
        if (!retraces.empty() && kept->machine->retrace + ResumeSpacing > retraces.back()) {
            continue;
        }
        std::string machine = SnapshotFileBytes(*kept->machine);
        if (machine.empty()) {
            break;
        }
        ResumeWriter out;
        out.Bytes(ResumeMagic, sizeof ResumeMagic);
        out.U32(static_cast<uint32_t>(build.size()));
        out.Bytes(build.data(), build.size());
        WriteConfig(out, config_);
        out.U64(kept->machine->retrace);
        out.U64(kept->taken);
        out.U32(digestOf(kept->taken));
        for (uint32_t line : kept->slotLine) {
            out.U32(line);
        }
        out.U32(kept->judging.restPicture);
        out.U8(kept->judging.restKnown ? 1 : 0);
        const std::vector<size_t> steps = timeline_.StepsBefore(kept->taken);
        out.U64(steps.size());
        for (size_t step : steps) {
            out.U64(step);
        }
        // The latest only: the lines before it are most of what it holds.
        const bool placed = points.empty() && kept->marked && kept->mark.text > 0;
        out.U8(placed ? 1 : 0);
        if (placed) {
            WriteMark(out, kept->mark);
            const std::string log = timeline_.History().Encoded(kept->taken);
            out.U64(log.size());
            out.Bytes(log.data(), log.size());
        }
        out.U64(machine.size());
        out.Bytes(machine.data(), machine.size());
        points.push_back(out.Finish());
        retraces.push_back(kept->machine->retrace);
    }
    return points;
}

void Session::OfferResumeAfterMark(KeptRecording kept, WholeRecording whole) {
    kept_ = std::make_unique<KeptRecording>(std::move(kept));
    whole_ = std::move(whole);
}

// The replay of the script resumed at the snapshot `point`, taken by another
// run of this build: nothing of the session is touched before every part of
// it is found true, and the machine is powered on again if its picture is
// not the recording's there.
bool Session::Resume(const std::string& point) {
    ResumePoint read;
    if (!undo_ || !snapshotsOn_ || !SnapshotsAvailable() || !ReadPoint(point, config_, read)) {
        return false;
    }
    // The recording's lines before it: input and a check at each second.
    uint64_t lines = 0, checks = 0;
    bool checksTrue = true;
    uint32_t check = 0, linesDigest = 0;
    const bool found = script_->LinesBefore(
        read.retrace,
        [&](const ScriptCommand& cmd, uint64_t at) {
            ++lines;
            linesDigest = LineDigest(linesDigest, cmd, at);
            if (cmd.kind == CommandKind::Check) {
                checksTrue = checksTrue && at == (checks + 1) * RetracesPerSecond;
                ++checks;
            }
        },
        check);
    if (!found || !checksTrue || lines != read.taken || linesDigest != read.digest ||
        checks != (read.retrace - 1) / RetracesPerSecond) {
        return false;
    }
    auto machine = RestorePoint(read, check);
    if (!machine) {
        return false;
    }
    // The session as the run that took it had it there.
    script_->LinesBefore(
        read.retrace, [this](const ScriptCommand& cmd, uint64_t at) { timeline_.Keep(cmd, at); }, check);
    timeline_.Resume(read.steps, read.judging);
    script_->SkipTo(read.retrace);
    if (recorder_) {
        recorder_->Rewrite(config_, timeline_.History(), timeline_.History().size());
    }
    Resumed(read, std::move(machine));
    return true;
}

// The same with the script the rest of the kept recording after the
// point's mark: the recording's bytes before it are the ones the run that
// took it had written there (the caller found them so), and its lines are
// the point's, which that run had kept with them.
bool Session::ResumeAfterMark() {
    ResumePoint read;
    InputLog log;
    uint32_t check = 0;
    uint64_t linesBefore = 0;
    auto none = [&linesBefore](const ScriptCommand&, uint64_t) { ++linesBefore; };
    if (!undo_ || !snapshotsOn_ || !SnapshotsAvailable() || !ReadPoint(kept_->point, config_, read) || !read.placed ||
        !SameMark(read.mark, kept_->mark) || kept_->text.size() < read.mark.text ||
        !script_->LinesBefore(read.retrace, none, check) || linesBefore != 0 ||
        !InputLog::FromEncoded(read.log, static_cast<size_t>(read.taken), log) ||
        (!log.empty() && log.end()->retrace > read.retrace)) {
        return false;
    }
    auto machine = RestorePoint(read, check);
    if (!machine) {
        return false;
    }
    timeline_.ResumeWith(std::move(log), read.steps, read.judging);
    script_->SkipTo(read.retrace);
    if (recorder_) {
        CompressedStart start;
        start.stored = kept_->stored;
        start.textBytes = read.mark.text;
        start.crc = read.mark.sink.crc;
        recorder_->Adopt(start, std::move(kept_->text), read.mark);
    }
    Resumed(read, std::move(machine));
    return true;
}

// The point's machine put in, if it stands where the point says and shows
// the recording's picture `check` there; power-on again if it does not.
std::unique_ptr<MachineSnapshot> Session::RestorePoint(const ResumePoint& read, uint32_t check) {
    auto machine = std::make_unique<MachineSnapshot>();
    std::string why;
    if (!SnapshotFromFileBytes(read.machine, *machine, why) || machine->retrace != read.retrace) {
        return nullptr;
    }
    RestoreSnapshot(*machine);
    if (MachineRetraces() != read.retrace || MachineFrameCheck() != check) {
        MachinePowerOn(config_, program_);
        return nullptr;
    }
    return machine;
}

void Session::Resumed(const ResumePoint& read, std::unique_ptr<MachineSnapshot> machine) {
    std::copy(std::begin(read.slotLine), std::end(read.slotLine), slotLine_);
    HeldSnapshot kept;
    kept.machine = std::move(machine);
    kept.taken = static_cast<size_t>(read.taken);
    std::copy(std::begin(read.slotLine), std::end(read.slotLine), kept.slotLine);
    kept.marked = recorder_ && recorder_->Mark(kept.mark);
    kept.resumable = true;
    kept.judging = read.judging;
    snapshots_.push_back(std::move(kept));
    nextSnapshot_ = read.retrace + SnapshotInterval;
    resumedAt_ = read.retrace;
}

// ---- The end --------------------------------------------------------------

// The main loop ends on the Escape it has just read: the key before the
// buffer's head, named by the line that brought it.
std::string Session::EndComment() const {
    uint8_t code = MachineExitCode();
    size_t slot = KeyboardSlotBefore(BiosReadWord(BiosKeyboardHead));
    uint16_t key = KeyboardSlotWord(slot);
    if (code == 0 && (key & 0xFF) == 0x1B && slotLine_[slot] != 0) {
        return EscapeEndComment(slotLine_[slot], code);
    }
    return "exit status " + std::to_string(code);
}

void Session::End(int status, const std::string& comment) {
    if (stale_ && atRetrace_ && !ended_) {
        TakeFrame();  // the host stands at this retrace start: it is what was shown last
    }
    Finish(status, comment);
}

void Session::Finish(int status, const std::string& comment) {
    if (ended_) {
        return;
    }
    ended_ = true;
    status_ = status;
    MachineStopAtTimePass(false);
    if (recorder_) {
        // What was shown last: the frame of the last retrace start.
        bool seen = watch_ && !unseen_ && MachineRetraces() > 0;
        recorder_->Finish(seen ? FrameCheck(latest_.pixels, latest_.palette) : MachineFrameCheck(), comment);
    }
    if (script_ && !script_->WriteAtExitDumps()) {
        status_ = ExitRefused;
    }
}
