// The real program in a real window: a private X server (Xvfb) with a
// window manager, synthetic input through xdotool, and the program run as a
// child process with a time limit. Every process started here ends with the
// object that started it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class XSession {
public:
    XSession(int width = 1024, int height = 768);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Empty when the server could not be started (Xvfb missing).
    const std::string& Display() const { return display_; }
    // xdotool `args` on this display, with a time limit; its standard output.
    bool Xdotool(const std::string& args, std::string* out = nullptr) const;
    // Any X client's command line on this display (xwininfo, xprop), the same way.
    bool Run(const std::string& command, std::string* out = nullptr) const;

private:
    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string display_;
};

class Child {
public:
    // `argv[0]` run in `dir` with `env` laid over this process's environment
    // (an empty value unsets), standard output and error into dir/out.txt and
    // dir/err.txt.
    Child(const std::string& dir, const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit status, 128 + n for signal n; -1 (and the child killed) when
    // it runs past `seconds`.
    int Wait(double seconds);
    void Signal(int signal) const;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// Sleeps `ms` milliseconds.
void Pause(int ms);
