// SPDX-License-Identifier: MIT
// m13paint's entry: the options, then the program run in a window or
// headless.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "app/program.h"
#include "frontends/exit_status.h"
#include "frontends/gif/timelapse_recorder.h"
#include "frontends/headless/headless.h"
#include "frontends/messages.h"
#include "frontends/pictures_folder.h"
#include "frontends/process_streams.h"
#include "frontends/sdl/window.h"
#include "frontends/session/script.h"

namespace {

// Turns the command line into one Options value, refuses combinations that contradict each other,
// and starts either the window or the headless run on the same program. OptionTable drives both
// jobs of the command line: ParseOptions finds an argument's row and calls its apply, which
// fetches a value through OptionReader, and UsageText prints the same rows as help. A refusal ends
// the process here with ExitRefused instead of returning, so code after a check may rely on it
// having passed. Checks between options wait until all arguments are read, so their order on the
// command line doesn't matter. main settles the save folder before it builds the recorder, which
// takes the folder at construction.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "m13paint: %s\n", Say(Text::SeeHelp, {what}).c_str());
    std::exit(ExitRefused);
}

// The hundredths come from what is left of the clock after the whole seconds are taken off: a
// remainder of 987 ms gives 98.
DosTime LocalTimeOfDay() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
    // to_time_t may round up instead of down, which makes the remainder negative; such a value
    // becomes 0 rather than wrapping in the uint8_t cast.
    if (hundredths < 0 || hundredths > 99) {
        hundredths = 0;
    }
    // A leap second reads as 60; DOS knows only 0..59.
    int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min), static_cast<uint8_t>(sec),
                   static_cast<uint8_t>(hundredths)};
}

// A speed such as 1, 0.5 or 2.25, in hundredths; false unless it has at most
// two decimals and lies in 0.1 .. 10.
bool ParseSpeed(std::string_view text, int& hundredths) {
    // Without a dot, find gives npos and whole is the entire text. A second dot lands in fraction,
    // where the length or digit check refuses it.
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Digits are required on both sides of a dot, so ".5" and "1." are refused. Two digits at most
    // before it also keep the sum far from overflow.
    if (whole.empty() || whole.size() > 2 || fraction.size() > 2 ||
        (dot != std::string_view::npos && fraction.empty())) {
        return false;
    }
    int value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    value *= 100;
    // Absent decimals count as '0': "2.25" gives 200 + 20 + 5 = 225, and "0.5" gives 0 + 50 + 0 =
    // 50.
    for (size_t i = 0; i < 2; ++i) {
        char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return false;
        value += (c - '0') * (i == 0 ? 10 : 1);
    }
    // Stored before the range test, so a well-formed speed out of range, such as 0.05, still
    // changes the caller's value (to 5) although the result is false.
    hundredths = value;
    return value >= 10 && value <= 1000;
}

// What the arguments asked for, starting from the defaults. The Given flags exist where the value
// can't tell: --gif-scale 1 leaves gifScale at its default, yet counts as given.
struct Options {
    bool headless = false;
    const char* script = nullptr;
    bool clockGiven = false;
    MachineConfig config;
    WindowOptions window;
    PngChoices png;
    SessionOptions session;
    std::string windowOnly;  // the first window option given, if any
    std::string timelapse;   // --gif FILE or --timelapse FILE
    // The spelling used, for error messages; being non-empty also marks that a timelapse was
    // already asked for.
    std::string timelapseOption;
    TimelapseFormat timelapseFormat = TimelapseFormat::Gif;
    // Independent of timelapseFormat: this one goes to the recorder's constructor, the other to
    // its Start.
    TimelapseFormat clipFormat = TimelapseFormat::Gif;
    int gifScale = 1;
    bool gifScaleGiven = false;
    bool speedGiven = false;  // --mouse-speed
    bool listSessions = false;
    bool allowDumps = false;
    bool saveDirGiven = false;
};

