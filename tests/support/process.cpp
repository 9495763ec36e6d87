// SPDX-License-Identifier: MIT
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Folds both ways of ending into one number, as a shell does: exit 3 gives 3, SIGKILL (9) gives
// 137. A child that itself exits with 137 looks the same.
int StatusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Points descriptor `fd` at `path` (opened with `flags`); false on failure.
bool Redirect(int fd, const std::string& path, int flags) {
    const int opened = open(path.c_str(), flags, 0600);
    if (opened < 0) {
        return false;
    }
    // open takes the lowest free descriptor, which is `fd` itself if that was closed in the
    // parent; closing it then would undo the redirection.
    if (opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
    return true;
}

// In the child, between fork and exec. The test programs run one thread,
// so the allocating calls here are safe.
[[noreturn]] void Exec(const std::string& program, const RunOptions& how, const std::string& out,
                       const std::string& err) {
    if (how.ownGroup) {
        setpgid(0, 0);
    }
    const int write = O_WRONLY | O_CREAT | O_TRUNC;
    // The streams are opened before chdir, so relative stream paths count from the parent's
    // folder. With readOnlyOutput nothing is created: the file must exist already. A failure here
    // ends with 127, the same status as a program that cannot be started.
    if (!Redirect(0, how.input.empty() ? "/dev/null" : how.input, O_RDONLY) ||
        !Redirect(1, out, how.readOnlyOutput ? O_RDONLY : write) || !Redirect(2, err, write) ||
        (!how.dir.empty() && chdir(how.dir.c_str()) != 0)) {
        _exit(127);
    }
    // Only after the redirections, or their open calls would take the freed numbers.
    for (int fd : how.closed) {
        close(fd);
    }
    for (const std::string& e : how.env) {
        if (!e.empty() && e[0] == '-') {
            unsetenv(e.c_str() + 1);
        } else {
            // Cut at the first '=', so A=b=c sets A to "b=c"; an entry without one sets an empty
            // value.
            const size_t eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), eq == std::string::npos ? "" : e.c_str() + eq + 1, 1);
        }
    }
    if (how.fileSizeLimit >= 0) {
        // An ignored signal stays ignored across exec; otherwise SIGXFSZ would by default end the
        // child at its first write past the limit.
        if (how.ignoreFileSizeSignal) {
            signal(SIGXFSZ, SIG_IGN);
        }
        const rlimit limit{rlim_t(how.fileSizeLimit), rlim_t(how.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (how.memoryLimit >= 0) {
        const rlimit limit{rlim_t(how.memoryLimit), rlim_t(how.memoryLimit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : how.args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    if (how.alarmSeconds > 0) {
        alarm(static_cast<unsigned>(how.alarmSeconds));
    }
    execvp(program.c_str(), argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
}

}  // namespace

Process::Process(const std::string& program, const RunOptions& how) : group_(how.ownGroup), dir_(how.dir) {
    streams_ = std::make_unique<ScratchDir>();
    // Listed before the fork, so that whatever the child creates counts as new in Finish.
    if (!dir_.empty()) {
        before_ = NamesIn(dir_);
    }
    const std::string out = how.output.empty() ? streams_->path() + "/out" : how.output;
    const std::string err = how.error.empty() ? streams_->path() + "/err" : how.error;
    pid_ = fork();
    if (pid_ == 0) {
        Exec(program, how, out, err);
    }
}

Process::~Process() { Stop(); }

void Process::Signal(int signal) const {
    // Without this check a pid_ of -1 would send the signal to every process this one may signal.
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

// Polls every 10 ms, looking at the child before the clock, so even 0 seconds notices one that has
// already ended. Once the child is reaped, or if fork failed, it returns the remembered status at
// once.
int Process::Wait(double seconds) {
    if (pid_ <= 0) {
        return status_;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = StatusOf(raw);
            break;
        }
        if (done < 0) {  // not a child of ours (any more): nothing to kill
            status_ = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            // Past its time: a fault of the run, not a status of its own.
            if (group_) {
                kill(-pid_, SIGKILL);
            }
            kill(pid_, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie stays behind.
            waitpid(pid_, &raw, 0);
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (group_) {
        kill(-pid_, SIGKILL);  // helpers it left behind
    }
    // The system may reuse the number once the child is reaped, so Signal must no longer see it.
    pid_ = -1;
    return status_;
}

// Afterwards the status is 143 (128 + 15) if SIGTERM itself ended the child, or -1 if Wait had to
// kill it.
void Process::Stop() {
    if (pid_ <= 0) {
        return;
    }
    Signal(SIGTERM);
    Wait(5);
}

void Process::Kill() {
    if (pid_ <= 0) {
        return;
    }
    Signal(SIGKILL);
    Wait(5);
}

// Empty when RunOptions sent the stream to a file of the caller's, since nothing is kept here
// then.
std::string Process::Out() const { return ReadFile(streams_->path() + "/out"); }

std::string Process::Err() const { return ReadFile(streams_->path() + "/err"); }

ProcessResult Process::Finish(double seconds) {
    ProcessResult result;
    // Must come first: the streams and the folder are complete only after the child's end.
    result.status = Wait(seconds);
    result.out = Out();
    result.err = Err();
    if (!dir_.empty()) {
        for (const std::string& name : NamesIn(dir_)) {
            // Compares names alone, so a file that was there before and is overwritten is not
            // reported.
            if (before_.count(name) == 0) {
                result.files.insert(name);
            }
        }
    }
    return result;
}

ProcessResult RunProcess(const std::string& program, const RunOptions& how, double timeoutSeconds) {
    Process run(program, how);
    return run.Finish(timeoutSeconds);
}

ProcessResult RunIn(const ScratchDir& dir, const std::string& program, RunOptions how, double timeoutSeconds) {
    // `how` is a copy, so the caller's options keep their own folder.
    how.dir = dir.path();
    return RunProcess(program, how, timeoutSeconds);
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    // Tabs and line ends separate words too, and blank text gives no words.
    while (in >> word) {
        words.push_back(word);
    }
    return words;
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

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
