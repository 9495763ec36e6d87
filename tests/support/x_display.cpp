// SPDX-License-Identifier: MIT
#include "support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// Whether child `pid` has ended; it is left unreaped, for its owner to collect.
bool Ended(pid_t pid) {
    siginfo_t ended{};
    return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid;
}

}  // namespace

XDisplay::XDisplay(int width, int height, bool manager) {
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
    return {"DISPLAY=" + name_, "SDL_VIDEODRIVER=x11", "XDG_DATA_HOME=" + dataHome, "ASAN_OPTIONS=detect_leaks=0"};
}

bool HaveWindowTools() { return OnPath("Xvfb") && OnPath("xdotool"); }
