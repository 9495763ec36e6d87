// Runs a real binary in a fresh scratch folder: its exit status, its
// standard output and error, and the files it left there.
#pragma once

#include <set>
#include <string>
#include <vector>

struct BinaryRun {
    int status = -1;   // exit status; 128 + n when killed by signal n
    std::string out;
    std::string err;
    std::set<std::string> files;  // every name left in the scratch folder

    std::string FirstErrorLine() const;
};

// A folder of its own, removed with everything in it when it goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::set<std::string> Names() const;

private:
    std::string path_;
};

// Runs `binary args...` with `dir` as its working folder, standard input
// from the file `input` (none when empty) and a time limit; the streams stay
// out of `dir`'s listing.
BinaryRun RunIn(const ScratchDir& dir, const std::string& binary, const std::vector<std::string>& args,
                const std::string& input = "", int timeoutSeconds = 60);
