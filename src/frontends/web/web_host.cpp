#include "web_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../platform/keys.h"
#include "../session/frame_check.h"
#include "../session/input.h"
#include "../session/player.h"
#include "../session/recorder.h"
#include "../session/undo_timeline.h"
#include "png_writer.h"
#include "web_input.h"

// ---- The page's side (m13paint-page.js gives Module.page) -----------------

// The bodies below are JavaScript, which the C++ formatter would mangle.
// clang-format off
// Resolves at `due` (page milliseconds), at once through a message when it
// is already past, or with `idle` at the next input. A hidden tab resumes
// nothing until it is shown again. 1 when the wait was longer than asked
// (hidden, idle), so that the schedule starts again from now.
EM_ASYNC_JS(int, page_wait, (double due, int idle), { return await Module.page.wait(due, idle); });
// Never resolves: the program has ended, and nothing of it runs again.
EM_ASYNC_JS(void, page_halt, (), { await new Promise(function() {}); });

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
EM_JS(void, page_retrace, (double retrace), { Module.page.retrace(retrace); });
EM_JS(void, page_replay_done, (uint32_t check), { Module.page.replayDone(check >>> 0); });
EM_JS(void, page_notice, (const char* text), { Module.page.notice(UTF8ToString(text)); });
EM_JS(void, page_refuse, (const char* text), { Module.page.refuse(UTF8ToString(text)); });
EM_JS(void, page_offer, (const char* kind, const uint8_t* bytes, size_t size), {
    Module.page.offer(UTF8ToString(kind), HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, page_ended, (int code, const char* session, size_t sessionSize, const char* report), {
    Module.page.ended(code, HEAPU8.slice(session, session + sessionSize), UTF8ToString(report));
});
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
// must know it before its handler returns. It asks while the program waits
// in a yield, so the question goes straight to the module's exports (not
// through ccall, which takes a call made during a yield for an async one),
// and its answer is a look-up in the keyboard's table that changes nothing.
namespace {
char askedCode[32];  // the page writes the key's physical-key name here, NUL-ended
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE char* m13paint_asked_code() { return askedCode; }

// Whether the key in askedCode with the modifier flags `modifiers` makes a
// keystroke.
extern "C" EMSCRIPTEN_KEEPALIVE int m13paint_key_makes_keystroke(int modifiers) {
    askedCode[sizeof askedCode - 1] = '\0';
    const PcKey* key = KeyByCode(askedCode);
    return key != nullptr && KeyStroke(*key, static_cast<uint8_t>(modifiers)).has_value() ? 1 : 0;
}

namespace {

constexpr uint8_t TextMode = 0x03;
constexpr uint8_t GraphicsMode = 0x13;
constexpr uint32_t FramePixels = 320 * 200;
constexpr double RetraceMs = 1000.0 / RetracesPerSecond;
// A page this far behind the machine's schedule (a busy tab, a slow start)
// takes up the schedule from now on rather than racing to catch up.
constexpr double MaxLagMs = 100;
// A fast replay shows a frame at most this often; the browser shows no more.
constexpr double FastShowMs = 12;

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
};

// The BIOS keyboard buffer's slots, for naming the Escape that ended a run.
constexpr uint16_t BufferStart = 0x1E;
constexpr uint16_t BufferEnd = 0x3E;

size_t SlotBefore(uint16_t offset) {
    uint16_t slot = offset <= BufferStart || offset >= BufferEnd ? BufferEnd - 2 : static_cast<uint16_t>(offset - 2);
    return static_cast<size_t>((slot - BufferStart) / 2);
}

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

class WebHost final : public Host {
public:
    WebHost(const MachineConfig& config, std::unique_ptr<ScriptPlayer> replay, int speed, const ProgramProbe& probe)
        : config_(config), replay_(std::move(replay)), speed_(speed), probe_(probe) {
        // The recorder keeps its sink after the end: the session is there
        // to download then too.
        auto sink = std::make_unique<MemorySink>();
        session_ = sink.get();
        recorder_ = std::make_unique<Recorder>(std::move(sink), "in the page");
        if (replay_) {
            replay_->SetInputSeen([this](const ScriptCommand& cmd, bool taken) { Noted(cmd, taken); });
        }
    }

    void PoweredOn() override {
        Rebase(0);
        if (timeline_.Restoring()) {
            // An undo: the session is told anew as the machine runs it again.
            recorder_->Restart(config_);
            FeedRestore(0);
            return;
        }
        recorder_->Begin(config_);
        if (replay_) {
            PlayReplay();  // the lines before its first wait
        }
    }

    void RetraceBegins(uint64_t retrace) override {
        if (timeline_.Restoring()) {
            FeedRestore(retrace);
            if (timeline_.Restoring()) {
                recorder_->RetraceDone(retrace);  // as fast as it goes: no yield until it is done
                return;
            }
        }
        if (replay_) {
            PlayReplay();
        }
        Pace(retrace);
        // The frame the program presented after the last retrace is the
        // one this retrace shows.
        ShowFrame();
        if (replayEnded_) {
            replayEnded_ = false;
            page_replay_done(FrameCheck(lastFrame_, lastPalette_));
        }
        TakeEvents();
        if (!replay_) {
            commands_.clear();
            input_.Retrace(retrace, !MouseInputUnread(), commands_);
            for (const ScriptCommand& cmd : commands_) {
                Apply(cmd);
            }
        }
        timeline_.Judge(retrace, probe_);
        KeepCheck(retrace);
        page_retrace(static_cast<double>(retrace));
        if (Idle()) {
            // Nothing changes until the person does something: no timer
            // runs meanwhile, and the schedule starts again from then.
            page_wait(0, 1);
            Rebase(retrace);
        }
    }

    void VideoModeChanged(uint8_t) override {
        unchanged_ = 0;
        modeChanged_ = true;
    }

    [[noreturn]] void Exit(uint8_t code) override {
        std::string comment = "exit status " + std::to_string(code);
        // The main loop ends on the Escape it has just read: the key before
        // the buffer's head.
        size_t slot = SlotBefore(BiosReadWord(BiosKeyboardHead));
        uint16_t key = BiosReadWord(static_cast<uint16_t>(BufferStart + 2 * slot));
        if (code == 0 && (key & 0xFF) == 0x1B && slotLine_[slot] != 0) {
            comment = EscapeEndComment(slotLine_[slot], code);
        }
        recorder_->Finish(FrameCheck(lastFrame_, lastPalette_), comment);
        std::string report = CurrentVideoMode() == TextMode ? TextReport() : "";
        page_ended(code, session_->Text().data(), session_->Text().size(), report.c_str());
        page_halt();
        std::abort();  // page_halt never returns
    }

private:
    void Rebase(uint64_t retrace) {
        origin_ = emscripten_get_now();
        originRetrace_ = retrace;
    }

    // Machine time never runs ahead of the page's: each retrace start
    // waits for its moment, and yields to the browser even when it is due.
    void Pace(uint64_t retrace) {
        double due = origin_ + static_cast<double>(retrace - originRetrace_) * RetraceMs / speed_;
        if (emscripten_get_now() > due + MaxLagMs) {
            Rebase(retrace);
            due = origin_;
        }
        if (page_wait(due, 0) != 0) {
            Rebase(retrace);  // the tab was hidden: the clock stood still
        }
    }

    void PlayReplay() {
        ScriptPlayer::Stop stop = replay_->RunDue();
        if (stop != ScriptPlayer::Stop::None) {
            // The person takes over where the recording stops being true.
            page_notice(("m13paint: " + replay_->Message() + "; the replay stopped there").c_str());
            EndReplay();
        } else if (replay_->Done()) {
            replayEnded_ = true;
            EndReplay();
        }
    }

    void EndReplay() {
        replay_.reset();
        speed_ = 1;
        Rebase(MachineRetraces());
        forceShow_ = true;
        // Nothing the person holds is held in the machine now.
        input_.TakeOver(MouseButtonsHeld());
    }

    bool Idle() const {
        return !replay_ && unchanged_ >= RetracesPerSecond && !input_.Busy() && MouseButtonsHeld() == 0 &&
               BiosReadWord(BiosKeyboardHead) == BiosReadWord(BiosKeyboardTail);
    }

    void TakeEvents() {
        int32_t ints[4];
        double xy[2];
        char name[32];
        for (;;) {
            int kind = page_take_event(ints, xy, name, sizeof name);
            if (kind == NoEvent) {
                return;
            }
            if (kind == SavePicture) {
                std::vector<uint8_t> png = EncodeIndexedPng(lastFrame_, lastPalette_);
                page_offer("png", png.data(), png.size());
                continue;
            }
            if (kind == OfferSession) {
                page_offer("session", reinterpret_cast<const uint8_t*>(session_->Text().data()),
                           session_->Text().size());
                continue;
            }
            if (kind == UndoStep || kind == RedoStep) {
                UndoTimeline::Jump jump{};
                bool planned =
                    !replay_ && MouseButtonsHeld() == 0 &&
                    (kind == UndoStep ? timeline_.PlanUndo(MachineRetraces(), jump) : timeline_.PlanRedo(jump));
                if (planned) {
                    Restore(jump);
                }
                continue;  // nothing to undo: nothing happens
            }
            if (replay_ && kind != MouseMoved) {
                continue;  // the recording has the machine until it is done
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

    // A key the page names by its place on the keyboard, with the
    // modifier flags it saw; keys the PC keyboard has not are passed over.
    void TakeKey(const char* code, int32_t modifiers, bool down) {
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

    void Apply(const ScriptCommand& cmd) {
        // The program answers input over the frames after it.
        unchanged_ = 0;
        Noted(cmd, ApplyInput(cmd));
    }

    void Noted(const ScriptCommand& cmd, bool taken) {
        Recorded(cmd, taken);
        timeline_.Keep(cmd, MachineRetraces());
    }

    void KeepCheck(uint64_t retrace) {
        if (std::optional<uint32_t> crc = recorder_->RetraceDone(retrace)) {
            ScriptCommand check;
            check.kind = CommandKind::Check;
            check.value = *crc;
            timeline_.Keep(check, retrace);
        }
    }

    // An undo or redo: the machine and the program run again from power-on
    // in this page, fed the kept input up to the moment asked for.
    [[noreturn]] void Restore(const UndoTimeline::Jump& jump) {
        commands_.clear();
        timeline_.BeginRestore(jump, 0);
        throw MachineRestart{};
    }

    void FeedRestore(uint64_t retrace) {
        bool arrived = timeline_.Feed(retrace, [this](const ScriptCommand& cmd) {
            if (cmd.kind != CommandKind::Check) {  // the recorder writes its own
                Recorded(cmd, ApplyInput(cmd));
            }
        });
        if (arrived) {
            Rebase(retrace);
            unchanged_ = 0;
            forceShow_ = true;
            // The arrow stands where it stood then: placed under the cursor again.
            input_.TakeOver(MouseButtonsHeld());
        }
    }

    void Recorded(const ScriptCommand& cmd, bool taken) {
        uint32_t line = recorder_->Input(cmd);
        if (cmd.kind == CommandKind::Key && taken) {
            slotLine_[SlotBefore(BiosReadWord(BiosKeyboardTail))] = line;
        }
    }

    void ShowFrame() {
        bool changed = std::memcmp(VideoSurface, lastFrame_, FramePixels) != 0 ||
                       std::memcmp(DacPalette(), lastPalette_, sizeof lastPalette_) != 0;
        if (changed) {
            std::memcpy(lastFrame_, VideoSurface, FramePixels);
            std::memcpy(lastPalette_, DacPalette(), sizeof lastPalette_);
            unchanged_ = 0;
            dirty_ = true;
        } else {
            ++unchanged_;
        }
        if (!(dirty_ || modeChanged_ || forceShow_)) {
            return;
        }
        double now = emscripten_get_now();
        if (speed_ > 1 && !forceShow_ && now < lastShown_ + FastShowMs) {
            return;
        }
        if (CurrentVideoMode() != GraphicsMode) {
            page_show(nullptr);  // the text screen shows black, as in the window
        } else {
            uint8_t rgb[768];
            for (size_t i = 0; i < sizeof rgb; ++i) {
                rgb[i] = WidenDac(lastPalette_[i]);
            }
            for (uint32_t i = 0; i < FramePixels; ++i) {
                const uint8_t* c = &rgb[lastFrame_[i] * 3];
                rgba_[i * 4] = c[0];
                rgba_[i * 4 + 1] = c[1];
                rgba_[i * 4 + 2] = c[2];
                rgba_[i * 4 + 3] = 255;
            }
            page_show(rgba_);
        }
        lastShown_ = now;
        dirty_ = modeChanged_ = forceShow_ = false;
    }

    // What a run leaves on the text screen (the memory report), as text.
    static std::string TextReport() {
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

    MachineConfig config_;
    std::unique_ptr<ScriptPlayer> replay_;
    bool replayEnded_ = false;
    int speed_ = 1;
    double origin_ = 0;
    uint64_t originRetrace_ = 0;

    const MemorySink* session_ = nullptr;  // owned by recorder_
    std::unique_ptr<Recorder> recorder_;
    uint32_t slotLine_[16] = {};

    UndoTimeline timeline_;
    ProgramProbe probe_;

    WebInput input_;
    std::vector<ScriptCommand> commands_;

    uint8_t lastFrame_[FramePixels] = {};
    uint8_t lastPalette_[768] = {};
    uint8_t rgba_[FramePixels * 4] = {};
    uint64_t unchanged_ = 0;
    bool dirty_ = true, modeChanged_ = true, forceShow_ = false;
    double lastShown_ = 0;
};

}  // namespace

Host* OpenWebHost(MachineConfig& config, const ProgramProbe& probe) {
    std::string clock;
    if (!PageOption("clock", clock) || !ParseClock(clock, config.clock)) {
        page_refuse(("m13paint: the clock '" + clock + "' is not a time HH:MM:SS.hh").c_str());
        return nullptr;
    }
    std::string speedText;
    int64_t speed = 1;
    if (PageOption("speed", speedText) && !ParseNumber(speedText, 1, 64, false, speed)) {
        page_refuse(("m13paint: the replay speed '" + speedText + "' is not a number from 1 to 64").c_str());
        return nullptr;
    }
    std::unique_ptr<ScriptPlayer> player;
    std::string name, text;
    if (PageOption("replay-name", name) && PageOption("replay", text)) {
        Script script;
        std::string error;
        if (text.size() > MaxScriptBytes) {
            error = name + ": larger than " + std::to_string(MaxScriptBytes) + " bytes";
        }
        if (!error.empty() || !ParseScript(text, name, script, error)) {
            page_refuse(("m13paint: cannot replay " + error).c_str());
            return nullptr;
        }
        // As a headless run of the file would: only its own machine lines count.
        config = MachineConfig{};
        ApplyMachineLines(script, config);
        uint32_t ending = EndingEscapeLine(text);
        player = std::make_unique<ScriptPlayer>(std::move(script), name);
        if (ending != 0) {
            // Up to the Escape that ended it: the picture is back, still running.
            player->DropFromLine(ending);
        }
    }
    // Kept for the whole run: the program never returns to here.
    return new WebHost(config, std::move(player), static_cast<int>(speed), probe);
}
