// SPDX-License-Identifier: MIT
// m13paint's entry: the options, then the program run in a window or
// headless.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "app/program.h"
#include "frontends/exit_status.h"
#include "frontends/gif/timelapse_recorder.h"
#include "frontends/headless/headless.h"
#include "frontends/process_streams.h"
#include "frontends/sdl/window.h"
#include "frontends/session/script.h"

namespace {

constexpr const char* Usage =
    "Usage: m13paint [options]\n"
    "\n"
    "  --headless               run without a window (needs --script)\n"
    "  --script FILE            run the headless machine on FILE (implies --headless)\n"
    "  --allow-dumps            let a recording given to --script write the files its\n"
    "                           dump lines name (refused by default)\n"
    "  --heap BYTES             free heap at start, 0 to 655360 (default 560000)\n"
    "  --mouse KIND             present, none, zero or silent (default present)\n"
    "  --mouse-buttons N        button count the driver reports, 0 to 65535 (default 3)\n"
    "  --clock HH:MM:SS.hh      time of day at start (default: the local time;\n"
    "                           00:00:00.00 headless)\n"
    "  --scale N                window scale factor, 1 to 16 (default: the largest that fits)\n"
    "  --aspect                 stretch the picture to 4:3 (the window, PNGs, and WebP\n"
    "                           and video timelapses)\n"
    "  --fullscreen             start in full screen\n"
    "  --mouse-capture          capture the mouse on the first click (Ctrl+Alt\n"
    "                           releases it) instead of the pointer seamless\n"
    "  --mouse-speed F          the captured mouse's speed, 0.1 to 10 (default 1)\n"
    "  --record FILE            record the window session into FILE (.gz: compressed)\n"
    "  --no-record              do not keep the session among the last 20\n"
    "  --replay FILE            play a recording in the window, then draw on\n"
    "  --speed N                play it N times faster, 1 to 64 (default 1); timelapses\n"
    "                           play the machine's time N times faster too\n"
    "  --run-ahead N            show the frame N retraces ahead, 0 to 4 (default 3):\n"
    "                           the picture answers the mouse at once\n"
    "  --gif FILE               write what is shown as an animated GIF (with the window\n"
    "                           or --headless --script FILE)\n"
    "  --timelapse FILE         the same as a GIF (.gif), a lossless animated WebP (.webp),\n"
    "                           or a video: H.264 (.mp4) or VP9 (.webm)\n"
    "  --gif-scale N            enlarge timelapses N times, whole pixels, 1 to 8\n"
    "                           (default 1; a video 4)\n"
    "  --clip-format FORMAT     Ctrl+F12 clips as gif, webp, mp4 or webm (default gif)\n"
    "  --png-scale N            enlarge PNGs (F12, screenshot) N times, 1 to 8 (default 1)\n"
    "  --continue [N|FILE]      go on with a session where it ended: the last kept, the\n"
    "                           Nth of --sessions, or a recording or a PNG saved by m13paint\n"
    "  --sessions               list the kept sessions, newest first\n"
    "  -h, --help               show this help\n"
    "  --version                show the version\n"
    "\n"
    "An option's value may follow it or be joined to it with '=' (--heap=128000).\n";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "m13paint: %s (see --help)\n", what.c_str());
    std::exit(ExitRefused);
}

