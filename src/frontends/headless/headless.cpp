#include "headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "../dump.h"
#include "../gif/gif_recorder.h"
#include "../session/player.h"
#include "../session/scripted_host.h"
#include "../session/session_file.h"
#include "../shown.h"

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    std::fprintf(stderr, "m13paint: %s\n", message.c_str());
    std::exit(2);
}

bool WriteDump(const ScriptCommand& cmd, const std::string& file, std::string& error) {
    bool screenshot = cmd.kind == CommandKind::Screenshot || cmd.kind == CommandKind::AtExitScreenshot;
    return screenshot ? WriteFrameDump(file, VideoSurface, DacPalette(), error)
                      : WriteRawDump(file, TextPage, TextPageSize, error);
}

// A signal that asks the run to end (SIGTERM, SIGINT, SIGHUP): it ends at
// the next moment the program lets time pass, with its at-exit dumps, and
// then by the signal itself, as the one who sent it expects.
volatile std::sig_atomic_t StopSignal = 0;

void NoteStop(int signal) { StopSignal = signal; }

// Statuses past this stand for the signal that ended the run.
constexpr int SignalStatus = 128;

}  // namespace

Host* OpenHeadless(const char* path, MachineConfig& config, GifRecorder* gifs) {
    Script script;
    std::string error;
    // The name as messages show it: a file name may hold any bytes.
    const std::string shown = ShownWord(path, MaxShownPath);
    // A script near the size limit is millions of lines: running out of
    // memory for them is a refusal like any other.
    try {
        std::string text;
        if (!ReadScriptFile(path, text, error)) {
            Refuse(error);
        }
        if (!ParseScript(text, shown, script, error)) {
            Refuse(error);
        }
    } catch (const std::bad_alloc&) {
        Refuse("not enough memory to read script " + shown);
    }
    ApplyMachineLines(script, config);
    // Kept for the whole process: the run ends in std::exit, never here.
    static ScriptPlayer* player = nullptr;
    player = new ScriptPlayer(std::move(script), shown);
    player->SetDumpWriter(WriteDump);
    static ScriptedHost* host = nullptr;
    host = new ScriptedHost([gifs](int status) {
        // A lost GIF fails a run that would otherwise have gone well.
        if (gifs != nullptr && !gifs->Finish() && (status == 0 || status == 3)) {
            status = 2;
        }
        if (status > SignalStatus) {
            std::fflush(stdout);
            std::signal(status - SignalStatus, SIG_DFL);
            std::raise(status - SignalStatus);
        }
        std::exit(status);
    });
    host->SetPlayer(player, true);
    host->SetTimeHook([](TimePass) {
        if (StopSignal != 0) {
            host->End(SignalStatus + StopSignal);
        }
    });
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, NoteStop);
    }
    if (gifs != nullptr) {
        // After the script's lines: the frame a screenshot line takes now.
        host->SetGenerator([gifs](uint64_t) { gifs->Shown(VideoSurface, DacPalette()); });
    }
    return host;
}
