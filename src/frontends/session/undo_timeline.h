// SPDX-License-Identifier: MIT
// A session's input kept for undo and redo, as any host keeps it: every
// input (and every check the recording wrote) in order with its retrace;
// which of them changed the picture; where the machine stands on that
// timeline; and, during an undo or redo, what to feed the machine run again
// from power-on until the moment asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "input_log.h"
#include "script.h"

// What a host may ask of the program, for undo: whether it is at rest in
// its main loop, and a check of its picture then (without the arrow). The
// host itself never reads the program's memory; main gives it these.
struct ProgramProbe {
    bool (*atRest)() = nullptr;
    void (*picture)(uint8_t* picture) = nullptr;  // 64,000 bytes
};

class UndoTimeline {
public:
    // The timeline history()[0..position()) is what the machine has run;
    // after an undo the rest is what redo brings back, and the lines since
    // (live) wait until one of them changes the picture.
    const InputLog& History() const { return history_; }
    size_t Position() const { return position_; }
    // How many lines of the timeline the machine has run, live ones too.
    size_t Lines() const { return position_ + live_.size(); }
    // True after an undo, until a change of the picture cuts the redo.
    bool Diverged() const { return position_ < history_.size(); }

    // An input (or a check line) the machine took at `retrace`.
    void Keep(const ScriptCommand& cmd, uint64_t retrace);
    // At a retrace start: whether the first left press or Enter not yet
    // judged changed the picture, once the program is at rest again with
    // the input taken (the picture compared with the one before it).
    void Judge(uint64_t retrace, const ProgramProbe& probe);
    size_t UndoSteps() const;

    // An undo or redo: the line to stop before and the retrace at which the
    // person has the machine again. False when there is nothing to do.
    struct Jump {
        size_t target;
        uint64_t at;
    };
    bool PlanUndo(uint64_t now, Jump& jump);
    bool PlanRedo(Jump& jump) const;

    // A restore begins at line `from` (0 from power-on, or a snapshot's);
    // the live lines are dropped and the picture is judged anew.
    void BeginRestore(const Jump& jump, size_t from);
    bool Restoring() const { return restoring_; }
    size_t RestoreNext() const { return restoreNext_; }
    // Feeds the lines due by `retrace` to `apply`; true once the person has
    // the machine again (then the timeline stands at the jump's target).
    bool Feed(uint64_t retrace, const std::function<void(const ScriptCommand&)>& apply);

    // How the picture is judged at this moment, for a snapshot another run
    // may resume from: only once no input waits to be judged.
    struct Judging {
        uint32_t restPicture = 0;
        bool restKnown = false;
    };
    bool Settled() const { return !candidate_.active && !restoring_; }
    Judging JudgingNow() const { return Judging{restPicture_, restKnown_}; }
    // The lines of history that changed the picture, before line `count`.
    std::vector<size_t> StepsBefore(size_t count) const;
    // Resumed where another run stood, its lines kept already: `steps` are
    // those of them that changed the picture (ascending, each a line kept),
    // and `judging` how the picture was judged then. False, and nothing
    // changed, when `steps` are not such lines.
    bool Resume(const std::vector<size_t>& steps, const Judging& judging);
    // The same, with `lines` the whole timeline so far, in place of keeping
    // them one by one.
    bool ResumeWith(InputLog lines, const std::vector<size_t>& steps, const Judging& judging);

    // Called with the old position when something after an undo changed the
    // picture and the steps undone are cut.
    void OnCommit(std::function<void(size_t position)> listener) { onCommit_ = std::move(listener); }

private:
    void Commit();

    InputLog history_;
    size_t position_ = 0;
    InputLog live_;
    std::vector<size_t> points_;  // lines of history_ that changed the picture
    struct Candidate {
        bool active = false;
        size_t index = 0;
        uint64_t retrace = 0;
    } candidate_;
    uint32_t restPicture_ = 0;
    bool restKnown_ = false;
    bool restoring_ = false;
    size_t restoreTarget_ = 0;
    size_t restoreNext_ = 0;
    // At restoreNext_, kept from one retrace to the next: a restore reads
    // the history once, in order. Nothing changes the history meanwhile.
    InputLog::Cursor feed_;
    uint64_t restoreAt_ = 0;
    uint64_t undoneAt_ = 0;  // where the newest timeline stood when it was undone
    std::function<void(size_t)> onCommit_;
};