DosTime LocalTimeOfDay() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    auto hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10;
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
    size_t dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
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
    for (size_t i = 0; i < 2; ++i) {
        char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return false;
        value += (c - '0') * (i == 0 ? 10 : 1);
    }
    hundredths = value;
    return value >= 10 && value <= 1000;
}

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
    std::string timelapseOption;
    TimelapseFormat timelapseFormat = TimelapseFormat::Gif;
    TimelapseFormat clipFormat = TimelapseFormat::Gif;
    int gifScale = 1;
    bool gifScaleGiven = false;
    bool speedGiven = false;  // --mouse-speed
    bool listSessions = false;
    bool allowDumps = false;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        const char* joined = nullptr;  // the value after '=', if any
        if (arg.starts_with("--")) {
            size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                joined = argv[i] + eq + 1;
            }
        }
        std::string shown(name);
        auto flag = [&] {
            if (joined != nullptr) {
                Fail("option " + shown + " takes no value");
            }
        };
        auto value = [&]() -> const char* {
            if (joined != nullptr) {
                return joined;
            }
            if (i + 1 >= argc) {
                Fail("option " + shown + " needs a value");
            }
            return argv[++i];
        };
        auto number = [&](int64_t min, int64_t max) {
            const char* text = value();
            int64_t v = 0;
            if (!ParseNumber(text, min, max, false, v)) {
                Fail("option " + shown + ": '" + text + "' is not a number from " + std::to_string(min) + " to " +
                     std::to_string(max));
            }
            return v;
        };
        auto fileName = [&]() -> std::string {
            std::string file = value();
            if (file.empty()) {
                Fail("option " + shown + " needs a file name");
            }
            return file;
        };

        if (name == "--help" || name == "-h") {
            flag();
            std::fputs(Usage, stdout);
            std::exit(FlushStandardOutput() ? 0 : ExitRefused);
        } else if (name == "--version") {
            flag();
            std::puts("m13paint " M13PAINT_VERSION);
            std::exit(FlushStandardOutput() ? 0 : ExitRefused);
        } else if (name == "--headless") {
            flag();
            o.headless = true;
        } else if (name == "--script") {
            o.script = value();
            o.headless = true;
        } else if (name == "--allow-dumps") {
            flag();
            o.allowDumps = true;
        } else if (name == "--heap") {
            o.config.heapBytes = static_cast<uint32_t>(number(0, 655360));
        } else if (name == "--mouse") {
            std::string_view kind = value();
            if (!ParseMouseKind(kind, o.config.mouse)) {
                Fail("option --mouse: '" + std::string(kind) + "' is not present, none, zero or silent");
            }
        } else if (name == "--mouse-buttons") {
            o.config.mouseButtons = static_cast<uint16_t>(number(0, 65535));
        } else if (name == "--clock") {
            const char* text = value();
            if (!ParseClock(text, o.config.clock)) {
                Fail(std::string("option --clock: '") + text + "' is not a time HH:MM:SS.hh");
            }
            o.clockGiven = true;
        } else if (name == "--scale") {
            o.window.scale = static_cast<int>(number(1, 16));
        } else if (name == "--aspect") {
            flag();
            o.window.aspect = true;
            o.png.aspect = true;
        } else if (name == "--fullscreen") {
            flag();
            o.window.fullscreen = true;
        } else if (name == "--mouse-capture") {
            flag();
            o.window.mouseCapture = true;
        } else if (name == "--mouse-speed") {
            const char* text = value();
            if (!ParseSpeed(text, o.window.mouseSpeed)) {
                Fail(std::string("option --mouse-speed: '") + text + "' is not a speed from 0.1 to 10");
            }
            o.speedGiven = true;
        } else if (name == "--record") {
            o.session.record = fileName();
        } else if (name == "--no-record") {
            flag();
            o.session.keep = false;
        } else if (name == "--replay") {
            o.session.replay = fileName();
        } else if (name == "--continue") {
            o.session.continueLast = true;
            // Its value is optional: the next argument, unless an option.
            if (joined != nullptr || (i + 1 < argc && argv[i + 1][0] != '-')) {
                std::string which = value();
                if (which.empty()) {
                    Fail("option --continue: give a number from --sessions or a file name");
                }
                o.session.continueWhich = which;
            }
        } else if (name == "--sessions") {
            flag();
            o.listSessions = true;
        } else if (name == "--png-scale") {
            o.png.scale = static_cast<int>(number(1, 8));
        } else if (name == "--run-ahead") {
            o.session.runAhead = static_cast<int>(number(0, 4));
        } else if (name == "--speed") {
            o.session.speed = static_cast<int>(number(1, 64));
        } else if (name == "--gif" || name == "--timelapse") {
            if (!o.timelapseOption.empty()) {
                Fail("options --gif and --timelapse each name the run's timelapse; give one");
            }
            o.timelapse = fileName();
            o.timelapseOption = shown;
            if (name == "--timelapse" && !TimelapseFormatOfName(o.timelapse, o.timelapseFormat)) {
                Fail("option --timelapse: '" + o.timelapse + "' does not end in .gif, .webp, .mp4 or .webm");
            }
        } else if (name == "--clip-format") {
            std::string_view format = value();
            if (!ParseTimelapseFormat(format, o.clipFormat)) {
                Fail("option --clip-format: '" + std::string(format) + "' is not gif, webp, mp4 or webm");
            }
        } else if (name == "--gif-scale") {
            o.gifScale = static_cast<int>(number(1, 8));
            o.gifScaleGiven = true;
        } else if (arg.starts_with("-")) {
            Fail("unknown option " + shown);
        } else {
            Fail("unexpected argument '" + shown + "'");
        }
        static constexpr std::string_view WindowOnly[] = {
            "--scale",    "--fullscreen",    "--record",      "--no-record", "--replay",
            "--continue", "--mouse-capture", "--mouse-speed", "--run-ahead", "--clip-format"};
        for (std::string_view w : WindowOnly) {
            if (name == w && o.windowOnly.empty()) {
                o.windowOnly = shown;
            }
        }
    }
    if (o.headless && !o.windowOnly.empty()) {
        Fail("option " + o.windowOnly + " is for the window, not with --headless" +
             (o.windowOnly == "--replay" ? "; a recording replays headless with --script FILE" : ""));
    }
    if (o.speedGiven && !o.window.mouseCapture) {
        Fail("option --mouse-speed sets the speed of --mouse-capture; the seamless pointer follows the cursor");
    }
    if (!o.session.replay.empty() && o.session.continueLast) {
        Fail("options --replay and --continue each choose the session to play; give one");
    }
    // In the window both also apply to the clips that Ctrl+F12 makes.
    if (o.headless && o.timelapse.empty() && o.session.speed != 1) {
        Fail("option --speed with --headless sets the pace of --timelapse FILE");
    }
    if (o.headless && o.timelapse.empty() && o.gifScaleGiven) {
        Fail("option --gif-scale with --headless sets the size of --timelapse FILE");
    }
    if (o.allowDumps && !o.headless) {
        Fail("option --allow-dumps is for --headless --script FILE");
    }
    if (o.headless && o.script == nullptr) {
        Fail("option --headless needs --script FILE");
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    Options o = ParseOptions(argc, argv);
    if (o.listSessions) {
        return ListSessions();
    }
    // For the whole process: the hosts finish its timelapses as the run
    // ends, and an exit on the way (a refusal) takes their temporary files
    // with it.
    const TimelapseLook look{TimelapseFormat::Gif, o.gifScaleGiven ? o.gifScale : 0, o.session.speed, o.png.aspect};
    static TimelapseRecorder recorder(look, o.clipFormat);
    TimelapseRecorder* gifs = &recorder;
    if (!o.timelapse.empty()) {
        std::string error;
        if (!gifs->Start(o.timelapse, o.timelapseFormat, error)) {
            Fail("option " + o.timelapseOption + ": cannot write " + o.timelapse + ": " + error);
        }
    }
    if (o.headless) {
        // The clock defaults to midnight.
        return RunHeadless(o.script, o.config, M13Program(), o.timelapse.empty() ? nullptr : gifs, o.png, o.allowDumps);
    }
    if (!o.clockGiven) {
        o.config.clock = LocalTimeOfDay();
    }
    o.window.png = o.png;
    return RunWindow(o.window, o.session, o.config, M13Program(), gifs);
}
