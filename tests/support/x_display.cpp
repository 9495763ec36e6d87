// SPDX-License-Identifier: MIT
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>

// Last: its macros (None, Status, Bool) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// What the window tests run, and the Debian package that has each.
struct WindowTool {
    const char* program;
    const char* package;
};
const WindowTool WindowTools[] = {
    {"Xvfb", "xvfb"}, {"openbox", "openbox"}, {"xdotool", "xdotool"}, {"xwininfo", "x11-utils"}, {"xprop", "x11-utils"},
};

// An X error (a window gone, a read refused) noted rather than ending the
// test program, as the X library's own handler would.
int XErrorCode = 0;
int NoteXError(::Display*, XErrorEvent* error) {
    XErrorCode = error->error_code;
    return 0;
}

// The 8-bit value of the channel `mask` selects in `pixel`.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    unsigned long value = pixel & mask, top = mask;
    while ((top & 1) == 0) {
        top >>= 1;
        value >>= 1;
    }
    return static_cast<uint8_t>(value * 255 / top);
}

// Whether child `pid` has ended; it is left unreaped, for its owner to collect.
bool Ended(pid_t pid) {
    siginfo_t ended{};
    return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid;
}

}  // namespace

XDisplay::XDisplay(int width, int height, bool manager) {
    error_ = MissingWindowTools();
    if (!error_.empty()) {
        ADD_FAILURE() << error_;
        return;
    }
    // The read end stays with the test; the write end goes to the server.
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0) {
        return;
    }
    fcntl(number[1], F_SETFD, 0);
    RunOptions how;
    how.args = {"-displayfd", std::to_string(number[1]), "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                // By default the server starts over whenever its last client
                // leaves, and drops every connection still being set up as
                // it does: a program opening its window just as an xdotool
                // poll ends finds no display. A busy machine widens that
                // moment to seconds.
                "-noreset"};
    how.output = "/dev/null";
    how.error = "/dev/null";
    how.ownGroup = true;     // its helpers (xkbcomp) go with it
    how.alarmSeconds = 600;  // however the test ends, the server does not outlive it for long
    server_ = std::make_unique<Process>("Xvfb", how);
    close(number[1]);

    // The server writes its display number once it is ready for clients.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{number[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[16];
            const ssize_t n = read(number[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;  // it ended without a display
            }
            text.append(buffer, size_t(n));
        }
    }
    close(number[0]);
    if (text.find('\n') == std::string::npos || text.find('\n') == 0) {
        error_ = Ended(server_->Pid()) ? "Xvfb ended without a display" : "Xvfb gave no display within 20 s";
        ADD_FAILURE() << error_;
        server_.reset();
        return;
    }
    name_ = ":" + text.substr(0, text.find('\n'));
    if (manager) {
        RunOptions wm;
        wm.env = {"DISPLAY=" + name_};
        wm.output = "/dev/null";
        wm.error = "/dev/null";
        wm.alarmSeconds = 600;
        // Its command run once it has started: only then does it take the
        // windows mapped. It names itself on the root window earlier, and a
        // window mapped in between was seen left unmapped and unframed, the
        // program waiting on for it to show: a busy machine widens that gap.
        ready_ = std::make_unique<ScratchDir>();
        const std::string note = ready_->path() + "/managing";
        wm.args = {"--sm-disable", "--startup", "touch " + note};
        manager_ = std::make_unique<Process>("openbox", wm);
        const auto managed = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (access(note.c_str(), F_OK) != 0) {
            if (Ended(manager_->Pid()) || std::chrono::steady_clock::now() >= managed) {
                std::fprintf(stderr, "the window manager did not take the screen %s: %s\n", name_.c_str(),
                             Ended(manager_->Pid()) ? "it ended" : "not within a minute");
                break;
            }
            Pause(20);
        }
    }
}

XDisplay::~XDisplay() {
    manager_.reset();
    server_.reset();
}

void XDisplay::Kill() {
    if (server_) {
        server_->Kill();
    }
}

