// SPDX-License-Identifier: MIT
#include "gif_recorder.h"

#include <cstdio>
#include <filesystem>

#include "../../platform/machine.h"

namespace {

constexpr uint8_t GraphicsMode = 0x13;

}  // namespace

std::string NumberedName(const char* extension, const std::string& taken) {
    for (int n = 1;; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "m13paint-%03d.%s", n, extension);
        std::error_code ignored;
        if (name != taken && !std::filesystem::exists(name, ignored)) {
            return name;
        }
    }
}

bool GifRecorder::Start(const std::string& path, std::string& error) {
    run_ = GifWriter::Create(path, scale_, speed_, error);
    runPath_ = path;
    return run_ != nullptr;
}

void GifRecorder::Feed(std::unique_ptr<GifWriter>& gif, const uint8_t* frame, const uint8_t* dac) {
    if (gif && !gif->Frame(MachineNow(), frame, dac)) {
        std::fprintf(stderr, "m13paint: cannot write %s: %s; the GIF stops here and the run goes on\n",
                     gif->Path().c_str(), gif->Error().c_str());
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

void GifRecorder::ToggleClip(const uint8_t* frame, const uint8_t* dac) {
    if (clip_) {
        Complete(clip_, true);
        return;
    }
    std::string name = NumberedName("gif", runPath_);
    std::string error;
    clip_ = GifWriter::Create(name, scale_, speed_, error);
    if (!clip_) {
        std::fprintf(stderr, "m13paint: cannot write %s: %s\n", name.c_str(), error.c_str());
        return;
    }
    std::fprintf(stderr, "%s: recording; Ctrl+F12 again stops it\n", name.c_str());
    if (CurrentVideoMode() == GraphicsMode) {
        Feed(clip_, frame, dac);
    }
}

void GifRecorder::Complete(std::unique_ptr<GifWriter>& gif, bool announce) {
    std::string error;
    if (gif->Finish(MachineNow(), error)) {
        if (announce) {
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
