// SPDX-License-Identifier: MIT
#include "timelapse_recorder.h"

#include <cstdio>

#include "../../platform/machine.h"
#include "../messages.h"

// Hands each frame shown to up to two writers, the run's and a clip's, and reports their outcome
// on standard error. Feed and Complete take the owning pointer itself and reset it, so a null run_
// or clip_ means that nothing is being made there. A failure in either helper sets failed_, which
// stays set until Finish returns its opposite.
bool TimelapseRecorder::Start(const std::string& path, TimelapseFormat format, std::string& error) {
    TimelapseLook look = look_;
    look.format = format;
    runFormat_ = format;
    run_ = TimelapseWriter::Create(path, look, error);
    return run_ != nullptr;
}

void TimelapseRecorder::Feed(std::unique_ptr<TimelapseWriter>& writer, const uint8_t* frame, const uint8_t* dac) {
    if (writer && !writer->Frame(MachineNow(), frame, dac)) {
        // Path and Error belong to the writer, so the message is made before the reset destroys
        // it.
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::TimelapseStops, {writer->Path(), writer->Error()}).c_str());
        writer.reset();
        failed_ = true;
    }
}

void TimelapseRecorder::Shown(const uint8_t* frame, const uint8_t* dac) {
    if (CurrentVideoMode() != GraphicsVideoMode) {
        return;
    }
    Feed(run_, frame, dac);
    Feed(clip_, frame, dac);
}

bool TimelapseRecorder::Wants() const {
    if (CurrentVideoMode() != GraphicsVideoMode) {
        return false;
    }
    const uint64_t now = MachineNow();
    return (run_ && run_->Looks(now)) || (clip_ && clip_->Looks(now));
}

void TimelapseRecorder::ToggleClip(const uint8_t* frame, const uint8_t* dac) {
    if (clip_) {
        Complete(clip_, true);
        return;
    }
    std::string error;
    TimelapseLook look = look_;
    look.format = clipFormat_;
    clip_ = TimelapseWriter::CreateNumbered(clipFolder_, run_.get(), look, error);
    // The next toggle tries anew, as clip_ stays null; failed_ is left alone.
    if (!clip_) {
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::CannotWriteClipIn, {clipFolder_, error}).c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", Say(Text::ClipRecording, {clip_->Path()}).c_str());
    // In text mode the clip opens without a frame, and its clock waits for the first one Shown
    // passes on. Ended before that, it fails as having shown nothing.
    if (CurrentVideoMode() == GraphicsVideoMode) {
        Feed(clip_, frame, dac);
    }
}

void TimelapseRecorder::Complete(std::unique_ptr<TimelapseWriter>& writer, bool announce) {
    std::string error;
    if (writer->Finish(MachineNow(), error)) {
        if (announce) {
            // Read only after Finish, which may have given a numbered clip another name.
            lastClip_ = writer->Path();
            std::fprintf(stderr, "%s\n", writer->Path().c_str());
        }
    } else {
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::CannotWrite, {writer->Path(), error}).c_str());
        failed_ = true;
    }
    writer.reset();
}

bool TimelapseRecorder::Finish() {
    if (clip_) {
        Complete(clip_, true);
    }
    if (run_) {
        Complete(run_, false);
    }
    return !failed_;
}
