// What the window costs as a person meets it, measured from outside on the
// X display in DISPLAY: the time from start to the first picture, the CPU
// used while the mouse moves over it, while a spray tool is held, and while
// it sits idle, its threads and its memory. Built and run by
// window_figures.sh; the program is the command line given.
//
//   window_figures M13PAINT [OPTIONS...]
//
// Prints one line of figures. Needs xdotool for the keys and buttons.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Relative motion as a mouse makes it (XTest, loaded from xdotool's own
// library), which a window that captures the mouse sees as well.
using FakeRelativeMotion = int (*)(Display*, int, int, unsigned long);
FakeRelativeMotion LoadRelativeMotion() {
    void* library = dlopen("libXtst.so.6", RTLD_NOW);
    return library ? reinterpret_cast<FakeRelativeMotion>(dlsym(library, "XTestFakeRelativeMotionEvent")) : nullptr;
}

double Percent(long ticks, double seconds) { return 100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_figures M13PAINT [OPTIONS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_figures: no display\n");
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
        execv(argv[1], argv + 1);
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
    Xdotool("search --sync --onlyvisible --name '^m13paint' windowactivate --sync");
    long threads = ProcStatus(pid, "Threads");

    // Moving: the host pointer round a circle over the picture, 100 steps a second.
    FakeRelativeMotion relative = LoadRelativeMotion();
    if (relative == nullptr) {
        std::fprintf(stderr, "window_figures: no libXtst.so.6\n");
        return 2;
    }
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
        relative(display, nx - x, ny - y, 0);
        x = nx;
        y = ny;
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double movingPercent = Percent(CpuTicks(pid) - before, Since(moving) / 1000);

    // Spraying: six tools on from the disc tool, the random discs, each
    // banner closed by a click; then the button held still.
    XWarpPointer(display, None, root, 0, 0, 0, 0, sw / 2, sh / 2);
    XSync(display, False);
    for (int i = 0; i < 6; ++i) {
        Xdotool("key space");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        Xdotool("click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    Xdotool("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    before = CpuTicks(pid);
    auto spraying = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double sprayPercent = Percent(CpuTicks(pid) - before, Since(spraying) / 1000);
    if (std::getenv("WINDOW_FIGURES_SHOT")) {
        Xdotool("key F12");  // to see that it sprayed
    }
    Xdotool("mouseup 1");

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
    std::printf(
        "first picture %6.1f ms  moving %5.1f%%  spray %5.1f%%  idle %ld ticks/10s  threads %ld  RSS %ld kB (peak %ld "
        "kB)\n",
        first, movingPercent, sprayPercent, idleTicks, threads, rss, peak);
    XCloseDisplay(display);
    return first < 0 ? 1 : 0;
}
