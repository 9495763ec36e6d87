// SPDX-License-Identifier: MIT
// What the window costs as a person meets it, measured from outside on the
// X display in DISPLAY: the time from start to the first picture, how long a
// pointer move takes to move the arrow on screen and a press to show the
// stroke's first pixels, the CPU used while the mouse moves over it, while a
// spray tool is held, and while it sits idle, its threads and its memory.
// Built and run by window_figures.sh; the program is the command line given.
//
//   window_figures [--plain] [--title REGEX] PROGRAM [OPTIONS...]
//
// --plain: a window that only follows the pointer (no tools, so no spray and
// no press); --title: its title (default ^m13paint). Prints one line of
// figures; with WINDOW_FIGURES_DATA=FILE also appends them to FILE, a
// "name value" a line. Needs xdotool for the keys and buttons.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// utime + stime of `pid`, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// A field of /proc/PID/status ("Threads", "VmRSS", "VmHWM"), as a number.
long ProcStatus(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}

void Xdotool(const std::string& args) {
    std::string command = "xdotool " + args + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "xdotool %s failed\n", args.c_str());
}

// True when the screen around its centre shows anything but black: the
// window is centred and the program's arrow starts at the frame's centre.
bool PictureShown(Display* display) {
    Window root = DefaultRootWindow(display);
    int w = DisplayWidth(display, DefaultScreen(display)), h = DisplayHeight(display, DefaultScreen(display));
    XImage* image = XGetImage(display, root, w / 2 - 32, h / 2 - 32, 64, 64, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool any = false;
    for (int y = 0; y < 64 && !any; ++y) {
        for (int x = 0; x < 64 && !any; ++x) any = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    }
    XDestroyImage(image);
    return any;
}

// Relative motion and buttons as a mouse makes them (XTest, loaded from
// xdotool's own library), which a window that captures the mouse sees as
// well; straight calls, so that a figure holds no process start.
using FakeRelativeMotion = int (*)(Display*, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
struct Xtest {
    FakeRelativeMotion relative = nullptr;
    FakeButton button = nullptr;
};
Xtest LoadXtest() {
    Xtest xtest;
    if (void* library = dlopen("libXtst.so.6", RTLD_NOW)) {
        xtest.relative = reinterpret_cast<FakeRelativeMotion>(dlsym(library, "XTestFakeRelativeMotionEvent"));
        xtest.button = reinterpret_cast<FakeButton>(dlsym(library, "XTestFakeButtonEvent"));
    }
    return xtest;
}

double Percent(long ticks, double seconds) { return 100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds; }

// The window's place on the root, found by its title.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
bool FindWindow(Display* display, const std::string& title, Box& box) {
    std::string command = "xdotool search --onlyvisible --name '" + title + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    unsigned long id = 0;
    int found = std::fscanf(pipe, "%lu", &id);
    pclose(pipe);
    if (found != 1) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) return false;
    Window child;
    XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &box.x, &box.y, &child);
    box.w = attributes.width;
    box.h = attributes.height;
    return true;
}

// A small square of the screen, to see when it changes.
class ScreenPatch {
public:
    ScreenPatch(Display* display, int x, int y, int size) : ScreenPatch(display, x, y, size, size) {}
    ScreenPatch(Display* display, int x, int y, int w, int h) : display_(display), x_(x), y_(y), w_(w), h_(h) {
        before_ = Grab();
    }
    // Milliseconds from `start` until the region differs from what it showed
    // at construction, polled every half millisecond; -1 after `limit` ms.
    double WaitForChange(Clock::time_point start, double limit) {
        while (Since(start) < limit) {
            if (Grab() != before_) return Since(start);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return -1;
    }
    // True once the region has not changed for `stillMs` (within `limit`
    // ms); what it then shows is what later changes are seen against.
    bool WaitUntilStill(double stillMs, double limit) {
        auto start = Clock::now(), changed = start;
        for (std::string last = Grab(); Since(start) < limit;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::string now = Grab();
            if (now != last) {
                last = std::move(now);
                changed = Clock::now();
            } else if (Since(changed) >= stillMs) {
                before_ = std::move(last);
                return true;
            }
        }
        return false;
    }

private:
    std::string Grab() {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_, y_, w_, h_, AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return bytes;
    }
    Display* display_;
    int x_, y_, w_, h_;
    std::string before_;
};

// Median and 90th percentile of the latencies that came (a timeout is -1).
struct Latency {
    double median = -1, p90 = -1;
    int missed = 0;
};
Latency Summarise(std::vector<double> ms) {
    Latency latency;
    latency.missed = static_cast<int>(std::count(ms.begin(), ms.end(), -1.0));
    ms.erase(std::remove(ms.begin(), ms.end(), -1.0), ms.end());
    if (ms.empty()) return latency;
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    latency.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    latency.p90 = ms[static_cast<size_t>(std::ceil(0.9 * n)) - 1];
    return latency;
}

// Spread over a retrace, so that a move meets every phase of the window's pacing.
void SettleThenJitter(int settleMs, int step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs) + std::chrono::microseconds((step * 4919) % 14286));
}

