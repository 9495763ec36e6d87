// SPDX-License-Identifier: MIT
#include "window.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../exit_status.h"
#include "../keeper.h"
#include "../live/live_sender.h"
#include "../messages.h"
#include "../process_streams.h"
#include "../session/input.h"
#include "../session/recorder.h"
#include "../session/session.h"
#include "../session/session_file.h"
#include "../shown.h"
#include "window_frontend.h"

namespace {

[[noreturn]] void Refuse(const std::string& message) {
    std::fprintf(stderr, "m13paint: %s\n", message.c_str());
    std::exit(ExitRefused);
}

// The recording `path` read and parsed; false with a message.
bool ReadRecording(const std::string& path, std::string& text, Script& script, std::string& error,
                   FileOrigin origin = FileOrigin::Sent) {
    return ReadScriptFile(path, text, error, nullptr, origin) && ParseScript(text, path, script, error);
}

// One input command is enough; a recording of waits alone does not count.
bool HoldsInput(const Script& script) {
    for (const ScriptCommand& cmd : script.commands) {
        if (IsInput(cmd.kind)) {
            return true;
        }
    }
    return false;
}

// The recording read for a replay; its machine lines go into `config`.
// `option` names how the run came to read `path`, in the refusal of a file
// it writes there.
std::unique_ptr<ScriptPlayer> LoadReplay(const char* option, const std::string& path, const std::string& text,
                                         Script script, MachineConfig& config, bool toEscape) {
    const std::string onto = NoteInputFile(option, path);
    if (!onto.empty()) {
        Refuse(onto);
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

std::unique_ptr<ScriptPlayer> LoadReplay(const char* option, const std::string& path, MachineConfig& config) {
    std::string text, error;
    Script script;
    if (!ReadRecording(path, text, script, error)) {
        Refuse(error);
    }
    return LoadReplay(option, path, text, std::move(script), config, true);
}

bool AllDigits(const std::string& text) {
    // At most nine digits, so std::stoul cannot overflow or throw. A longer run of digits, or an
    // empty string, is not taken as a number.
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The session --continue names: a kept one by its number in --sessions,
// a file, or the newest kept session that holds input, the empty or
// unreadable ones before it passed over with a word.
// `keptPath` is set to the kept session chosen, beside which its snapshots
// may lie (not a file named, which may be someone else's), and `points` to
// those snapshots. A kept session whose latest snapshot fits is read from
// there on only: `kept` then holds it.
std::unique_ptr<ScriptPlayer> LoadContinued(const SessionOptions& session, const std::string& folder,
                                            MachineConfig& config, std::string& keptPath,
                                            std::vector<std::string>& points, std::optional<KeptRecording>& kept) {
    std::vector<std::string> sessions = folder.empty() ? std::vector<std::string>() : KeptSessionsNewestFirst(folder);
    const std::string where = folder.empty() ? Say(Text::TheSessionsFolder) : folder;
    std::vector<std::string> candidates;
    if (AllDigits(session.continueWhich)) {
        size_t n = std::stoul(session.continueWhich);
        if (n == 0 || n > sessions.size()) {
            Refuse(Say(Text::NoKeptSessionNumbered, {session.continueWhich, std::to_string(sessions.size()), where}));
        }
        candidates.push_back(sessions[n - 1]);
    } else if (!session.continueWhich.empty()) {
        // Someone's file, a picture maybe: only the snapshots the folder
        // keeps of the same drawing are offered, never any beside it.
        std::string text, error;
        Script script;
        if (!ReadRecording(session.continueWhich, text, script, error)) {
            Refuse(error);
        }
        points = ResumePointsForRecording(folder, text);
        return LoadReplay("--continue", session.continueWhich, text, std::move(script), config, true);
    } else {
        candidates = sessions;
    }
    const bool named = candidates.size() == 1 && !session.continueWhich.empty();
    for (const std::string& path : candidates) {
        std::string text, error;
        if (!ReadScriptFile(path, text, error, nullptr, FileOrigin::OwnKeptSession)) {
            if (named) {
                Refuse(error);
            }
            std::fprintf(stderr, "m13paint: %s\n", Say(Text::PassingOverUnreadable, {error}).c_str());
            continue;
        }
        keptPath = path;
        points = ReadResumePoints(path);
        KeptRecording found;
        if (auto rest = KeptRestAfterSnapshot(path, text, points, config, found)) {
            const std::string onto = NoteInputFile("--continue", path);
            if (!onto.empty()) {
                Refuse(onto);
            }
            kept = std::move(found);
            return rest;
        }
        Script script;
        if (!ParseScript(text, path, script, error)) {
            if (named) {
                Refuse(error);
            }
            std::fprintf(stderr, "m13paint: %s\n", Say(Text::PassingOverUnreadable, {error}).c_str());
            continue;
        }
        if (!named && !HoldsInput(script)) {
            std::fprintf(stderr, "m13paint: %s\n",
                         Say(Text::PassingOverEmpty, {ShownWord(path, MaxShownPath)}).c_str());
            continue;
        }
        return LoadReplay("--continue", path, text, std::move(script), config, true);
    }
    keptPath.clear();
    points.clear();
    Refuse(Say(Text::NoSessionToContinue, {where}));
}

// A duration as --sessions shows it: 1:02:03.
std::string HoursMinutesSeconds(uint64_t secs) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(secs / 3600),
                  static_cast<unsigned long long>(secs / 60 % 60), static_cast<unsigned long long>(secs % 60));
    return text;
}

// `text` padded with blanks to `width` characters, on the right when
// `left` aligns it left: a column heading, whatever its language.
std::string Padded(const std::string& text, size_t width, bool left) {
    const size_t shown = TextWidth(text);
    const std::string blanks(shown < width ? width - shown : 0, ' ');
    return left ? text + blanks : blanks + text;
}

// A signal that asks the run to end (SIGTERM, SIGINT, SIGHUP): the window
// finishes its recording and GIFs first.
volatile std::sig_atomic_t StopSignal = 0;

constexpr int LiveEndWaitMs = 1000;

// Does no more than store the number, as little else is allowed inside a signal handler.
void NoteStop(int signal) { StopSignal = signal; }

}  // namespace

int RunWindow(const WindowOptions& window, const SessionOptions& session, MachineConfig config, const Program& program,
              TimelapseRecorder* gifs) {
    std::string folder = SessionsFolder();
    std::unique_ptr<ScriptPlayer> replay;
    std::string continued;
    std::vector<std::string> points;
    std::optional<KeptRecording> since;
    if (session.continueLast) {
        replay = LoadContinued(session, folder, config, continued, points, since);
    } else if (!session.replay.empty()) {
        replay = LoadReplay("--replay", session.replay, config);
    }
    // The window, for the kept session to ask whether there is one yet:
    // cleared once the window is gone, before the session ends and closes
    // its recording.
    const WindowFrontend* shown = nullptr;
    Session run(program, config);
    run.KeepUndo(true);
    run.SetRunAhead(session.runAhead);
    if (replay) {
        run.SetScript(std::move(replay), Session::ScriptEnd::HandOver, session.continueLast ? 1 : session.speed,
                      session.continueLast);
        if (since) {
            run.OfferResumeAfterMark(std::move(*since), [continued](const std::string& text) {
                std::string error;
                std::unique_ptr<ScriptPlayer> whole = WholeKeptRecording(continued, text, error);
                if (!whole) {
                    Refuse(error);
                }
                return whole;
            });
        }
        run.OfferResumePoints(std::move(points));
    }

    std::string error;
    std::unique_ptr<SessionSink> sink;
    std::string name;
    if (!session.record.empty()) {
        bool compress = session.record.size() > 3 && session.record.ends_with(".gz");
        if (RewritablePath(session.record, error)) {
            sink = CreateSessionFile(session.record, compress, error);
        }
        if (!sink) {
            Refuse(Say(Text::CannotWriteRecording, {session.record, error}));
        }
        name = session.record;
    }
    // Kept once the run has a window and an input: a start without a display,
    // or one that ends at start-up, leaves nothing and prunes nothing.
    PendingKeptSession* kept = nullptr;
    if (session.keep) {
        auto pending = std::make_unique<PendingKeptSession>(folder, [&shown, &run] {
            return shown != nullptr && shown->Window() != nullptr && run.Recording() != nullptr &&
                   run.Recording()->Inputs() > 0;
        });
        kept = pending.get();
        if (sink) {
            sink = std::make_unique<TeeSink>(std::move(sink), std::move(pending));
        } else {
            sink = std::move(pending);
            name = Say(Text::KeptInFolder, {folder});
        }
    }
    // Always a recorder, if only in memory: F12's pictures carry the session.
    auto recorder = std::make_unique<Recorder>(std::move(sink), name);
    recorder->KeepText(true);
    run.SetRecorder(std::move(recorder));
    // Live from the start: the link said before the window opens.
    std::unique_ptr<LiveSender> live;
    if (!session.live.empty()) {
        LiveAddress address;
        if (!ParseLiveAddress(session.live, address, error) || !(live = LiveSender::Start(address, error))) {
            Refuse(Say(Text::LiveCannotStart, {error}));
        }
        std::fprintf(stderr, "m13paint: %s\n", Say(Text::LiveLink, {live->Link()}).c_str());
    }
    WindowFrontend frontend(window, run);
    shown = &frontend;
    frontend.SetLive(live.get());
    frontend.SetGifs(gifs);
    // Not restarted, as in a headless run: a wait ends on the signal.
    CatchStopSignals(NoteStop);
    frontend.SetStopNote(&StopSignal);
    auto keptWords = [&kept, &run]() -> std::string {
        if (kept == nullptr || !kept->Kept() || run.Recording() == nullptr || run.Recording()->Inputs() == 0) {
            return "";
        }
        return Say(Text::DrawingKept, {ShownWord(kept->Path(), MaxShownPath)});
    };
    frontend.SetClosingWords(keptWords);
    const int status = frontend.Run();
    if (live) {
        // The end sent, the window already gone: a relay slow to take it
        // holds the exit a second at most.
        live->Offer(run);
        live->Stop(LiveEndWaitMs);
    }
    // Said once more where it stays, the window gone.
    const std::string closing = status == 0 && StopSignal == 0 ? keptWords() : std::string();
    if (!closing.empty()) {
        std::fprintf(stderr, "m13paint: %s\n", closing.c_str());
    }
    shown = nullptr;
    // A run whose input was all undone leaves nothing to go on with.
    if (kept != nullptr && !kept->Path().empty() && run.Recording()->Inputs() == 0) {
        unlink(kept->Path().c_str());
    } else if (kept != nullptr && !kept->Path().empty()) {
        // The next --continue resumes from these rather than power-on.
        std::vector<uint64_t> retraces;
        std::vector<std::string> points = run.ResumePoints(KeptResumePoints, retraces);
        KeepResumePoints(kept->Path(), points, retraces);
    }
    if (StopSignal != 0) {
        // Ended by the signal itself, as the one who sent it expects.
        std::fflush(stdout);
        std::signal(StopSignal, SIG_DFL);
        std::raise(StopSignal);
    }
    return status;
}

int ListSessions() {
    const std::string folder = SessionsFolder();
    std::vector<std::string> kept = folder.empty() ? std::vector<std::string>() : KeptSessionsNewestFirst(folder);
    if (kept.empty()) {
        std::printf("%s\n", Say(Text::SessionsNone, {folder.empty() ? Say(Text::TheSessionsFolder) : folder}).c_str());
    } else {
        std::printf("%s\n", Say(Text::SessionsHeading, {folder}).c_str());
        std::printf(
            "%s\n",
            (Padded("N", 4, false) + "  " + Padded(Say(Text::SessionsBegan), 19, true) + "  " +
             Padded(Say(Text::SessionsDrawn), 8, false) + "  " + Padded(Say(Text::SessionsOpen), 8, false) + "  " +
             Padded(Say(Text::SessionsStrokes), 7, false) + "  " + Padded(Say(Text::SessionsSize), 9, false))
                .c_str());
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string& path = kept[i];
        char began[32] = "?";
        int64_t start = KeptSessionStart(path);
        if (start >= 0) {
            std::time_t seconds = static_cast<std::time_t>(start / 1000);
            std::tm local{};
            localtime_r(&seconds, &local);
            std::strftime(began, sizeof began, "%Y-%m-%d %H:%M:%S", &local);
        }
        struct stat info {};
        const bool stated = stat(path.c_str(), &info) == 0;
        double kib = stated ? static_cast<double>(info.st_size) / 1024 : 0;
        // The window was open from the start its name holds to its last
        // write: its end, or for a run that was killed its last flush.
        std::string open = "?";
        const int64_t lastMs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (stated && start >= 0 && lastMs >= start) {
            open = HoursMinutesSeconds(static_cast<uint64_t>(lastMs - start) / 1000);
        }
        std::string text, error;
        Script script;
        if (!ReadRecording(path, text, script, error)) {
            std::printf("%4zu  %-19s  %8s  %8s  %7s  %7.1f K  (%s)\n", i + 1, began, "-", open.c_str(), "-", kib,
                        Say(Text::SessionsUnreadable, {error}).c_str());
            continue;
        }
        uint64_t retraces = 0, strokes = 0;
        for (const ScriptCommand& cmd : script.commands) {
            if (cmd.kind == CommandKind::Wait) {
                retraces += static_cast<uint64_t>(cmd.value);
            } else if (cmd.kind == CommandKind::Press && cmd.value == 0) {
                ++strokes;
            }
        }
        const std::string drawn = HoursMinutesSeconds(retraces / RetracesPerSecond);
        std::printf("%4zu  %-19s  %8s  %8s  %7llu  %7.1f K  %s\n", i + 1, began, drawn.c_str(), open.c_str(),
                    static_cast<unsigned long long>(strokes), kib,
                    ShownWord(std::filesystem::path(path).filename().string(), MaxShownPath).c_str());
    }
    return FlushStandardOutput() ? 0 : 2;
}
