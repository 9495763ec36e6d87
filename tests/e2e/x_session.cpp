/*
 * Starts a private Xvfb display with a window manager, runs shell commands against it, and runs a
 * program as a child whose exit can be awaited. The server must be up first: the display number it
 * reports becomes DISPLAY for the manager and for the commands. An empty display_ marks a session
 * that failed to start. Ending a process goes through one path, which asks, waits, then kills.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Polls every 10 ms, as waitpid has no timeout of its own. False means either that time ran out or
// that waitpid failed; only on true does `status` hold the exit.
bool WaitFor(pid_t pid, double seconds, int& status)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 || std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Stop(pid_t pid)
{
    // kill() takes 0 as the caller's own process group and -1 as every process it may signal, so a
    // failed fork's pid must not get through.
    if (pid <= 0) {
        return;
    }
    int status = 0;
    kill(pid, SIGTERM);
    if (!WaitFor(pid, 5, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

}  // namespace

XSession::XSession(int width, int height)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(pipeFds[1]);
    server_ = fork();
    if (server_ == 0) {
        close(pipeFds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this write end, the read below would never see end of file if Xvfb
    // died without writing.
    close(pipeFds[1]);
    // Xvfb writes its display number once it is ready for clients.
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (server_ < 0 || number.empty()) {
        Stop(server_);
        server_ = -1;
        return;
    }
    // A server that writes "99" and a newline gives ":99".
    display_ = ":" + number;
    manager_ = fork();
    if (manager_ == 0) {
        setenv("DISPLAY", display_.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The manager takes the screen before any window comes.
    Pause(300);
}

XSession::~XSession()
{
    // The manager goes first, while the display it is a client of still exists.
    Stop(manager_);
    Stop(server_);
}

bool XSession::Xdotool(const std::string& args, std::string* out) const { return Run("xdotool " + args, out); }

bool XSession::Run(const std::string& tool, std::string* out) const
{
    if (display_.empty()) {
        return false;
    }
    // The shell splits and expands `tool`, so arguments with special characters need quoting by
    // the caller.
    std::string command = "DISPLAY=" + display_ + " timeout 10 " + tool + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    int status = pclose(pipe);
    if (out != nullptr) {
        *out = text;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Child::Child(const std::string& dir, const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    pid_ = fork();
    if (pid_ != 0) {
        return;
    }
    if (chdir(dir.c_str()) != 0) {
        _exit(126);
    }
    for (const auto& [name, value] : env) {
        // An empty value removes the variable from the child's environment instead of setting it
        // to "".
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // execv does not search PATH, and a relative program path is resolved from `dir`, entered
    // above.
    execv(args[0], args.data());
    _exit(127);
}

Child::~Child()
{
    if (pid_ > 0) {
        Stop(pid_);
    }
}

int Child::Wait(double seconds)
{
    int status = 0;
    if (pid_ <= 0) {
        return -1;
    }
    if (!WaitFor(pid_, seconds, status)) {
        Stop(pid_);
        pid_ = -1;
        return -1;
    }
    // The pid is reaped and the system may reuse it; -1 keeps Signal and the destructor off it,
    // and makes a second Wait return -1.
    pid_ = -1;
    // Death by signal follows the shell's convention: SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::Signal(int signal) const
{
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