bool XDisplay::Run(const std::string& command, std::string* out) const {
    if (name_.empty()) {
        return false;
    }
    std::vector<std::string> words = SplitWords(command);
    if (words.empty()) {
        return false;
    }
    if (!OnPath(words[0])) {
        ADD_FAILURE() << "the window tests run " << words[0] << ", which is not installed";
        return false;
    }
    RunOptions how;
    how.args.assign(words.begin() + 1, words.end());
    how.env = {"DISPLAY=" + name_};
    how.error = "/dev/null";
    how.alarmSeconds = 20;
    const ProcessResult run = RunProcess(words[0], how, 20);
    if (out != nullptr) {
        *out = run.out;
    }
    return run.status == 0;
}

Png XDisplay::ScreenShot(const std::string& file) const {
    Png shot;
    ::Display* server = name_.empty() ? nullptr : XOpenDisplay(name_.c_str());
    if (server == nullptr) {
        shot.error = "cannot connect to the X server " + name_;
        return shot;
    }
    XSetErrorHandler(NoteXError);
    XErrorCode = 0;
    const Window root = DefaultRootWindow(server);
    XWindowAttributes screen{};
    XImage* image =
        XGetWindowAttributes(server, root, &screen) != 0
            ? XGetImage(server, root, 0, 0, unsigned(screen.width), unsigned(screen.height), AllPlanes, ZPixmap)
            : nullptr;
    if (image == nullptr) {
        shot.error = "the X server gave no image of its screen (X error " + std::to_string(XErrorCode) + ")";
    } else {
        shot.width = uint32_t(image->width);
        shot.height = uint32_t(image->height);
        shot.bitDepth = 8;
        shot.colorType = PNG_COLOR_TYPE_RGBA;  // as PngAs::Rgba reads a file
        shot.pixels.reserve(size_t(shot.width) * shot.height * 4);
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                shot.pixels.insert(shot.pixels.end(),
                                   {Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                                    Channel(pixel, image->blue_mask), 0xFF});
            }
        }
        shot.ok = true;
        XDestroyImage(image);
    }
    XCloseDisplay(server);
    if (shot.ok && !file.empty() && !WriteRgbaPng(file, shot)) {
        std::fprintf(stderr, "the screenshot could not be kept in %s\n", file.c_str());
    }
    return shot;
}

std::string XDisplay::WindowOf(pid_t pid, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::string found;
        Xdotool("search --onlyvisible --pid " + std::to_string(pid) + " --name ^m13paint", &found);
        // A program that has ended shows nothing more.
        if (!found.empty() || Ended(pid)) {
            return found.substr(0, found.find('\n'));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // What the server holds, and where the program waits, for the
            // failure that follows to be read.
            std::string tree, wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
            Run("xwininfo -root -tree", &tree);
            std::fprintf(stderr, "no window of process %d on %s; it waits in %s; the windows there:\n%s\n",
                         static_cast<int>(pid), name_.c_str(), wchan.c_str(), tree.c_str());
            return "";
        }
        Pause(100);
    }
}

std::vector<std::string> XDisplay::WindowEnv(const std::string& dataHome) const {
    // The desktop's own libraries (D-Bus, GL) keep buffers until exit, some
    // in libraries already unloaded: no leak check can name them. What these
    // runs check is the program's behaviour; its own code is leak-checked
    // elsewhere.
    return {"DISPLAY=" + name_, "SDL_VIDEODRIVER=x11", "XDG_DATA_HOME=" + dataHome,
            "XDG_PICTURES_DIR=" + dataHome + "/pictures", "ASAN_OPTIONS=detect_leaks=0"};
}

std::string MissingWindowTools() {
    std::string missing;
    for (const WindowTool& tool : WindowTools) {
        if (!OnPath(tool.program)) {
            missing +=
                std::string(missing.empty() ? "" : ", ") + tool.program + " (Debian package " + tool.package + ")";
        }
    }
    return missing.empty() ? "" : "the window tests need programs that are not installed: " + missing;
}
