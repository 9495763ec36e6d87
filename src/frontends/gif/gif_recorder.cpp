// SPDX-License-Identifier: MIT
#include "gif_recorder.h"

#include <cstdio>

#include "../../platform/machine.h"

namespace {

// Passes the frames a host shows to up to two GIF writers, the run's and a clip's, which share
// scale and speed but start and end apart. Frames go in only in mode 13h, stamped with machine
// time. A writer that fails is dropped while the other goes on, and failed_ keeps the failure for
// Finish to return.
constexpr uint8_t GraphicsMode = 0x13;

}  // namespace

bool GifRecorder::Start(const std::string& path, std::string& error) {
    run_ = GifWriter::Create(path, scale_, speed_, error);
    return run_ != nullptr;
}

void GifRecorder::Feed(std::unique_ptr<GifWriter>& gif, const uint8_t* frame, const uint8_t* dac) {
    if (gif && !gif->Frame(MachineNow(), frame, dac)) {
        std::fprintf(stderr, "m13paint: cannot write %s: %s; the GIF stops here and the run goes on\n",
                     gif->Path().c_str(), gif->Error().c_str());
        // Frame has already abandoned the file; emptying the member keeps the message from
        // repeating at the next retrace.
        gif.reset();
        failed_ = true;
    }
}

void GifRecorder::Shown(const uint8_t* frame, const uint8_t* dac) {
    if (CurrentVideoMode() != GraphicsMode) {
        return;
    }
    Feed(run_, frame, dac);
    Feed(clip_, frame, dac);
}

bool GifRecorder::Wants() const {
    if (CurrentVideoMode() != GraphicsMode) {
        return false;
    }
    const uint64_t now = MachineNow();
    return (run_ && run_->Looks(now)) || (clip_ && clip_->Looks(now));
}

void GifRecorder::ToggleClip(const uint8_t* frame, const uint8_t* dac) {
    if (clip_) {
        Complete(clip_, true);
        return;
    }
    std::string error;
    clip_ = GifWriter::CreateNumbered(run_.get(), scale_, speed_, error);
    if (!clip_) {
        std::fprintf(stderr, "m13paint: cannot write a GIF clip here: %s\n", error.c_str());
        return;
    }
    std::fprintf(stderr, "%s: recording; Ctrl+F12 again stops it\n", clip_->Path().c_str());
    // In text mode the clip stays empty until Shown brings a mode 13h frame; ending it before then
    // counts as a failure.
    if (CurrentVideoMode() == GraphicsMode) {
        Feed(clip_, frame, dac);
    }
}

void GifRecorder::Complete(std::unique_ptr<GifWriter>& gif, bool announce) {
    std::string error;
    if (gif->Finish(MachineNow(), error)) {
        if (announce) {
            // Read after Finish, which changes the path when another file took the reserved name.
            lastClip_ = gif->Path();
            std::fprintf(stderr, "%s\n", gif->Path().c_str());
        }
    } else {
        std::fprintf(stderr, "m13paint: cannot write %s: %s\n", gif->Path().c_str(), error.c_str());
        failed_ = true;
    }
    gif.reset();
}

bool GifRecorder::Finish() {
    if (clip_) {
        Complete(clip_, true);
    }
    if (run_) {
        Complete(run_, false);
    }
    return !failed_;
}
