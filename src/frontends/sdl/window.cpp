#include "window.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../session/recorder.h"
#include "../session/session_file.h"
#include "window_frontend.h"

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    std::fprintf(stderr, "m13paint: %s\n", message.c_str());
    std::exit(2);
}

// The recording `path` read for a replay; its machine lines go into `config`.
std::unique_ptr<ScriptPlayer> LoadReplay(const std::string& path, MachineConfig& config, bool toEscape) {
    std::string text, error;
    Script script;
    if (!ReadScriptFile(path, text, error) || !ParseScript(text, path, script, error)) {
        Refuse(error);
    }
    config = MachineConfig{};
    ApplyMachineLines(script, config);
    uint32_t ending = toEscape ? EndingEscapeLine(text) : 0;
    auto player = std::make_unique<ScriptPlayer>(std::move(script), path);
    if (ending != 0) {
        // Up to the Escape that ended it: the picture is back, still running.
        player->DropFromLine(ending);
    }
    return player;
}

}  // namespace

Host* MakeWindow(const WindowOptions& window, const SessionOptions& session, const ProgramProbe& probe,
                 MachineConfig& config, GifRecorder* gifs) {
    // Kept for the whole process: the run ends in std::exit, never here.
    static WindowFrontend* host = nullptr;
    host = new WindowFrontend(window);
    host->SetProgramProbe(probe);
    host->SetGifs(gifs);
    std::string folder = SessionsFolder();
    if (session.continueLast) {
        std::string newest = folder.empty() ? "" : NewestSession(folder);
        if (newest.empty()) {
            Refuse("no session to continue: none is kept in " + (folder.empty() ? "the sessions folder" : folder));
        }
        host->SetReplay(LoadReplay(newest, config, true), 1, true);
    } else if (!session.replay.empty()) {
        host->SetReplay(LoadReplay(session.replay, config, true), session.speed, false);
    }

    std::string error;
    std::unique_ptr<SessionSink> sink;
    std::string name;
    if (!session.record.empty()) {
        bool compress = session.record.size() > 3 && session.record.ends_with(".gz");
        sink = CreateSessionFile(session.record, compress, error);
        if (!sink) {
            Refuse("cannot write the recording " + session.record + ": " + error);
        }
        name = session.record;
    }
    if (session.keep) {
        std::string path = NewSessionPath(folder, error);
        std::unique_ptr<SessionSink> kept;
        if (!path.empty()) {
            PruneSessions(folder, KeptSessions - 1);
            kept = CreateSessionFile(path, true, error);
        }
        if (!kept) {
            std::fprintf(stderr, "m13paint: cannot keep this session%s%s: %s; it goes on unkept\n",
                         path.empty() ? "" : " in ", path.c_str(), error.c_str());
        } else if (sink) {
            sink = std::make_unique<TeeSink>(std::move(sink), std::move(kept));
        } else {
            sink = std::move(kept);
            name = path;
        }
    }
    if (sink) {
        host->SetRecorder(std::make_unique<Recorder>(std::move(sink), name));
    }
    host->SetConfig(config);
    return host;
}