// The argument at argv[i] being read, and its value: joined to it with '='
// or the next argument.
struct OptionReader {
    int argc;
    char** argv;
    // A reference to ParseOptions's loop index, so taking the next argument as a value also makes
    // the loop skip it.
    int& i;
    const char* joined;  // the value after '=', if any
    std::string shown;   // the option as written, without its value

    // An optional value is one joined, or a next argument that is no option.
    bool HasValue() const { return joined != nullptr || (i + 1 < argc && argv[i + 1][0] != '-'); }
    // Call it once per option: without a joined value, each call takes a further argument. The
    // next argument is taken as it stands, even when it begins with '-'; HasValue is where the
    // dash counts.
    const char* Value() {
        if (joined != nullptr) {
            return joined;
        }
        if (i + 1 >= argc) {
            Fail(Say(Text::OptionNeedsValue, {shown}));
        }
        return argv[++i];
    }
    // The rows cast the result to narrower types, so their bounds must fit the target: 65535 is
    // the largest value a uint16_t holds.
    int64_t Number(int64_t min, int64_t max) {
        const char* text = Value();
        int64_t v = 0;
        if (!ParseNumber(text, min, max, false, v)) {
            Fail(Say(Text::OptionNotANumber, {shown, text, std::to_string(min), std::to_string(max)}));
        }
        return v;
    }
    std::string FileName() {
        std::string file = Value();
        // "--gif=" has a joined value that is empty, not absent, so Value returns it. It must stop
        // here because an empty name later reads as "not given".
        if (file.empty()) {
            Fail(Say(Text::OptionNeedsFileName, {shown}));
        }
        return file;
    }
};

// --gif FILE, or --timelapse FILE in the format its name ends in.
void Timelapse(Options& o, OptionReader& r, bool named) {
    // --gif and --timelapse share this field, so one of each is refused just like the same option
    // twice.
    if (!o.timelapseOption.empty()) {
        Fail(Say(Text::TimelapseGivenTwice));
    }
    o.timelapse = r.FileName();
    o.timelapseOption = r.shown;
    // For --gif the name isn't looked at and the format stays at its default, Gif, whatever the
    // file's ending.
    if (named && !TimelapseFormatOfName(o.timelapse, o.timelapseFormat)) {
        Fail(Say(Text::TimelapseExtension, {o.timelapse}));
    }
}

// Declared ahead of the table because the two need each other: the --help row calls it, and it
// walks the table.
std::string UsageText();

// Every option, once: how it is written, the value it takes, whether it is
// the window's alone, what --help says of it (its text in the catalogue, a
// line each) and what it sets.
enum class Takes : uint8_t { Nothing, Value, Optional };
struct OptionRow {
    std::string_view name;
    std::string_view alias;  // a short name, or empty
    std::string_view value;  // as --help names it
    // ParseOptions tests just for Nothing, to refuse a joined value. Value and Optional differ in
    // what apply does: an optional one asks HasValue first.
    Takes takes;
    bool windowOnly;
    Text help;
    // A plain function pointer, so the lambdas can't capture; what they read and set passes
    // through o and r.
    void (*apply)(Options& o, OptionReader& r);
};

