// SPDX-License-Identifier: MIT
#include "headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "../dump.h"
#include "../exit_status.h"
#include "../gif/timelapse_recorder.h"
#include "../keeper.h"
#include "../messages.h"
#include "../process_streams.h"
#include "../session/session.h"
#include "../session/session_file.h"
#include "../shown.h"

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    std::fprintf(stderr, "m13paint: %s\n", message.c_str());
    std::exit(ExitRefused);
}

bool IsScreenshot(const ScriptCommand& cmd) {
    return cmd.kind == CommandKind::Screenshot || cmd.kind == CommandKind::AtExitScreenshot;
}

// Whether a screenshot line of `script` writes a PNG, which carries the session.
bool TakesPictures(const Script& script) {
    for (const ScriptCommand& cmd : script.commands) {
        if (IsScreenshot(cmd) && script.File(cmd).ends_with(".png")) {
            return true;
        }
    }
    return false;
}

volatile std::sig_atomic_t StopSignal = 0;

void NoteStop(int signal) { StopSignal = signal; }

// Statuses past this stand for the signal that ended the run.

}  // namespace

int RunHeadless(const char* path, MachineConfig config, const Program& program, TimelapseRecorder* gifs,
                const PngChoices& png, bool allowDumps) {
    Script script;
    std::string error;
    // The name as messages show it: a file name may hold any bytes.
    const std::string shown = ShownWord(path, MaxShownPath);
    // A script near the size limit is millions of lines: running out of
    // memory for them is a refusal like any other.
    try {
        std::string text;
        ScriptFileKind kind = ScriptFileKind::Script;
        if (!ReadScriptFile(path, text, error, &kind)) {
            Refuse(error);
        }
        const std::string onto = NoteInputFile("--script", path);
        if (!onto.empty()) {
            Refuse(onto);
        }
        if (!ParseScript(text, shown, script, error)) {
            Refuse(error);
        }
        // A picture's session is a recording whether it says so or not.
        const ScriptCommand* dump = allowDumps || kind == ScriptFileKind::Script ? nullptr : FirstDump(script);
        if (dump != nullptr) {
            Refuse(Say(Text::ScriptWritesFiles,
                       {shown + ":" + std::to_string(dump->line), ShownWord(script.File(*dump), MaxShownPath)}));
        }
    } catch (const std::bad_alloc&) {
        Refuse(Say(Text::ScriptTooLarge, {shown}));
    }
    ApplyMachineLines(script, config);
    const bool pictures = TakesPictures(script);
    auto player = std::make_unique<ScriptPlayer>(std::move(script), shown);

    Session session(program, config);
    player->SetDumpWriter([&](const ScriptCommand& cmd, const std::string& file, std::string& why) {
        if (!IsScreenshot(cmd)) {
            return WriteRawDump(file, TextPage, TextPageSize, why);
        }
        PngChoices choices = png;
        std::string recording;
        if (file.ends_with(".png")) {
            recording = session.RecordingSoFar();
            choices.session = recording;
        }
        return WriteFrameDump(file, VideoSurface, DacPalette(), why, choices);
    });
    if (pictures) {
        // Kept in memory only, for the pictures to carry.
        auto recorder = std::make_unique<Recorder>(nullptr, shown);
        recorder->KeepText(true);
        session.SetRecorder(std::move(recorder));
    }
    session.SetScript(std::move(player), Session::ScriptEnd::EndRun);
    session.WatchFrames(gifs != nullptr);
    if (gifs != nullptr) {
        session.SampleFrames([gifs] { return gifs->Wants(); });
    }
    // Not restarted: a dump waiting for a FIFO's reader ends its wait.
    CatchStopSignals(NoteStop);
    SetOutputStopNote(&StopSignal);
    session.PowerOn();
    while (session.Step()) {
        if (StopSignal != 0) {
            session.End(ExitSignalled + StopSignal, "stopped by a signal");
            break;
        }
        if (gifs != nullptr) {
            gifs->Shown(session.Shown().pixels, session.Shown().palette);
        }
    }
    if (!session.EndMessage().empty()) {
        std::fprintf(stderr, "m13paint: %s\n", session.EndMessage().c_str());
    }
    int status = session.Status();
    if (StopSignal != 0 && status <= ExitSignalled) {
        status = ExitSignalled + StopSignal;  // it ended the run, whatever else failed on the way
    }
    std::fflush(stdout);
    // A lost GIF fails a run that would otherwise have gone well.
    if (gifs != nullptr && !gifs->Finish() && (status == 0 || status == ExitScriptRanOut)) {
        status = ExitRefused;
    }
    if (status > ExitSignalled) {
        std::signal(status - ExitSignalled, SIG_DFL);
        std::raise(status - ExitSignalled);
    }
    return status;
}
