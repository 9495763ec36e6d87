// SPDX-License-Identifier: MIT
// One session, the same for every host: it powers the machine on, runs it a
// retrace at a time, applies each retrace's input, records it with its
// checks, plays scripts and recordings in, keeps the undo timeline and its
// snapshots, restores, and knows how the run ended. A host only presents:
// it paces each retrace, shows the frame, hands over that retrace's input
// and asks, sleeps while nothing changes, and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../platform/run.h"
#include "player.h"
#include "recorder.h"
#include "undo_timeline.h"

// A kept recording whose latest snapshot marked its place in it: the
// snapshot, that mark, the recording's whole text, and its compressed
// file's bytes before the mark, found unchanged since the mark was taken
// (ResumePointMark).
struct KeptRecording {
    std::string point;
    RecordingMark mark;
    std::string text;
    std::string stored;
};

// Where the recording stood when the resume point `point` was taken, for
// a run of a machine like `config`; false for one that did not say (or that
// this build did not make, or damaged).
bool ResumePointMark(std::string_view point, const MachineConfig& config, RecordingMark& mark);

// A kept recording `text` (named `name`) as the replay of the rest after
// the mark its latest resume point (the first of `points`, newest first)
// holds, when `unchanged` finds that what the recording held before the
// mark is still there as it was then (and gives the bytes it was kept in,
// for `kept.stored`): only that rest is parsed, and `kept` gets what the
// session needs to resume there (Session::OfferResumeAfterMark), `text`
// moved into it, and `config` the recording's machine. Null, nothing
// changed, when it cannot.
using UnchangedBeforeMark = std::function<bool(const RecordingMark& mark, std::string& stored)>;
std::unique_ptr<ScriptPlayer> RestAfterResumePoint(const std::string& name, std::string& text,
                                                   const std::vector<std::string>& points, MachineConfig& config,
                                                   KeptRecording& kept, const UnchangedBeforeMark& unchanged);

// The picture a host shows: the frame and the DAC at a retrace start.
struct ShownFrame {
    uint8_t pixels[320 * 200] = {};
    uint8_t palette[768] = {};
};

// Where a host's schedule stands: retrace k is due at origin + (k - from)
// periods / speed, in the host's own milliseconds.
struct Schedule {
    double originMs = 0;
    uint64_t originRetrace = 0;

    double DueMs(uint64_t retrace, int speed) const;
    void Rebase(double nowMs, uint64_t retrace) {
        originMs = nowMs;
        originRetrace = retrace;
    }
    // When `retrace` is due, at `nowMs`: a host this far behind (a suspended
    // laptop, a busy tab) takes the schedule up from now rather than racing
    // through the retraces it missed.
    double Due(double nowMs, uint64_t retrace, int speed);
    static constexpr double MaxLagMs = 100;
};

struct ResumePoint;

class Session {
public:
    // How a script played in ends. A replay in a window hands over to the
    // person where it stops being true; a headless script ends the run.
    enum class ScriptEnd : uint8_t {
        HandOver,  // the person takes over when it is done or a check fails
        EndRun,    // status 3 when the program lets time pass after its last line; 4 on a failed check, 2 on a failed
                   // dump
    };