// clang-format off
const OptionRow OptionTable[] = {
    {"--headless", "", "", Takes::Nothing, false, Text::HelpHeadless,
     [](Options& o, OptionReader&) {
        o.headless = true;
    }},
    {"--script", "", "FILE", Takes::Value, false, Text::HelpScript,
     [](Options& o, OptionReader& r) {
        o.script = r.Value();
        // A script implies headless, so the later check for a missing script concerns a bare
        // --headless.
        o.headless = true;
    }},
    {"--allow-dumps", "", "", Takes::Nothing, false, Text::HelpAllowDumps,
     [](Options& o, OptionReader&) {
        o.allowDumps = true;
    }},
    {"--heap", "", "BYTES", Takes::Value, false, Text::HelpHeap,
     [](Options& o, OptionReader& r) {
        o.config.heapBytes = static_cast<uint32_t>(r.Number(0, 655360));
    }},
    {"--mouse", "", "KIND", Takes::Value, false, Text::HelpMouse,
     [](Options& o, OptionReader& r) {
        const char* kind = r.Value();
        if (!ParseMouseKind(kind, o.config.mouse)) {
            Fail(Say(Text::MouseKind, {kind}));
        }
    }},
    {"--mouse-buttons", "", "N", Takes::Value, false, Text::HelpMouseButtons,
     [](Options& o, OptionReader& r) {
        o.config.mouseButtons = static_cast<uint16_t>(r.Number(0, 65535));
    }},
    {"--clock", "", "HH:MM:SS.hh", Takes::Value, false, Text::HelpClock,
     [](Options& o, OptionReader& r) {
        const char* text = r.Value();
        if (!ParseClock(text, o.config.clock)) {
            Fail(Say(Text::ClockTime, {text}));
        }
        o.clockGiven = true;
    }},
    {"--scale", "", "N", Takes::Value, true, Text::HelpScale,
     [](Options& o, OptionReader& r) {
        o.window.scale = static_cast<int>(r.Number(1, 16));
    }},
    {"--aspect", "", "", Takes::Nothing, false, Text::HelpAspect,
     [](Options& o, OptionReader&) {
        // Set for the window and for PNG pictures alike, and main hands the PNG setting to the
        // timelapse too; hence the row isn't marked as the window's alone.
        o.window.aspect = true;
        o.png.aspect = true;
    }},
    {"--fullscreen", "", "", Takes::Nothing, true, Text::HelpFullscreen,
     [](Options& o, OptionReader&) {
        o.window.fullscreen = true;
    }},
    {"--mouse-capture", "", "", Takes::Nothing, true, Text::HelpMouseCapture,
     [](Options& o, OptionReader&) {
        o.window.mouseCapture = true;
    }},
    {"--mouse-speed", "", "F", Takes::Value, true, Text::HelpMouseSpeed,
     [](Options& o, OptionReader& r) {
        const char* text = r.Value();
        if (!ParseSpeed(text, o.window.mouseSpeed)) {
            Fail(Say(Text::MouseSpeedValue, {text}));
        }
        o.speedGiven = true;
    }},
    {"--record", "", "FILE", Takes::Value, true, Text::HelpRecord,
     [](Options& o, OptionReader& r) {
        o.session.record = r.FileName();
    }},
    {"--live", "", "URL", Takes::Value, true, Text::HelpLive,
     [](Options& o, OptionReader& r) {
        o.session.live = r.Value();
        // The URL isn't a file name, so it is read with Value and needs its own test for
        // "--live=".
        if (o.session.live.empty()) {
            Fail(Say(Text::OptionNeedsValue, {r.shown}));
        }
    }},
    {"--no-record", "", "", Takes::Nothing, true, Text::HelpNoRecord,
     [](Options& o, OptionReader&) {
        o.session.keep = false;
    }},
    {"--replay", "", "FILE", Takes::Value, true, Text::HelpReplay,
     [](Options& o, OptionReader& r) {
        o.session.replay = r.FileName();
    }},
    {"--speed", "", "N", Takes::Value, false, Text::HelpSpeed,
     [](Options& o, OptionReader& r) {
        o.session.speed = static_cast<int>(r.Number(1, 64));
    }},
    {"--run-ahead", "", "N", Takes::Value, true, Text::HelpRunAhead,
     [](Options& o, OptionReader& r) {
        o.session.runAhead = static_cast<int>(r.Number(0, 4));
    }},
    {"--gif", "", "FILE", Takes::Value, false, Text::HelpGif,
     [](Options& o, OptionReader& r) {
        Timelapse(o, r, false);
    }},
    {"--timelapse", "", "FILE", Takes::Value, false, Text::HelpTimelapse,
     [](Options& o, OptionReader& r) {
        Timelapse(o, r, true);
    }},
    {"--gif-scale", "", "N", Takes::Value, false, Text::HelpGifScale,
     [](Options& o, OptionReader& r) {
        o.gifScale = static_cast<int>(r.Number(1, 8));
        o.gifScaleGiven = true;
    }},
    {"--clip-format", "", "FORMAT", Takes::Value, true, Text::HelpClipFormat,
     [](Options& o, OptionReader& r) {
        const char* format = r.Value();
        if (!ParseTimelapseFormat(format, o.clipFormat)) {
            Fail(Say(Text::ClipFormat, {format}));
        }
    }},
    {"--save-dir", "", "DIR", Takes::Value, true, Text::HelpSaveDir,
     [](Options& o, OptionReader& r) {
        o.window.saveDir = r.FileName();
        o.saveDirGiven = true;
    }},
    {"--png-scale", "", "N", Takes::Value, false, Text::HelpPngScale,
     [](Options& o, OptionReader& r) {
        o.png.scale = static_cast<int>(r.Number(1, 8));
    }},
    {"--continue", "", "[N|FILE]", Takes::Optional, true, Text::HelpContinue,
     [](Options& o, OptionReader& r) {
        o.session.continueLast = true;
        // "--continue 3" takes the 3, while "--continue --fullscreen" leaves the next option to be
        // read by itself and continueWhich untouched.
        if (r.HasValue()) {
            std::string which = r.Value();
            if (which.empty()) {
                Fail(Say(Text::ContinueWhich));
            }
            o.session.continueWhich = which;
        }
    }},
    {"--sessions", "", "", Takes::Nothing, false, Text::HelpSessions,
     [](Options& o, OptionReader&) {
        o.listSessions = true;
    }},
    {"--help", "-h", "", Takes::Nothing, false, Text::HelpHelp,
     [](Options&, OptionReader&) {
        // Acts as soon as it is read: a bad argument before it is still refused, one after it is
        // never looked at.
        std::fputs(UsageText().c_str(), stdout);
        // Output may still sit in the stream's buffer, so the exit status waits for the flush to
        // report whether it got out.
        std::exit(FlushStandardOutput() ? 0 : ExitRefused);
    }},
    {"--version", "", "", Takes::Nothing, false, Text::HelpVersion,
     [](Options&, OptionReader&) {
        // The literals are joined at compile time, so M13PAINT_VERSION has to expand to a string
        // literal.
        std::puts("m13paint " M13PAINT_VERSION);
        std::exit(FlushStandardOutput() ? 0 : ExitRefused);
    }},
};
// clang-format on

