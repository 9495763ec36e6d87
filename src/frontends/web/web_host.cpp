// SPDX-License-Identifier: MIT
#include "web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <iterator>

#include <optional>
#include <string>

#include "../../platform/keys.h"
#include "../messages.h"
#include "../session/frame_check.h"
#include "../session/input.h"
#include "../session/picture_session.h"
#include "../session/script_reading.h"
#include "../shown.h"
#include "png_writer.h"

// ---- The page's side (m13paint-page.js gives Module.page) -----------------

// The bodies below are JavaScript, which the C++ formatter would mangle.
// clang-format off
// Resolves at `due` (page milliseconds), at once through a message when it
// is already past, or with `idle` at the next input. A hidden tab resumes
// nothing until it is shown again. 1 when the wait was longer than asked
// (hidden, idle), so that the schedule starts again from now.
EM_ASYNC_JS(int, page_wait, (double due, int idle), { return await Module.page.wait(due, idle); });

// The next page event: its kind (0: none), with numbers in `ints` (4) and
// `xy` (2) and a key's physical-key name in `name`.
EM_JS(int, page_take_event, (int32_t* ints, double* xy, char* name, int nameSize), {
    var e = Module.page.takeEvent();
    if (!e) return 0;
    for (var i = 0; i < 4; ++i) HEAP32[(ints >> 2) + i] = e.ints[i] | 0;
    HEAPF64[xy >> 3] = e.x;
    HEAPF64[(xy >> 3) + 1] = e.y;
    stringToUTF8(e.name || "", name, nameSize);
    return e.kind;
});
EM_JS(void, page_show, (const uint8_t* rgba), {
    Module.page.show(rgba ? HEAPU8.subarray(rgba, rgba + 256000) : null);
});
EM_JS(void, page_retrace, (double retrace, int snapshots, double restores, double undoSteps), {
    Module.page.retrace(retrace, snapshots, restores, undoSteps);
});
// The replay has handed over, its frame shown: `done` once played to its
// end, taken over or stopped; `whole` unless it was stopped or a check failed.
EM_JS(void, page_replay_done, (uint32_t check, int done, int whole), {
    Module.page.replayDone(check >>> 0, done !== 0, whole !== 0);
});
// How far a replay has got ("42%"), `watched` when it plays where it is
// seen; null once it is over.
EM_JS(void, page_progress, (const char* done, int watched), {
    Module.page.progress(done ? UTF8ToString(done) : null, watched !== 0);
});
// The tool in hand changed (1-13; 0 while the program shows no picture).
EM_JS(void, page_tool, (int tool), { Module.page.tool(tool); });
EM_JS(void, page_notice, (const char* text), { Module.page.notice(UTF8ToString(text)); });
EM_JS(void, page_refuse, (const char* text), { Module.page.refuse(UTF8ToString(text)); });
EM_JS(void, page_offer, (const char* kind, const uint8_t* bytes, size_t size), {
    Module.page.offer(UTF8ToString(kind), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_ended, (int code, const char* session, size_t sessionSize, const char* report), {
    Module.page.ended(code, HEAPU8.slice(session, session + sessionSize), UTF8ToString(report));
});
// A drawing watched live: the length of the recording's lines the page has
// for it now, then those lines copied to `out` and the retrace start the
// machine may run on to (see Session::FeedScript).
EM_JS(size_t, page_live_size, (), { return Module.page.liveSize(); });
EM_JS(double, page_live_take, (char* out, size_t size), { return Module.page.liveTake(HEAPU8, out, size); });
// The snapshots the page kept beside the drawing it goes on with: how
// many, each one's size, and its bytes copied to `out`; then let go of.
EM_JS(int, page_resume_point_count, (), { return Module.page.resumePoints().length; });
EM_JS(size_t, page_resume_point_size, (int i), { return Module.page.resumePoints()[i].length; });
EM_JS(void, page_resume_point_copy, (int i, uint8_t* out), { HEAPU8.set(Module.page.resumePoints()[i], out); });
EM_JS(void, page_resume_points_taken, (), { Module.page.resumePointsTaken(); });
// Where the replay resumed: at a snapshot's retrace (0: from power-on),
// and how many were offered.
EM_JS(void, page_resumed, (double retrace, int offered), { Module.page.resumed(retrace, offered); });
EM_JS(size_t, page_option_size, (const char* which), {
    var v = Module.page.option(UTF8ToString(which));
    return v === null ? 0 : v.length + 1;
});
// The option's bytes and a NUL; `size` from page_option_size.
EM_JS(void, page_option_copy, (const char* which, char* out, size_t size), {
    var v = Module.page.option(UTF8ToString(which));
    if (typeof v === "string") v = new TextEncoder().encode(v);
    HEAPU8.set(v.subarray(0, size - 1), out);
    HEAPU8[out + size - 1] = 0;
});
// clang-format on

// ---- What the page asks while it handles an event ------------------------

// The page keeps from the browser only the keys that make a keystroke, and
// must know it before its handler returns. It asks while the host waits in
// a yield, so the question goes straight to the module's exports (not
// through ccall, which takes a call made during a yield for an async one),
// and its answer is a look-up in the keyboard's table that changes nothing.
namespace {
char askedCode[32];  // the page writes the key's physical-key name here, NUL-ended

std::vector<uint8_t> pictureIn;  // PNG bytes the page puts here
std::string pictureOut;          // the session found, or why none was
}  // namespace

// Room for `size` bytes of a PNG, which the page fills before it calls
// m13paint_session_from_png (the heap may have moved: the page reads HEAPU8 again).
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* m13paint_picture_buffer(size_t size) {
    pictureIn.assign(size, 0);
    return pictureIn.data();
}

// The session inside the PNG in the buffer: 1 with the recording's text at
// m13paint_session_text; 0 when it carries none, with there the reason a
// damaged one was refused (empty for a PNG without one, or no PNG).
extern "C" EMSCRIPTEN_KEEPALIVE int m13paint_session_from_png() {
    std::string why;
    PictureSession found = SessionFromPng(pictureIn.data(), pictureIn.size(), MaxRecordingBytes, pictureOut, why);
    pictureIn.clear();
    if (found == PictureSession::Found) {
        return 1;
    }
    pictureOut = found == PictureSession::Damaged || found == PictureSession::TooLarge ? why : "";
    return 0;
}
// Whether the recording in the buffer (not a picture: the page asks
// m13paint_session_from_png of those) is one the page can replay, asked
// before the drawing under way is stopped for it: 1, or 0 with why at
// m13paint_session_text.
extern "C" EMSCRIPTEN_KEEPALIVE int m13paint_check_recording() {
    std::string text(pictureIn.begin(), pictureIn.end());
    pictureIn.clear();
    pictureOut.clear();
    ScriptFileKind kind;
    Script script;
    const std::string name = Say(Text::PageTheFile);
    return ScriptFromFile(text, name, kind, pictureOut) && ParseScript(text, name, script, pictureOut) ? 1 : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* m13paint_session_text() { return pictureOut.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE size_t m13paint_session_size() { return pictureOut.size(); }

extern "C" EMSCRIPTEN_KEEPALIVE char* m13paint_asked_code() { return askedCode; }

// Whether the key in askedCode with the modifier flags `modifiers` makes a
// keystroke.
extern "C" EMSCRIPTEN_KEEPALIVE int m13paint_key_makes_keystroke(int modifiers) {
    askedCode[sizeof askedCode - 1] = '\0';
    const PcKey* key = KeyByCode(askedCode);
    return key != nullptr && KeyStroke(*key, static_cast<uint8_t>(modifiers)).has_value() ? 1 : 0;
}

namespace {

constexpr uint32_t FramePixels = 320 * 200;
// The page names its build by the first 160 bits of its code's SHA-256.
constexpr size_t BuildIdDigits = 40;
// A fast replay shows a frame at most this often; the browser shows no more.
constexpr double FastShowMs = 12;
// How long a replay played unseen runs before the page has its main thread
// back: within the 50 ms a task may take before the page feels stuck, with
// room for a busy machine (the clock is looked at every 1,024 retraces).
// Each handing back costs the replay about a millisecond of the browser's
// own, so the slices are not shorter.
constexpr double UnseenSliceMs = 30;

// The page's events, numbered as its script's EventKind numbers them (a
// test holds the two lists together).
enum EventKind : int {
    NoEvent = 0,
    MouseMoved = 1,
    MouseButton = 2,
    TouchStarted = 3,
    TouchMoved = 4,
    TouchEnded = 5,
    TouchCancelled = 6,
    KeyDown = 7,
    KeyUp = 8,
    FocusLost = 9,
    SavePicture = 10,
    OfferSession = 11,
    UndoStep = 12,
    RedoStep = 13,
    StopReplay = 14,
    LiveMore = 15,
};

bool PageOption(const char* which, std::string& value) {
    size_t size = page_option_size(which);
    if (size == 0) {
        return false;
    }
    value.assign(size, '\0');
    page_option_copy(which, value.data(), size);
    value.pop_back();
    return true;
}

// The page's option `which`, when given, as a number from `min` to `max`
// into `value`; false, the page told why, when it is not one.
bool PageNumber(const char* which, Text what, int64_t min, int64_t max, int& value) {
    std::string text;
    int64_t number = value;
    if (PageOption(which, text) && !ParseNumber(text, min, max, false, number)) {
        const std::string why = Say(Text::PageNotANumber, {Say(what), Say(Text::Quoted, {ShownWord(text)}),
                                                           std::to_string(min), std::to_string(max)});
        page_refuse(("m13paint: " + why).c_str());
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// The page has its main thread back for a moment.
void PageBreathe() { page_wait(0, 0); }

// `text`, a recording or a script the page read, as the replay the host
// plays, with the machine its own lines set into `config`: up to the Escape
// that ended it, the picture back and still running (unless it is watched
// live, where an Escape is to come). Null with the parse's message.
//
// Parsed a part at a time as ParseScript parses it whole, the page's main
// thread back between the parts, so that a long drawing's megabytes are no
// one long task. The first part runs past the first wait: every later one
// begins after the machine lines, as ParseScriptFrom takes it. Read where
// the page cannot be yielded to (a call through a pointer, which the build
// takes as never suspending), `breathe` is false and it is read at once.
constexpr size_t ParsePartBytes = size_t{512} << 10;
std::unique_ptr<ScriptPlayer> WholeReplay(const std::string& text, const std::string& name, bool live,
                                          MachineConfig& config, std::string& error, bool breathe = true) {
    const std::string_view all(text);
    const size_t firstWait = all.find("\nwait ");
    const size_t lines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    std::unique_ptr<ScriptPlayer> player;
    uint32_t line = 1;
    for (size_t from = 0; from < all.size() || !player;) {
        size_t to = all.size();
        if (breathe && firstWait != std::string_view::npos && from + ParsePartBytes < all.size()) {
            to = std::min(all.size(), all.find('\n', std::max(from + ParsePartBytes, firstWait + 1)));
            to = to == all.size() ? to : to + 1;
        }
        const std::string_view part = all.substr(from, to - from);
        Script more;
        if (!ParseScriptFrom(part, name, line, more, error)) {
            return nullptr;
        }
        line += static_cast<uint32_t>(std::count(part.begin(), part.end(), '\n'));
        if (!player) {
            more.commands.reserve(lines);  // room for the rest at once: never twice the room to grow
            player = std::make_unique<ScriptPlayer>(std::move(more), name);
        } else {
            player->Append(std::move(more), 0);
        }
        from = to;
        if (from < all.size()) {
            PageBreathe();
        }
    }
    // As a headless run of the file would: only its own machine lines count.
    config = MachineConfig{};
    ApplyMachineLines(player->Lines(), config);
    const uint32_t ending = live ? 0 : EndingEscapeLine(text);
    if (ending != 0) {
        player->DropFromLine(ending);
    }
    return player;
}

// The whole drawing, read once its snapshot did not fit, could not be read.
bool replayRefused = false;

// What a run leaves on the text screen (the memory report), as text.
std::string TextReport() {
    std::string out;
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) {
            line.push_back(static_cast<char>(TextPage[(row * 80 + col) * 2]));
        }
        line.erase(line.find_last_not_of(" \0", std::string::npos, 2) + 1);
        Cp437ToUtf8(line, out);
        out.push_back('\n');
    }
    out.erase(out.find_last_not_of('\n') + 1);
    return out;
}

}  // namespace

// ---- The recording, as the page keeps it ---------------------------------

// The page takes it while the host waits in a yield, straight from the
// module's exports as it asks about keys; only while the run lasts (the
// session holds the sink until the end, when the page is handed the whole
// text).
namespace {
MemorySink* pageSink = nullptr;
Session* pageSession = nullptr;
// The snapshots the page keeps beside the drawing, made when it asks and
// let go of once it has copied them.
std::vector<std::string> resumePoints;
std::vector<uint64_t> resumeRetraces;
// The latest and two older ones, as the window keeps beside its sessions.
constexpr size_t KeptResumePoints = 3;
}  // namespace

// The retrace of the newest snapshot another visit could resume from, 0
// when there is none (or this build is not named); the page writes them
// again only once it has moved on.
extern "C" EMSCRIPTEN_KEEPALIVE double m13paint_resume_latest() {
    return pageSession != nullptr ? static_cast<double>(pageSession->LatestResumePoint()) : 0;
}
// Makes them, newest first: how many there are.
extern "C" EMSCRIPTEN_KEEPALIVE int m13paint_resume_points_make() {
    resumePoints = pageSession != nullptr ? pageSession->ResumePoints(KeptResumePoints, resumeRetraces)
                                          : std::vector<std::string>();
    return static_cast<int>(resumePoints.size());
}
extern "C" EMSCRIPTEN_KEEPALIVE const char* m13paint_resume_point(int i) { return resumePoints.at(i).data(); }
extern "C" EMSCRIPTEN_KEEPALIVE size_t m13paint_resume_point_size(int i) { return resumePoints.at(i).size(); }
extern "C" EMSCRIPTEN_KEEPALIVE double m13paint_resume_point_retrace(int i) {
    return static_cast<double>(resumeRetraces.at(i));
}
extern "C" EMSCRIPTEN_KEEPALIVE void m13paint_resume_points_free() {
    resumePoints = {};
    resumeRetraces = {};
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* m13paint_kept_text() {
    return pageSink != nullptr ? pageSink->Text().data() : nullptr;
}
extern "C" EMSCRIPTEN_KEEPALIVE size_t m13paint_kept_size() {
    return pageSink != nullptr ? pageSink->Text().size() : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE double m13paint_kept_take() {
    return pageSink != nullptr ? static_cast<double>(pageSink->TakeUnchanged(MemorySink::Keeping)) : 0;
}
// The same for the drawing sent live, which looks at its own pace.
extern "C" EMSCRIPTEN_KEEPALIVE double m13paint_live_take() {
    return pageSink != nullptr ? static_cast<double>(pageSink->TakeUnchanged(MemorySink::Live)) : 0;
}
// Where the machine stands while the page looks: every input before this
// retrace start is in the recording, and none after it will be, so a
// follower may run on to here (an undo just done has taken it back).
extern "C" EMSCRIPTEN_KEEPALIVE double m13paint_live_runs_to() { return static_cast<double>(MachineRetraces()); }

bool ReadPageOptions(PageOptions& options) {
    // The page's language, before anything is said.
    std::string language;
    SetHostLanguage(PageOption("lang", language) && language == "fr" ? Language::French : Language::English);
    std::string clock;
    if (!PageOption("clock", clock) || !ParseClock(clock, options.config.clock)) {
        page_refuse(("m13paint: " + Say(Text::PageNotAClock, {Say(Text::Quoted, {ShownWord(clock)})})).c_str());
        return false;
    }
    if (!PageNumber("speed", Text::PageReplaySpeed, 1, 64, options.speed) ||
        !PageNumber("run-ahead", Text::PageRunAhead, 0, 4, options.runAhead) ||
        !PageNumber("png-scale", Text::PagePictureScale, 1, 8, options.pngScale)) {
        return false;
    }
    std::string name, text, unseen, build;
    options.unseen = PageOption("unseen", unseen);
    options.live = PageOption("live", unseen);
    // The digest of the code the page loaded: the build's name for its
    // snapshots. One of another form names none, and none is then kept.
    if (PageOption("build", build) && build.size() == BuildIdDigits &&
        build.find_first_not_of("0123456789abcdef") == std::string::npos) {
        SetMachineBuildId(build);
    }
    // The page's own kept drawing is read whole however long; a file or a
    // link someone sent, within its limits.
    const FileOrigin origin = PageOption("own", unseen) ? FileOrigin::OwnKeptSession : FileOrigin::Sent;
    if (PageOption("replay-name", name) && PageOption("replay", text)) {
        // Every byte of it shown, none taken for the end of the message.
        name = ShownWord(name, MaxShownPath);
        std::string error;
        // Read by the same rules as the native program reads a file.
        ScriptFileKind kind;
        if (!ScriptFromFile(text, name, kind, error, origin)) {
            page_refuse(("m13paint: " + Say(Text::PageCannotReplay, {error})).c_str());
            return false;
        }
        // A long drawing takes a while to read: the page has its main thread
        // back between the parts, and stays answerable.
        PageBreathe();
        const int points = page_resume_point_count();
        for (int i = 0; i < points; ++i) {
            std::string point(page_resume_point_size(i), '\0');
            page_resume_point_copy(i, reinterpret_cast<uint8_t*>(point.data()));
            options.resumePoints.push_back(std::move(point));
        }
        if (options.live) {
            options.replayLines = static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
        }
        options.replayName = name;
        if (origin == FileOrigin::OwnKeptSession) {
            // Only what follows its latest snapshot's mark is read, where the
            // text before the mark is still the one the snapshot followed.
            KeptRecording kept;
            options.replay = RestAfterResumePoint(name, text, options.resumePoints, options.config, kept,
                                                  [&text](const RecordingMark& mark, std::string&) {
                                                      return Crc32(0, reinterpret_cast<const uint8_t*>(text.data()),
                                                                   mark.text) == mark.sink.crc;
                                                  });
            if (options.replay) {
                options.kept = std::move(kept);
            }
            PageBreathe();
        }
        if (!options.replay) {
            options.replay = WholeReplay(text, name, options.live, options.config, error);
            if (!options.replay) {
                page_refuse(("m13paint: " + Say(Text::PageCannotReplay, {error})).c_str());
                return false;
            }
        }
    }
    page_resume_points_taken();
    return true;
}

void StartPageReplay(Session& session, PageOptions& options) {
    if (!options.replay) {
        return;
    }
    session.SetScript(std::move(options.replay), Session::ScriptEnd::HandOver, options.unseen ? 1 : options.speed,
                      options.unseen);
    if (options.live) {
        session.FollowScript();
    }
    if (options.kept) {
        // Should the snapshot not fit after all: the whole drawing, which
        // parses as its parts did.
        session.OfferResumeAfterMark(std::move(*options.kept), [name = options.replayName](const std::string& text) {
            std::string error;
            MachineConfig config;
            std::unique_ptr<ScriptPlayer> whole = WholeReplay(text, name, false, config, error, false);
            if (!whole) {
                page_refuse(("m13paint: " + Say(Text::PageCannotReplay, {error})).c_str());
                replayRefused = true;
                whole = std::make_unique<ScriptPlayer>(Script{}, name);
            }
            return whole;
        });
        options.kept.reset();
    }
    session.OfferResumePoints(std::move(options.resumePoints));
    PageBreathe();  // before the resume
}

bool ReplayRefused() { return replayRefused; }

WebHost::WebHost(Session& session, MemorySink& recording) : session_(session), recording_(recording) {
    pageSink = &recording;
    pageSession = &session;
    session_.SliceUnseen([] { return emscripten_get_now(); }, UnseenSliceMs);
    page_resumed(static_cast<double>(session_.ResumedAt()), static_cast<int>(session_.ResumePointsOffered()));
    Rebase();
}

WebHost::~WebHost() {
    session_.SliceUnseen(nullptr, 0);
    pageSink = nullptr;
    pageSession = nullptr;
    m13paint_resume_points_free();
}

void WebHost::Retrace() {
    if (session_.Starved()) {
        // Watching live, and as far as the drawing has got: nothing runs
        // until more of it comes, and it is then shown at its own pace.
        page_progress(nullptr, 0);
        Show();
        page_retrace(static_cast<double>(session_.Retrace()), static_cast<int>(session_.Snapshots()),
                     static_cast<double>(session_.Restores()), static_cast<double>(session_.UndoSteps()));
        session_.FlushRecording();
        page_wait(0, 1);
        TakeEvents();
        Rebase();
        return;
    }
    if (session_.PlayingUnseen()) {
        // Between two slices of a replay played unseen: the page has its
        // main thread, shows how far it has got, and may stop it.
        page_progress(session_.ProgressShown().c_str(), 0);
        page_wait(0, 0);
        TakeEvents();
        return;
    }
    if (session_.TakeHandOver()) {
        TakeOver();
    }
    Pace();
    // The input of this retrace taken at the last moment, then at once the
    // frame it shows: the one the program presented after the last retrace,
    // or with run-ahead the one it will present that many retraces on.
    TakeEvents();
    if (!session_.Scripted()) {
        commands_.clear();
        input_.Retrace(session_.Retrace(), !MouseInputUnread(), commands_);
        for (const ScriptCommand& cmd : commands_) {
            session_.Input(cmd);
        }
    }
    Show();
    ShowTool();
    ShowReplayProgress();
    if (handedOver_) {
        handedOver_ = false;
        const ShownFrame& shown = session_.Shown();
        page_replay_done(FrameCheck(shown.pixels, shown.palette), replayDone_ ? 1 : 0, replayWhole_ ? 1 : 0);
    }
    page_retrace(static_cast<double>(session_.Retrace()), static_cast<int>(session_.Snapshots()),
                 static_cast<double>(session_.Restores()), static_cast<double>(session_.UndoSteps()));
    if (session_.Quiet() && !input_.Busy()) {
        // Nothing changes until the person does something: no timer runs
        // meanwhile, and the schedule starts again from then. What woke the
        // page is taken at once (an undo answers now, not a retrace later);
        // its input lines wait for the next retrace start.
        session_.FlushRecording();
        page_wait(0, 1);
        Rebase();
        TakeEvents();
    }
}

void WebHost::Ended() {
    std::string report = CurrentVideoMode() == TextVideoMode ? TextReport() : "";
    const std::string& text = recording_.Text();
    page_ended(session_.Status(), text.data(), text.size(), report.c_str());
}

// The replay has handed the machine over: the person's input from now on,
// at the page's own pace.
void WebHost::TakeOver() {
    if (!session_.ScriptMessage().empty()) {
        page_notice(("m13paint: " + Say(Text::PageReplayStoppedThere, {session_.ScriptMessage()})).c_str());
    }
    page_progress(nullptr, 0);
    shownProgress_.clear();
    handedOver_ = true;
    replayDone_ = session_.ScriptCompleted() || session_.ScriptTakenOver() || session_.ScriptStopped();
    replayWhole_ = session_.ScriptMessage().empty() && !session_.ScriptStopped();
    input_.ReplayHandedOver(session_.ScriptTakenOver(), MouseButtonsHeld());
    Rebase();
    forceShow_ = true;
}

// The machine stands where it stood then, the arrow too: it goes back
// under the cursor, and the frame of then is shown at once.
void WebHost::AfterRestore() {
    input_.TakeOver(MouseButtonsHeld());
    Rebase();
    forceShow_ = true;
    Show();
}

void WebHost::Rebase() { schedule_.Rebase(emscripten_get_now(), session_.Retrace()); }

// Machine time never runs ahead of the page's: each retrace start waits for
// its moment, and yields to the browser even when it is due.
void WebHost::Pace() {
    const double due = schedule_.Due(emscripten_get_now(), session_.Retrace(), session_.Speed());
    if (page_wait(due, 0) != 0) {
        Rebase();  // the tab was hidden: the clock stood still
    }
}

// The session's frame on the canvas: run ahead, once the input is in.
void WebHost::Show() {
    session_.LookAhead();
    stale_ = stale_ || session_.DisplayChanged();
    const uint8_t mode = CurrentVideoMode();
    const bool force = forceShow_ || mode != shownMode_;
    if (!stale_ && !force) {
        return;
    }
    const double now = emscripten_get_now();
    if (!force && session_.Speed() > 1 && now < lastShownMs_ + FastShowMs) {
        return;
    }
    if (mode != GraphicsVideoMode) {
        page_show(nullptr);  // the text screen shows black, as in the window
    } else {
        const ShownFrame& frame = session_.Displayed();
        uint8_t rgb[768];
        for (size_t i = 0; i < sizeof rgb; ++i) {
            rgb[i] = WidenDac(frame.palette[i]);
        }
        for (uint32_t i = 0; i < FramePixels; ++i) {
            const uint8_t* c = &rgb[frame.pixels[i] * 3];
            rgba_[i * 4] = c[0];
            rgba_[i * 4 + 1] = c[1];
            rgba_[i * 4 + 2] = c[2];
            rgba_[i * 4 + 3] = 255;
        }
        page_show(rgba_);
    }
    shownMode_ = mode;
    lastShownMs_ = now;
    stale_ = forceShow_ = false;
}

// The page names the tool in hand beside the picture; the program only
// shows it in a banner that goes at the next motion.
void WebHost::ShowTool() {
    const Program& program = MachineProgram();
    const int tool = shownMode_ == GraphicsVideoMode && program.tool != nullptr ? program.tool() : 0;
    if (tool != shownTool_) {
        shownTool_ = tool;
        page_tool(tool);
    }
}

// How far a replay the person watches has got, each time the figure shown
// changes: the page says that it is a replay and that a tap takes it over.
void WebHost::ShowReplayProgress() {
    if (!session_.Scripted() || session_.ScriptTakenOver()) {
        return;
    }
    std::string done = session_.ProgressShown();
    if (done != shownProgress_) {
        shownProgress_ = std::move(done);
        page_progress(shownProgress_.c_str(), 1);
    }
}

void WebHost::TakeEvents() {
    int32_t ints[4];
    double xy[2];
    char name[32];
    for (;;) {
        int kind = page_take_event(ints, xy, name, sizeof name);
        if (kind == NoEvent) {
            return;
        }
        if (kind == SavePicture) {
            // As F12 saves in the window: the session up to it inside, the
            // scale the page was given and the 4:3 picture when it shows one.
            const ShownFrame& shown = session_.Shown();
            const std::string sofar =
                session_.Recording() ? session_.Recording()->TextUpToNow(recording_.Text(), MachineFrameCheck()) : "";
            PngChoices choices;
            choices.scale = pictureScale_;
            choices.aspect = ints[0] != 0;
            choices.session = sofar;
            std::vector<uint8_t> png = EncodeIndexedPng(shown.pixels, shown.palette, choices);
            page_offer("png", png.data(), png.size());
            continue;
        }
        if (kind == OfferSession) {
            // Up to the frame of now: the lines so far end at the last input
            // or check, before what the program has drawn since.
            const std::string text = session_.Recording()
                                         ? session_.Recording()->TextUpToNow(recording_.Text(), MachineFrameCheck())
                                         : recording_.Text();
            page_offer("session", reinterpret_cast<const uint8_t*>(text.data()), text.size());
            continue;
        }
        if (kind == StopReplay) {
            session_.StopScript();
            continue;
        }
        if (kind == LiveMore) {
            FeedLive();
            continue;
        }
        if (kind == UndoStep || kind == RedoStep) {
            if (kind == UndoStep ? session_.Undo() : session_.Redo()) {
                AfterRestore();
            }
            continue;  // nothing to undo: nothing happens
        }
        if (session_.Scripted() && kind != MouseMoved) {
            // The person's press, touch or keystroke takes the replay over
            // and reaches the program once it has handed over; the rest is
            // the recording's until then.
            const PcKey* key = kind == KeyDown ? KeyByCode(name) : nullptr;
            const std::optional<KeyCodes> stroke =
                key != nullptr
                    ? KeyStroke(*key, static_cast<uint8_t>(ints[0] & (ModShift | ModCtrl | ModAlt | ModCaps | ModNum)))
                    : std::nullopt;
            const bool takes = (kind == MouseButton && ints[1] != 0) || kind == TouchStarted || stroke.has_value();
            if (!takes && !session_.ScriptTakenOver()) {
                continue;
            }
            if (takes) {
                session_.TakeOverScript(stroke ? stroke->character : 0);
            }
        }
        switch (kind) {
            case MouseMoved: input_.MouseMove(xy[0], xy[1]); break;
            case MouseButton: input_.MouseButton(ints[0], ints[1] != 0); break;
            case TouchStarted: input_.TouchStart(ints[0], xy[0], xy[1]); break;
            case TouchMoved: input_.TouchMove(ints[0], xy[0], xy[1]); break;
            case TouchEnded: input_.TouchEnd(ints[0]); break;
            case TouchCancelled: input_.TouchCancel(); break;
            case KeyDown: TakeKey(name, ints[0], true); break;
            case KeyUp: TakeKey(name, ints[0], false); break;
            case FocusLost: input_.FocusLost(); break;
            default: break;
        }
    }
}

// More of a drawing watched live, as the page has it. A viewer more than a
// second behind plays what it lacks unseen and follows on from there.
void WebHost::FeedLive() {
    const size_t size = page_live_size();
    if (!session_.Scripted()) {
        return;
    }
    std::string text(size, '\0');
    const auto runsTo = static_cast<uint64_t>(page_live_take(text.data(), size));
    Script more;
    std::string error;
    if (!ParseScript(text, "the live drawing", more, error)) {
        page_notice(("m13paint: " + Say(Text::PageLiveFollowedNoFurther, {error})).c_str());
        session_.StopScript();
        return;
    }
    session_.FeedScript(std::move(more), liveLines_, runsTo);
    liveLines_ += static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
    if (session_.ScriptAhead() > RetracesPerSecond) {
        session_.CatchUp();
    }
}

// A key the page names by its place on the keyboard, with the modifier
// flags it saw; keys the PC keyboard has not are passed over.
void WebHost::TakeKey(const char* code, int32_t modifiers, bool down) {
    const PcKey* key = KeyByCode(code);
    if (key == nullptr) {
        return;
    }
    uint8_t flags = static_cast<uint8_t>(modifiers & (ModShift | ModCtrl | ModAlt | ModCaps | ModNum));
    if (down) {
        input_.KeyDown(*key, flags);
    } else {
        input_.KeyUp(*key, flags);
    }
}
