/*
 * Forks and execs a program with its standard streams redirected to files, waits for it, then
 * gathers its exit status, output and new files into one result. The working folder is listed
 * before the fork and again after the wait, and the difference is what the run created. Capture
 * files sit in a second temporary folder, which must outlive the reads at the end of the run.
 */
#include "run_binary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// With no line break, find gives npos and substr returns the whole text.
std::string BinaryRun::FirstErrorLine() const { return err.substr(0, err.find('\n')); }

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "m13-reliability-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::abort();
    }
    path_ = made;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

std::set<std::string> ScratchDir::Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

BinaryRun RunIn(const ScratchDir& dir, const std::string& binary, const std::vector<std::string>& args,
                const std::string& input, int timeoutSeconds) {
    // The streams go to a folder beside the scratch one, so that the
    // scratch listing shows only what the program wrote.
    ScratchDir streams;
    const std::string outPath = streams.path() + "/out";
    const std::string errPath = streams.path() + "/err";
    std::set<std::string> before = dir.Names();

    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The input was opened before chdir, so a relative path is the caller's; a relative binary
        // path resolves inside the scratch folder.
        if (in < 0 || out < 0 || err < 0 || chdir(dir.path().c_str()) != 0) {
            _exit(127);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        alarm(static_cast<unsigned>(timeoutSeconds));  // survives exec
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    BinaryRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        // A run stopped by the alarm dies of SIGALRM (14), giving 142.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    for (const std::string& name : dir.Names()) {
        // A file that already existed and was rewritten is not reported.
        if (before.count(name) == 0) {
            run.files.insert(name);
        }
    }
    return run;
}