constexpr size_t HelpColumn = 27;

// --help, from the table.
std::string UsageText() {
    std::string text = Say(Text::HelpUsage) + "\n\n";
    for (const OptionRow& row : OptionTable) {
        std::string left = "  ";
        if (!row.alias.empty()) {
            left += row.alias;
            left += ", ";
        }
        left += row.name;
        if (!row.value.empty()) {
            left += ' ';
            left += row.value;
        }
        // Pads to the help column, or by one blank when the entry is too long: 12 characters grow
        // to 27, 30 would grow to 31.
        left.resize(std::max(left.size() + 1, HelpColumn), ' ');
        // Kept in a named string because help is a view into it throughout the loop.
        const std::string said = Say(row.help);
        std::string_view help = said;
        // Testing first lets an option with an empty help text still get its line. For the text
        // "a\nb" the first pass prints the option and a, the second prints 27 blanks and b.
        for (bool first = true; first || !help.empty(); first = false) {
            const size_t end = help.find('\n');
            text += (first ? left : std::string(HelpColumn, ' ')) + std::string(help.substr(0, end)) + "\n";
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text + "\n" + Say(Text::HelpFooter) + "\n";
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        const char* joined = nullptr;
        // Short names aren't split, so "-h=x" is looked up whole and found unknown.
        if (arg.starts_with("--")) {
            size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                // Points into argv itself, so the value is null-terminated as the C-string readers
                // need. The split is at the first '=', so "--live=a=b" has the value "a=b".
                joined = argv[i] + eq + 1;
            }
        }
        OptionReader reader{argc, argv, i, joined, std::string(name)};
        const OptionRow* row = nullptr;
        for (const OptionRow& r : OptionTable) {
            // The test for an empty alias matters: an empty argument would otherwise match the
            // rows that have none.
            if (name == r.name || (!r.alias.empty() && name == r.alias)) {
                row = &r;
            }
        }
        if (row == nullptr) {
            Fail(Say(arg.starts_with("-") ? Text::UnknownOption : Text::UnexpectedArgument, {reader.shown}));
        }
        if (row->takes == Takes::Nothing && joined != nullptr) {
            Fail(Say(Text::OptionTakesNoValue, {reader.shown}));
        }
        row->apply(o, reader);
        // Just noted here, not refused, since a later --script can still make the run headless.
        if (row->windowOnly && o.windowOnly.empty()) {
            o.windowOnly = reader.shown;
        }
    }
    if (o.headless && !o.windowOnly.empty()) {
        Fail(o.windowOnly == "--replay" ? Say(Text::ReplayForTheWindow)
                                        : Say(Text::OptionForTheWindow, {o.windowOnly}));
    }
    if (o.speedGiven && !o.window.mouseCapture) {
        Fail(Say(Text::MouseSpeedWithoutCapture));
    }
    if (!o.session.replay.empty() && o.session.continueLast) {
        Fail(Say(Text::ReplayAndContinue));
    }
    // In the window both also apply to the clips that Ctrl+F12 makes.
    if (o.headless && o.timelapse.empty() && o.session.speed != 1) {
        Fail(Say(Text::SpeedHeadless));
    }
    if (o.headless && o.timelapse.empty() && o.gifScaleGiven) {
        Fail(Say(Text::GifScaleHeadless));
    }
    if (o.allowDumps && !o.headless) {
        Fail(Say(Text::AllowDumpsWindow));
    }
    if (o.headless && o.script == nullptr) {
        Fail(Say(Text::HeadlessNeedsScript));
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    // The system's own reasons (a file it cannot write) in the desktop's
    // language too, where it has them; numbers and the rest stay as C has them.
    std::setlocale(LC_MESSAGES, "");
    Options o = ParseOptions(argc, argv);
    // Comes after the parse, so the other options have been checked, but before the recorder and
    // the clock are set up.
    if (o.listSessions) {
        return ListSessions();
    }
    // For the whole process: the hosts finish its timelapses as the run
    // ends, and an exit on the way (a refusal) takes their temporary files
    // with it.
    const TimelapseLook look{TimelapseFormat::Gif, o.gifScaleGiven ? o.gifScale : 0, o.session.speed, o.png.aspect};
    if (!o.saveDirGiven) {
        o.window.saveDir = PicturesFolder();
    }
    // Static so that std::exit, which Fail calls, still runs its destructor; exit doesn't destroy
    // main's automatic objects.
    static TimelapseRecorder recorder(look, o.clipFormat, o.window.saveDir);
    TimelapseRecorder* gifs = &recorder;
    if (!o.timelapse.empty()) {
        std::string error;
        if (!gifs->Start(o.timelapse, o.timelapseFormat, error)) {
            Fail(Say(Text::CannotWriteTimelapse, {o.timelapseOption, o.timelapse, error}));
        }
    }
    // The headless run gets the recorder when a timelapse was asked for and null otherwise. The
    // window gets it in any case, for the clips made while it runs.
    if (o.headless) {
        // The clock defaults to midnight.
        return RunHeadless(o.script, o.config, M13Program(), o.timelapse.empty() ? nullptr : gifs, o.png, o.allowDumps);
    }
    // Done for the window alone, so a headless run doesn't depend on the time of day it is
    // started.
    if (!o.clockGiven) {
        o.config.clock = LocalTimeOfDay();
    }
    o.window.png = o.png;
    return RunWindow(o.window, o.session, o.config, M13Program(), gifs);
}
