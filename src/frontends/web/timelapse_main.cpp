// SPDX-License-Identifier: MIT
// The page's timelapse maker, run in a worker of its own: it replays the
// page's session unseen on a machine of its own, as a headless run of it
// would, and hands every frame shown to the same timelapse writer as the
// native --timelapse, which writes into the worker's memory. The page's
// drawing is never touched: stopping is ending the worker.
#include <emscripten.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "frontends/gif/timelapse_recorder.h"
#include "frontends/session/script_reading.h"
#include "frontends/session/session.h"

// The bodies below are JavaScript, which the C++ formatter would mangle.
// clang-format off
// What the worker was asked: the session's text and the timelapse's look.
EM_JS(size_t, lapse_text_size, (), { return Module.lapse.text.length; });
EM_JS(void, lapse_text_copy, (char* out), { HEAPU8.set(Module.lapse.text, out); });
EM_JS(int, lapse_number, (const char* which), { return Module.lapse[UTF8ToString(which)] | 0; });
// Between two slices: how far the replay has got (0 to 1), and the worker's
// turn to answer and, for a video, to let its encoder catch up.
EM_ASYNC_JS(void, lapse_pause, (double done), { await Module.lapse.pause(done); });
EM_JS(void, lapse_done, (const uint8_t* bytes, size_t size), { Module.lapse.done(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, lapse_failed, (const char* why), { Module.lapse.failed(UTF8ToString(why)); });
// clang-format on

namespace {

// A slice of the replay: well within the 50 ms a task may take, so that the
// worker answers (and a video's encoder keeps up) between two.
constexpr double SliceMs = 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> chunk(1 << 16);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

int Fail(const std::string& why) {
    lapse_failed(why.c_str());
    return 0;
}

}  // namespace

int main() {
    std::string text(lapse_text_size(), '\0');
    lapse_text_copy(text.data());
    TimelapseFormat format = TimelapseFormat::Gif;
    switch (lapse_number("format")) {
        case 1: format = TimelapseFormat::WebP; break;
        case 2: format = TimelapseFormat::Mp4; break;
        case 3: format = TimelapseFormat::WebM; break;
        default: break;
    }
    const TimelapseLook look{format, lapse_number("scale"), lapse_number("speed"), lapse_number("aspect") != 0};

    // Read by the same rules as the page reads a recording it replays.
    const std::string name = "the drawing";
    Script script;
    std::string error;
    ScriptFileKind kind;
    if (!ScriptFromFile(text, name, kind, error) || !ParseScript(text, name, script, error)) {
        return Fail("cannot replay " + error);
    }
    MachineConfig config;
    ApplyMachineLines(script, config);

    const std::string path = std::string("/timelapse.") + TimelapseExtension(format);
    TimelapseRecorder recorder(look, format);
    if (!recorder.Start(path, format, error)) {
        return Fail(error);
    }
    Session session(M13Program(), config);
    session.SetScript(std::make_unique<ScriptPlayer>(std::move(script), name), Session::ScriptEnd::EndRun);
    session.WatchFrames(true);
    session.SampleFrames([&recorder] { return recorder.Wants(); });
    session.PowerOn();
    double sliceEnd = emscripten_get_now() + SliceMs;
    while (session.Step()) {
        recorder.Shown(session.Shown().pixels, session.Shown().palette);
        if (recorder.Failed()) {
            return Fail("the timelapse could not be made");  // the recorder has said why
        }
        if (emscripten_get_now() >= sliceEnd) {
            lapse_pause(session.ScriptProgress());
            sliceEnd = emscripten_get_now() + SliceMs;
        }
    }
    std::vector<uint8_t> bytes;
    if (!recorder.Finish() || !ReadFile(path, bytes)) {
        return Fail("the timelapse could not be made");
    }
    lapse_done(bytes.data(), bytes.size());
    return 0;
}
