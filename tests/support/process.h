// SPDX-License-Identifier: MIT
// Running a program as a child process: its arguments, environment,
// working folder, standard streams and limits; its exit status, its streams
// and the files it left. Every child ends with the object that started it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"

struct RunOptions {
    std::vector<std::string> args{};    // after the program's own name
    std::string dir{};                  // the working folder; "" for this process's
    std::vector<std::string> env{};     // NAME=VALUE set, -NAME unset, over this process's
    std::string input{};                // the file standard input reads; "" for /dev/null
    std::string output{};               // the file standard output writes; "" to keep it
    bool readOnlyOutput = false;        // `output` opened for reading only: every write to it fails
    std::string error{};                // the file standard error writes; "" to keep it
    std::vector<int> closed{};          // descriptors closed before the start
    long fileSizeLimit = -1;            // RLIMIT_FSIZE in bytes, when not negative
    bool ignoreFileSizeSignal = false;  // past that limit a write fails, as on a full disk
    long memoryLimit = -1;              // RLIMIT_AS in bytes, when not negative
    bool ownGroup = false;              // a process group of its own, so its helpers end with it
    // However the test goes, the child gets SIGALRM this many seconds after
    // its start (the alarm survives exec); 0 for none.
    int alarmSeconds = 60;
};

struct ProcessResult {
    int status = -1;  // exit status; 128 + n when ended by signal n; -1 when it had to be killed
    std::string out;  // the kept standard output and error
    std::string err;
    std::set<std::string> files;  // names new in the working folder

    std::string FirstErrorLine() const { return err.substr(0, err.find('\n')); }
};

class Process {
public:
    // Starts `program` (a path, or a name looked up on PATH) at once.
    Process(const std::string& program, const RunOptions& how = {});
    // A child still running is asked to end (SIGTERM), then killed.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() const { return pid_ > 0; }
    void Signal(int signal) const;
    // Waits at most `seconds` for the end: the status, as in ProcessResult.
    int Wait(double seconds);
    // Ends the child now: SIGTERM, then SIGKILL after five seconds.
    void Stop();
    // Ends it at once with SIGKILL, as a crash would.
    void Kill();
    // The kept streams so far.
    std::string Out() const;
    std::string Err() const;
    // Waits as Wait does: the status, the kept streams, the new files.
    ProcessResult Finish(double seconds);

private:
    pid_t pid_ = -1;
    bool group_ = false;
    int status_ = -1;
    std::string dir_;
    std::set<std::string> before_;
    std::unique_ptr<ScratchDir> streams_;  // kept streams, outside the working folder
};

// Runs `program` to its end, at most `timeoutSeconds`.
ProcessResult RunProcess(const std::string& program, const RunOptions& how = {}, double timeoutSeconds = 60);

// Runs `program` in `dir` as RunProcess does: the files it leaves there are
// those in the result.
ProcessResult RunIn(const ScratchDir& dir, const std::string& program, RunOptions how = {}, double timeoutSeconds = 60);

// `text` cut at spaces: a command line with no quoting.
std::vector<std::string> SplitWords(const std::string& text);
// Whether `program` is on PATH.
bool OnPath(const std::string& program);
// Sleeps `ms` milliseconds.
void Pause(int ms);
