// SPDX-License-Identifier: MIT
#include "window.h"

#include <csignal>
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

// A signal that asks the run to end (SIGTERM, SIGINT, SIGHUP): the window
// finishes its recording and GIFs first.
volatile std::sig_atomic_t StopSignal = 0;

void NoteStop(int signal) { StopSignal = signal; }

}  // namespace

int RunWindow(const WindowOptions& window, const SessionOptions& session, MachineConfig config, const Program& program,
              GifRecorder* gifs) {
    std::string folder = SessionsFolder();
    std::unique_ptr<ScriptPlayer> replay;
    if (session.continueLast) {
        std::string newest = folder.empty() ? "" : NewestSession(folder);
        if (newest.empty()) {
            Refuse("no session to continue: none is kept in " + (folder.empty() ? "the sessions folder" : folder));
        }
        replay = LoadReplay(newest, config, true);
    } else if (!session.replay.empty()) {
        replay = LoadReplay(session.replay, config, true);
    }
    Session run(program, config);
    run.KeepUndo(true);
    run.SetRunAhead(session.runAhead);
    if (replay) {
        run.SetScript(std::move(replay), Session::ScriptEnd::HandOver, session.continueLast ? 1 : session.speed,
                      session.continueLast);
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
        run.SetRecorder(std::make_unique<Recorder>(std::move(sink), name));
    }
    WindowFrontend frontend(window, run);
    frontend.SetGifs(gifs);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, NoteStop);
    }
    frontend.SetStopNote(&StopSignal);
    const int status = frontend.Run();
    if (StopSignal != 0) {
        // Ended by the signal itself, as the one who sent it expects.
        std::fflush(stdout);
        std::signal(StopSignal, SIG_DFL);
        std::raise(StopSignal);
    }
    return status;
}
