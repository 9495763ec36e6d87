// Runs a real binary the way a hostile user would: standard streams closed
// or pointed at odd files, resource limits lowered, a display of its own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run_binary.h"

struct Hostile {
    std::vector<std::string> args;
    std::string input;         // the file standard input reads; "" for /dev/null
    std::string output;        // the file standard output writes; "" for a capture
    std::vector<int> closed;   // descriptors closed before the start
    long fileSizeLimit = -1;   // RLIMIT_FSIZE in bytes, when not negative
    long memoryLimit = -1;     // RLIMIT_AS in bytes, when not negative
    std::vector<std::string> env;  // NAME=VALUE set; -NAME unset
};

// A run started in `dir`; stop it with Finish, which every test must reach.
struct Started {
    pid_t pid = -1;
    std::unique_ptr<ScratchDir> streams;  // out and err, outside `dir`
    std::set<std::string> before;         // the names in `dir` at the start
    std::string err() const;              // standard error so far
};

Started Start(const ScratchDir& dir, const std::string& binary, const Hostile& how, int timeoutSeconds = 60);
// Waits for the run to end, at most `timeoutSeconds` (then it is killed and
// the status is -1); its status, streams and the files it left in `dir`.
BinaryRun Finish(const ScratchDir& dir, Started& run, int timeoutSeconds);
BinaryRun RunHostile(const ScratchDir& dir, const std::string& binary, const Hostile& how,
                     int timeoutSeconds = 60);

std::string ReadWhole(const std::string& path);
// Whether `text` holds a byte that would drive a terminal (a control byte
// other than the line break, or a byte past ASCII).
bool HasRawBytes(const std::string& text);

// An Xvfb of the test's own on a display number it picks itself, ended
// (with everything left on it) when this goes.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"
    // Ends the server, as a crash of the X server would.
    void Kill();
    // xdotool with `args` on this display: its exit status and output.
    int Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The window that process `pid` shows, waited for up to `seconds`; "".
    std::string WaitForWindow(pid_t pid, int seconds) const;

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Whether the programs the window tests need are on this machine.
bool HaveWindowTools();