    Session(const Program& program, const MachineConfig& config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Set up before PowerOn -----------------------------------------
    // Every input line, the replayed ones too, goes into `recorder`.
    void SetRecorder(std::unique_ptr<Recorder> recorder) { recorder_ = std::move(recorder); }
    // `player` plays in before any other input: `speed` times as fast as
    // written, or with `unseen` as fast as the machine runs (Step returns
    // only once it is done).
    void SetScript(std::unique_ptr<ScriptPlayer> player, ScriptEnd end, int speed = 1, bool unseen = false);
    // Undo and redo, with snapshots on the way (hosts with a person).
    void KeepUndo(bool on) { undo_ = on; }
    // For tests and benchmarks: false has every restore run the machine
    // again from power-on.
    void UseSnapshots(bool on) { snapshotsOn_ = on; }
    // Whether anyone looks at Shown(): a headless run without a GIF does
    // not, and saves the comparison of every frame.
    void WatchFrames(bool on) { watch_ = on; }
    // Whether anyone looks at the frame of this retrace start (a GIF that
    // writes one in so many): where `wanted` says not, the frame is not
    // taken, unless what is shown then could still count (the arrow on its
    // way back, the run's end maybe near). A headless run only: Shown() is
    // stale between.
    void SampleFrames(std::function<bool()> wanted) { wanted_ = std::move(wanted); }
    // While a script plays unseen (a replay taken over that still holds long
    // waits, a long --continue), Step also returns at a retrace start once it
    // has run `sliceMs` by the host's clock `nowMs` (looked at every few
    // hundred retraces), so that the host stays answerable between slices:
    // PlayingUnseen() then says so. Without it, Step returns only once the
    // unseen part is done.
    void SliceUnseen(std::function<double()> nowMs, double sliceMs) {
        nowMs_ = std::move(nowMs);
        sliceMs_ = sliceMs;
    }
    // The script is a recording still being made (a drawing watched live):
    // done, it does not hand over but waits for more (FeedScript), the
    // machine standing at the retrace start its lines have reached.
    void FollowScript() { following_ = true; }
    // Run-ahead: the frame on screen is the one the machine will show `n`
    // retraces later if no other input comes (0 to 4; 0: the frame of now).
    void SetRunAhead(int n) { runAhead_ = n; }

    // ---- The run ---------------------------------------------------------
    // Power-on, and the script's lines before its first wait.
    void PowerOn();
    // The machine on to the next retrace start that the host presents; false
    // once the run has ended (Status() then says how).
    bool Step();
    // The input of this retrace start, in order. False when a key found the
    // BIOS buffer full (dropped, as the PC drops it).
    bool Input(const ScriptCommand& cmd);
    // Ends the run now (a closed window, a signal), finishing the recording
    // with `comment` and the script's at-exit dumps.
    void End(int status, const std::string& comment);

    bool Ended() const { return ended_; }
    int Status() const { return status_; }
    // Why a script ended the run (a failed check or dump, its end), if it did.
    const std::string& EndMessage() const { return endMessage_; }
    uint64_t Retrace() const { return MachineRetraces(); }

    // ---- What the host shows ---------------------------------------------
    // The frame of this retrace start. While the arrow is on its way back
    // under the cursor (by a move that pins it at 0,0), the frame before.
    const ShownFrame& Shown() const { return shownHeld_ ? shown_ : latest_; }
    // Whether the machine's frame changed at this retrace start, shown or not.
    bool FrameChanged() const { return frameChanged_; }
    // Takes the machine's frame as it is now, as each retrace start does
    // (for tests that set the frame themselves).
    void Look() { TakeFrame(); }
    // What goes on screen at this retrace start, once its input is in
    // (LookAhead): with run-ahead, the frame the machine will show that many
    // retraces later if nothing else comes, found by running it hidden from
    // a snapshot and putting it back; otherwise, and whenever that would
    // show what cannot be (the arrow on its way, a replay, an end not yet
    // real, a machine at rest), Shown(). Nothing hidden is recorded, kept
    // or shown to a GIF: those see Shown() only.
    void LookAhead();
    const ShownFrame& Displayed() const { return display_; }
    // Whether it changed at the last LookAhead, and its rows that did.
    bool DisplayChanged() const { return displayChanged_; }
    int DisplayTop() const { return displayTop_; }
    int DisplayBottom() const { return displayBottom_; }
    uint64_t LookedAhead() const { return lookedAhead_; }  // retraces run hidden so far
    // Nothing on screen has changed for a second, nothing is held or waiting
    // in the machine, and no script plays: only new input changes anything.
    bool Quiet() const;

    // ---- Scripts and replays ---------------------------------------------
    bool Scripted() const { return script_ != nullptr; }
    int Speed() const { return speed_; }
    // True once, at the first retrace start the host has after a replay
    // handed over to the person (done, or a check that failed); what it said
    // then (empty when it was done), and whether it played to its end.
    bool TakeHandOver();
    const std::string& ScriptMessage() const { return scriptMessage_; }
    bool ScriptCompleted() const { return scriptCompleted_; }
    // The person takes a replay over (a press or a key of theirs while it
    // plays): the next Step plays the rest of its input unseen, as fast as
    // the machine runs, and hands over at the retrace start after its last
    // input line; what follows that line (waits and checks, however long)
    // brings the machine nothing and is not played. The host keeps the
    // person's input until the hand-over, then applies it.
    // `character` is that of the person's keystroke (0 for a press): an
    // Escape while the rest plays unseen stops it there (StopScript).
    void TakeOverScript(uint8_t character = 0);
    bool ScriptTakenOver() const { return takenOver_; }
    // The person stops a replay where it has got to: it hands over at the
    // next retrace start, the session as far as it has played.
    void StopScript();
    bool ScriptStopped() const { return stopped_; }
    // Step returned between two slices of a script played unseen: the host
    // takes its events and shows how far it has got, but shows no frame and
    // applies no input of its own (they wait for the hand-over).
    bool PlayingUnseen() const { return script_ != nullptr && unseen_; }
    // More of a followed recording: its lines (read after its first
    // `linesBefore`), and the retrace start up to which the machine may run
    // on without more, the recording's maker being there already with no
    // input since. The lines due at this retrace start run at once.
    void FeedScript(Script more, uint32_t linesBefore, uint64_t runsTo);
    // A followed recording has no line left, and the machine stands where
    // it may: Step returns at once, until it is fed.
    bool Starved() const;
    // The retraces a followed recording holds beyond the machine: a host
    // that falls behind plays them unseen (CatchUp) and follows on.
    uint64_t ScriptAhead() const;
    void CatchUp();
    // How far a replay has played, 0 to 1: its retraces begun over those
    // its waits add up to.
    double ScriptProgress() const;
    // It as hosts show it: "42%"; while the rest plays unseen and has not
    // reached 1%, in hundredths ("0.37%"), so that a long one is seen to move.
    std::string ProgressShown() const;

    // ---- Undo and redo ---------------------------------------------------
    // The machine back to the moment just before the last input that changed
    // the picture, or forward again: resumed from the nearest snapshot before
    // that moment (or from power-on) and fed the kept input up to it. False
    // when there is no step to take (nothing happens).
    bool Undo();
    bool Redo();
    size_t UndoSteps() const { return timeline_.UndoSteps(); }
    size_t Snapshots() const { return snapshots_.size(); }
    size_t SnapshotBytes() const;
    uint64_t Restores() const { return restores_; }
    uint64_t SnapshotResumes() const { return resumes_; }  // restores that began at a snapshot
    const UndoTimeline& Timeline() const { return timeline_; }

    // ---- Resuming in another run ----------------------------------------
    // The latest snapshots a later run of this same build may resume the
    // replay of this session's recording from, newest first, each as the
    // bytes of a file kept beside the recording: at most `count`, the
    // latest and some older ones. Empty where there is none (or this build
    // cannot write one). `retraces` gets the retrace each stands at.
    std::vector<std::string> ResumePoints(size_t count, std::vector<uint64_t>& retraces) const;
    // The retrace the newest of them would stand at (0: none), found without
    // making any: a host writes them again only once it has moved.
    uint64_t LatestResumePoint() const;
    // Before PowerOn, with the recording set as the script: points to try,
    // newest first. The replay begins at the first that this build made, of
    // this machine, whose lines before it are the recording's and whose
    // picture is the recording's check there; from power-on when none is.
    void OfferResumePoints(std::vector<std::string> points) {
        offered_ = std::move(points);
        pointsOffered_ = offered_.size();
    }
    size_t ResumePointsOffered() const { return pointsOffered_ + (kept_ ? 1 : 0); }
    // Before PowerOn, in place of the whole of a kept recording as the
    // script: the rest of it after the place the snapshot `kept.point`
    // marked in it (its lines counted from there), the replay resumed
    // there without the lines before it read or written again. When the
    // snapshot does not fit after all, `whole` gives the whole recording
    // from its text, to resume from the points offered or power-on.
    using WholeRecording = std::function<std::unique_ptr<ScriptPlayer>(const std::string& text)>;
    void OfferResumeAfterMark(KeptRecording kept, WholeRecording whole);
    // The retrace the replay resumed at; 0 when it began at power-on.
    uint64_t ResumedAt() const { return resumedAt_; }

    // ---- The recording ---------------------------------------------------
    Recorder* Recording() const { return recorder_.get(); }
    void FlushRecording();
    // The session up to now, as a recording that replays to the machine's
    // picture of this moment (a picture carries it): empty unless the
    // recorder keeps its text. Once ended, the whole session with its end.
    std::string RecordingSoFar() const;

private:
    struct HeldSnapshot {
        std::unique_ptr<MachineSnapshot> machine;
        size_t taken = 0;  // the lines of the timeline before it
        // Of the timeline run since an undo, not yet history's: gone with the
        // next restore, history's own with a commit.
        bool live = false;
        uint32_t slotLine[KeyboardSlots] = {};
        // Where the recording stood then, so that a restore rewinds it
        // rather than telling it anew.
        RecordingMark mark;
        bool marked = false;
        // Taken on the kept timeline with no input waiting to be judged and
        // no Escape in: another run may resume from it.
        bool resumable = false;
        UndoTimeline::Judging judging;
    };

    bool RunToRetrace(bool unseen = false);
    bool SliceSpent() const;
    bool PlainRetrace();
    bool SnapshotDue() const;
    void FinishRetrace();
    void PlayScript();
    void HandOver(const std::string& message);
    void Apply(const ScriptCommand& cmd, bool taken);
    void Recorded(const ScriptCommand& cmd, bool taken);
    void KeepCheck();
    void TakeFrame();
    bool FrameWanted() const;
    void NoteHold(const ScriptCommand& cmd);
    void StepHold(bool frameChanged);
    void NoteAway(uint64_t retrace);
    void EndHold();
    void Display(const uint8_t* pixels, const uint8_t* palette);
    void MaybeSnapshot();
    void Thin();
    static size_t HeldSnapshotBytes(const HeldSnapshot& kept);
    // The snapshots another run may resume from: those the recording still
    // holds as they were written.
    std::vector<const HeldSnapshot*> ResumableSnapshots() const;
    const HeldSnapshot* SnapshotFor(size_t target, uint64_t at) const;
    bool Restore(const UndoTimeline::Jump& jump);
    bool Resume(const std::string& point);
    bool ResumeAfterMark();
    std::unique_ptr<MachineSnapshot> RestorePoint(const ResumePoint& read, uint32_t check);
    void Resumed(const ResumePoint& read, std::unique_ptr<MachineSnapshot> machine);
    void Finish(int status, const std::string& comment);
    std::string EndComment() const;

    Program program_;
    MachineConfig config_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<ScriptPlayer> script_;
    ScriptEnd scriptEnd_ = ScriptEnd::HandOver;
    int speed_ = 1;
    bool unseen_ = false;
    bool following_ = false;
    uint64_t runsTo_ = 0;  // a followed recording's machine may run on to this retrace start
    bool handedOver_ = false;
    bool scriptCompleted_ = false;
    bool takenOver_ = false;
    bool stopping_ = false;  // asked to stop: the hand-over comes at the next retrace start
    bool stopped_ = false;
    std::function<double()> nowMs_;
    double sliceMs_ = 0;
    double sliceStartMs_ = 0;
    std::string scriptMessage_;
    bool undo_ = false;

    bool watch_ = true;
    std::function<bool()> wanted_;
    bool stale_ = false;    // latest_ is older than this retrace start
    bool escaped_ = false;  // an Escape went in: the program may end any time

    bool ended_ = false;
    int status_ = 0;
    std::string endMessage_;
    bool atRetrace_ = false;            // the host has the retrace start the machine stands at
    bool replayingForRestore_ = false;  // a restore is feeding the kept input

    UndoTimeline timeline_;
    std::vector<HeldSnapshot> snapshots_;
    uint64_t nextSnapshot_ = 0;
    uint64_t restores_ = 0;
    uint64_t resumes_ = 0;
    bool snapshotsOn_ = true;
    std::vector<std::string> offered_;
    size_t pointsOffered_ = 0;
    std::unique_ptr<KeptRecording> kept_;
    WholeRecording whole_;
    uint64_t resumedAt_ = 0;
    // The recording's line of the key in each slot of the BIOS buffer, so
    // that the Escape that ended a session can be named.
    uint32_t slotLine_[KeyboardSlots] = {};

    ShownFrame latest_;  // the frame of the last retrace start
    // The frame shown while the arrow is on its way back, once latest_ has
    // moved on from it; Shown() is latest_ otherwise.
    ShownFrame shown_;
    bool shownHeld_ = false;
    bool frameChanged_ = false;
    uint64_t unchanged_ = 0;
    int runAhead_ = 0;
    std::unique_ptr<MachineSnapshot> aheadSnapshot_;
    ShownFrame display_;
    bool displayChanged_ = false;
    int displayTop_ = 0, displayBottom_ = 0;
    uint64_t lookedAhead_ = 0;
    // The arrow's way back under the cursor: a pin to 0,0, the offset, the
    // program's read of it, then the first new frame (or a few retraces).
    enum class Hold : uint8_t { None, Pinned, Offset, Settle };
    Hold hold_ = Hold::None;
    uint64_t holdReads_ = 0;  // the program's reads of the mouse when the offset came
    uint64_t pinReads_ = 0;   // and when the pin came
    static constexpr uint64_t NoRetrace = UINT64_MAX;
    // The first retrace start whose frame may show the arrow at 0,0; and,
    // while the way back before this one has yet to end, the first one
    // whose new frame ends it.
    uint64_t awayFrom_ = NoRetrace;
    uint64_t lastWayEndsFrom_ = NoRetrace;
    uint64_t holdSince_ = 0;
    int settle_ = 0;
};
