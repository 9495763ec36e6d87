/*
 * Runs a program in a child process with chosen streams, environment and resource limits, then
 * gathers its exit status, output and the names it added to a folder. Start notes the folder's
 * names, forks and execs; Finish waits, reads the captured streams and compares the names, so it
 * needs the same folder and the Started that Start returned. The streams live in a scratch folder
 * of their own and so never count as added files. PrivateDisplay starts an Xvfb server, learns its
 * display number through a pipe and points xdotool at it, until Kill or the destructor ends it.
 */
#include "hostile_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `pid` until `deadline`: its status (128 + n for signal n), or -1
// after it had to be killed.
int WaitUntil(pid_t pid, Clock::time_point deadline) {
    // Polls every 10 ms, as a blocking waitpid could not keep the deadline.
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // A program ended by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0) {
            // waitpid itself failed, for instance because pid is no child of this process: -1 here
            // comes without a kill.
            return -1;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ReadWhole(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Newline is the one control character let through; tab, carriage return, 0x7F and the bytes of
// non-ASCII UTF-8 count as raw.
bool HasRawBytes(const std::string& text) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n') || c >= 0x7F) {
            return true;
        }
    }
    return false;
}

// Read afresh at each call, so it also shows what a program still running has written so far.
std::string Started::err() const { return ReadWhole(streams->path() + "/err"); }

Started Start(const ScratchDir& dir, const std::string& binary, const Hostile& how, int timeoutSeconds) {
    Started run;
    run.streams = std::make_unique<ScratchDir>();
    // Taken before the fork, so that nothing the child creates can slip into it.
    run.before = dir.Names();
    const std::string outPath = how.output.empty() ? run.streams->path() + "/out" : how.output;
    const std::string errPath = run.streams->path() + "/err";
    run.pid = fork();
    if (run.pid != 0) {
        return run;
    }
    // Opened before the chdir: relative input and output paths start from the caller's folder,
    // while a relative binary path is resolved in dir.
    const int in = open(how.input.empty() ? "/dev/null" : how.input.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) {
        // _exit, not exit: the child must not flush the parent's copied buffers or run its exit
        // handlers.
        _exit(127);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd : {in, out, err}) {
        if (fd > 2) {
            close(fd);
        }
    }
    // Comes after the dup2 calls, which would open 0, 1 and 2 again.
    for (int fd : how.closed) {
        close(fd);
    }
    // "-NAME" removes a variable; "A=b=c" is split at its first '=' and sets A to "b=c".
    for (const std::string& e : how.env) {
        if (e[0] == '-') {
            unsetenv(e.c_str() + 1);
        } else {
            const size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
    }
    // Negative means no limit, while 0 is a real one. It covers the captured output files too.
    if (how.fileSizeLimit >= 0) {
        const rlimit limit{rlim_t(how.fileSizeLimit), rlim_t(how.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (how.memoryLimit >= 0) {
        const rlimit limit{rlim_t(how.memoryLimit), rlim_t(how.memoryLimit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : how.args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    alarm(static_cast<unsigned>(timeoutSeconds));  // survives exec: nothing outlives the test
    execv(binary.c_str(), argv.data());
    _exit(127);
}

BinaryRun Finish(const ScratchDir& dir, Started& run, int timeoutSeconds) {
    BinaryRun result;
    if (run.pid > 0) {
        // The time counts from this call, the child's alarm from Start: a program that hangs may
        // end as 142 (128 + SIGALRM) instead of -1.
        result.status = WaitUntil(run.pid, Clock::now() + std::chrono::seconds(timeoutSeconds));
        run.pid = -1;
    }
    // Empty when how.output sent the output elsewhere.
    result.out = ReadWhole(run.streams->path() + "/out");
    result.err = run.err();
    for (const std::string& name : dir.Names()) {
        // Only names are compared: a file that was there before and got overwritten is not listed.
        if (run.before.count(name) == 0) {
            result.files.insert(name);
        }
    }
    return result;
}

BinaryRun RunHostile(const ScratchDir& dir, const std::string& binary, const Hostile& how, int timeoutSeconds) {
    Started run = Start(dir, binary, how, timeoutSeconds);
    return Finish(dir, run, timeoutSeconds);
}

bool HaveWindowTools() { return OnPath("Xvfb") && OnPath("xdotool"); }

PrivateDisplay::PrivateDisplay() {
    int number[2];
    if (pipe(number) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A group of its own, so that its helpers go with it.
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(number[0]);
        const std::string fd = std::to_string(number[1]);
        alarm(300);  // however the test ends, the server does not outlive it for long
        // -displayfd: the server takes the first free number and says which.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a server that dies ends the read at once instead of using up
    // the 20 seconds.
    close(number[1]);
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so it counts only once its newline is in: "7\n" becomes
    // ":7".
    while (pid_ > 0 && text.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{number[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[16];
            const ssize_t n = read(number[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            text.append(buffer, size_t(n));
        }
    }
    close(number[0]);
    if (text.find('\n') != std::string::npos) {
        name_ = ":" + text.substr(0, text.find('\n'));
    }
}

PrivateDisplay::~PrivateDisplay() { Kill(); }

void PrivateDisplay::Kill() {
    if (pid_ <= 0) {
        return;
    }
    kill(-pid_, SIGKILL);
    // Reaches the child even if it has not yet made its own group.
    kill(pid_, SIGKILL);
    WaitUntil(pid_, Clock::now() + std::chrono::seconds(10));
    // Makes a later call, such as the destructor's, do nothing.
    pid_ = -1;
}

int PrivateDisplay::Xdotool(const std::vector<std::string>& args, std::string* out) const {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("DISPLAY", name_.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("xdotool")};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        alarm(20);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    // Otherwise the read below would never see the end of the output.
    close(pipeFds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    // Drained before the wait, since a child blocked on a full pipe would not exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(n));
    }
    close(pipeFds[0]);
    const int status = WaitUntil(pid, Clock::now() + std::chrono::seconds(30));
    if (out) {
        *out = text;
    }
    return status;
}

std::string PrivateDisplay::WaitForWindow(pid_t pid, int seconds) const {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        std::string found;
        Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "m13paint"}, &found);
        if (!found.empty()) {
            // The search prints one window id per line; the first is taken.
            return found.substr(0, found.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}