// Pointer move to arrow shown: with the window at rest and the pointer over
// its centre, a motion of 8 pixels (alternately right and left) and the
// region round the pointer watched until it changes.
Latency MoveLatency(Display* display, const Xtest& xtest, const Box& window) {
    int cx = window.x + window.w / 2, cy = window.y + window.h / 2;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, cx, cy);
    XSync(display, False);
    // Entering the window puts the arrow under the pointer; two moves more
    // to be past any first time.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int dx = 8;
    for (int i = 0; i < 2; ++i, dx = -dx) {
        xtest.relative(display, dx, 0, 0);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::vector<double> ms;
    for (int i = 0; i < 30; ++i, dx = -dx) {
        SettleThenJitter(200, i);
        ScreenPatch region(display, cx - 48, cy - 48, 96);
        auto start = Clock::now();
        xtest.relative(display, dx, 0, 0);
        XFlush(display);
        ms.push_back(region.WaitForChange(start, 1000));
    }
    return Summarise(ms);
}

// Press to the stroke's first pixels, with a spray tool: each press at a
// place of its own on a grid over the picture, held until something shows.
Latency PressLatency(Display* display, const Xtest& xtest, const Box& window) {
    std::vector<double> ms;
    for (int i = 0; i < 15; ++i) {
        int x = window.x + window.w * (2 + 3 * (i % 5)) / 16, y = window.y + window.h * (1 + (i / 5)) / 4;
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
        SettleThenJitter(500, i);
        ScreenPatch region(display, x - 64, y - 64, 128);
        auto start = Clock::now();
        xtest.button(display, 1, True, 0);
        XFlush(display);
        ms.push_back(region.WaitForChange(start, 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        xtest.button(display, 1, False, 0);
        XFlush(display);
    }
    return Summarise(ms);
}

constexpr double kRetraceMs = 1000.0 / 70;

std::string Show(const char* name, const Latency& latency) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %5.1f ms (%.2f r) p90 %5.1f ms (%.2f r)%s", name, latency.median,
                  latency.median / kRetraceMs, latency.p90, latency.p90 / kRetraceMs,
                  latency.missed ? (" missed " + std::to_string(latency.missed)).c_str() : "");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool plain = false;
    std::string title = "^m13paint";
    int first_arg = 1;
    for (; first_arg < argc && argv[first_arg][0] == '-'; ++first_arg) {
        if (std::strcmp(argv[first_arg], "--plain") == 0) {
            plain = true;
        } else if (std::strcmp(argv[first_arg], "--title") == 0 && first_arg + 1 < argc) {
            title = argv[++first_arg];
        } else {
            break;
        }
    }
    if (first_arg >= argc) {
        std::fprintf(stderr, "usage: window_figures [--plain] [--title REGEX] PROGRAM [OPTIONS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_figures: no display\n");
        return 2;
    }
    Xtest xtest = LoadXtest();
    if (xtest.relative == nullptr || xtest.button == nullptr) {
        std::fprintf(stderr, "window_figures: no libXtst.so.6\n");
        return 2;
    }
    int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
    Window root = DefaultRootWindow(display);
    // The host pointer away from the centre, so that only the picture counts.
    XWarpPointer(display, None, root, 0, 0, 0, 0, 5, 5);
    XSync(display, False);

    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execv(argv[first_arg], argv + first_arg);
        _exit(127);
    }
    double first = -1;
    while (Since(start) < 5000) {
        if (PictureShown(display)) {
            first = Since(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The keys go to the focused window: ours, the only one on this display.
    Xdotool("search --sync --onlyvisible --name '" + title + "' windowactivate --sync");
    long threads = ProcStatus(pid, "Threads");
    Box window;
    if (!FindWindow(display, title, window)) {
        std::fprintf(stderr, "window_figures: no window titled %s\n", title.c_str());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }

    Latency move = MoveLatency(display, xtest, window);

    // Moving: the host pointer round a circle over the picture, 100 steps a second.
    XWarpPointer(display, None, root, 0, 0, 0, 0, sw / 2 + 200, sh / 2);
    Xdotool("click 1");  // a window that captures the mouse takes it now
    const double seconds = 5;
    long before = CpuTicks(pid);
    auto moving = Clock::now();
    int x = 200, y = 0;
    for (int step = 1; Since(moving) < seconds * 1000; ++step) {
        double a = step * 0.05;
        int nx = static_cast<int>(std::lround(200 * std::cos(a)));
        int ny = static_cast<int>(std::lround(150 * std::sin(a)));
        xtest.relative(display, nx - x, ny - y, 0);
        x = nx;
        y = ny;
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double movingPercent = Percent(CpuTicks(pid) - before, Since(moving) / 1000);

    double sprayPercent = -1;
    bool toolsReached = true, sprayed = true;
    std::string toolFault;  // which banner did not come or go
    Latency press;
    if (!plain) {
        // Spraying: six tools on from the disc tool, the random discs, each
        // banner waited for and closed by a click; then the button held
        // still, which only a spray tool keeps drawing under.
        XWarpPointer(display, None, root, 0, 0, 0, 0, sw / 2, sh / 2);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Each step from a still screen (the arrow come back under the
        // pointer, the banner drawn whole), the click as long as a person's.
        ScreenPatch centre(display, sw / 2 - 64, sh / 2 - 16, 128, 32);
        for (int i = 0; i < 6 && toolsReached; ++i) {
            centre.WaitUntilStill(300, 3000);
            Xdotool("key space");
            const bool shown = centre.WaitForChange(Clock::now(), 3000) >= 0 && centre.WaitUntilStill(200, 3000);
            Xdotool("mousedown 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            Xdotool("mouseup 1");
            const bool gone = shown && centre.WaitForChange(Clock::now(), 3000) >= 0;
            toolsReached = shown && gone;
            if (!toolsReached) {
                toolFault = "banner " + std::to_string(i + 1) + " of 6 did not " + (shown ? "go" : "come");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Xdotool("mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ScreenPatch held(display, sw / 2 - 64, sh / 2 - 64, 128, 128);
        before = CpuTicks(pid);
        auto spraying = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        sprayPercent = Percent(CpuTicks(pid) - before, Since(spraying) / 1000);
        sprayed = held.WaitForChange(Clock::now(), 1000) >= 0;
        if (std::getenv("WINDOW_FIGURES_SHOT")) {
            Xdotool("key F12");  // to see what it sprayed
        }
        Xdotool("mouseup 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        press = PressLatency(display, xtest, window);
    }

    // Idle: a second to settle into sleep, then nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * 2));
    long idleTicks = CpuTicks(pid) - before;

    long rss = ProcStatus(pid, "VmRSS"), peak = ProcStatus(pid, "VmHWM");
    Xdotool("key Escape");
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    std::string pressText = plain ? "" : "  " + Show("press", press);
    char sprayText[32] = "-";
    if (!plain) std::snprintf(sprayText, sizeof sprayText, "%5.1f%%", sprayPercent);
    std::printf(
        "first picture %6.1f ms  %s%s  moving %5.1f%%  spray %s  idle %ld ticks/10s  threads %ld  RSS %ld kB "
        "(peak %ld kB)\n",
        first, Show("move", move).c_str(), pressText.c_str(), movingPercent, sprayText, idleTicks, threads, rss, peak);
    XCloseDisplay(display);
    // A figure of less than it sets out to measure is no figure.
    bool failed = first < 0;
    if (first < 0) std::fprintf(stderr, "window_figures: no first picture in 5 s\n");
    if (move.missed > 0 || press.missed > 0) {
        std::fprintf(stderr, "window_figures: %d of 30 moves and %d of 15 presses never showed\n", move.missed,
                     press.missed);
        failed = true;
    }
    if (!toolsReached || !sprayed) {
        std::fprintf(stderr, "window_figures: %s\n",
                     toolsReached ? "the held button drew nothing more: no spray tool"
                                  : (toolFault + ": the spray tool not reached").c_str());
        failed = true;
    }
    const char* data = std::getenv("WINDOW_FIGURES_DATA");
    if (!failed && data != nullptr) {
        std::ofstream out(data, std::ios::app);
        out << "first_ms " << first << "\nmove_ms " << move.median << "\nmove_p90_ms " << move.p90 << "\n";
        if (!plain) out << "press_ms " << press.median << "\npress_p90_ms " << press.p90 << "\n";
        out << "moving_percent " << movingPercent << "\n";
        if (!plain) out << "spray_percent " << sprayPercent << "\n";
        out << "idle_percent " << Percent(idleTicks, seconds * 2) << "\nthreads " << threads << "\nrss_kb " << rss
            << "\n";
    }
    return failed ? 1 : 0;
}
