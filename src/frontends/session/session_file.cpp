#include "session_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../shown.h"

namespace {

constexpr const char* SessionSuffix = ".m13s.gz";

class PlainFile final : public SessionSink {
public:
    PlainFile(FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~PlainFile() override {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    bool Write(std::string_view text, std::string& error) override {
        if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) {
            return true;
        }
        error = std::strerror(errno);
        return false;
    }
    bool Flush(std::string& error) override {
        if (std::fflush(file_) == 0) {
            return true;
        }
        error = std::strerror(errno);
        return false;
    }
    bool Close(std::string& error) override {
        FILE* file = file_;
        file_ = nullptr;
        if (file == nullptr || std::fclose(file) == 0) {
            return true;
        }
        error = std::strerror(errno);
        return false;
    }
    bool Rewind(std::string& error) override {
        file_ = std::freopen(path_.c_str(), "wb", file_);
        if (file_ != nullptr) {
            return true;
        }
        error = std::strerror(errno);
        return false;
    }

private:
    FILE* file_;
    std::string path_;
};

// A sync flush after each second's lines: a killed process leaves a file
// that decompresses whole up to that point.
class GzipFile final : public SessionSink {
public:
    GzipFile(gzFile file, std::string path) : file_(file), path_(std::move(path)) {}
    ~GzipFile() override {
        if (file_ != nullptr) {
            gzclose(file_);
        }
    }
    bool Write(std::string_view text, std::string& error) override {
        if (text.empty() || gzwrite(file_, text.data(), static_cast<unsigned>(text.size())) > 0) {
            return true;
        }
        return Failed(error);
    }
    bool Flush(std::string& error) override { return gzflush(file_, Z_SYNC_FLUSH) == Z_OK || Failed(error); }
    bool Close(std::string& error) override {
        gzFile file = file_;
        file_ = nullptr;
        int result = file == nullptr ? Z_OK : gzclose(file);
        if (result == Z_OK) {
            return true;
        }
        error = result == Z_ERRNO ? std::strerror(errno) : "compression failed";
        return false;
    }

    bool Rewind(std::string& error) override {
        gzclose(file_);
        file_ = gzopen(path_.c_str(), "wb6");
        if (file_ != nullptr) {
            return true;
        }
        error = std::strerror(errno);
        return false;
    }

private:
    bool Failed(std::string& error) {
        int code = 0;
        const char* why = gzerror(file_, &code);
        error = code == Z_ERRNO ? std::strerror(errno) : why;
        return false;
    }
    gzFile file_;
    std::string path_;
};

bool IsKeptSession(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    return name.size() > std::strlen(SessionSuffix) && name.ends_with(SessionSuffix);
}

// Kept sessions, oldest first: their names start with the time they began.
std::vector<std::filesystem::path> KeptSessionsOldestFirst(const std::string& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (IsKeptSession(entry.path()) && entry.is_regular_file(ignored)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::unique_ptr<SessionSink> CreateSessionFile(const std::string& path, bool compress, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!compress) {
        return std::make_unique<PlainFile>(file, path);
    }
    int fd = dup(fileno(file));
    std::fclose(file);
    gzFile gz = fd < 0 ? nullptr : gzdopen(fd, "wb6");
    if (gz == nullptr) {
        error = fd < 0 ? std::strerror(errno) : "cannot start compression";
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    return std::make_unique<GzipFile>(gz, path);
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error) {
    const std::string shown = ShownWord(path, MaxShownPath);
    // zlib reads a plain file as it is and a gzip file decompressed, so a
    // kept session and a hand-written script open alike.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read script " + shown + ": " + std::strerror(errno != 0 ? errno : ENOMEM);
        return false;
    }
    text.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && info.st_size > 0) {
        text.reserve(std::min<size_t>(static_cast<size_t>(info.st_size), MaxScriptBytes + 1));
    }
    char chunk[65536];
    for (;;) {
        int n = gzread(file, chunk, sizeof chunk);
        if (n < 0) {
            int code = 0;
            const char* why = gzerror(file, &code);
            error = "cannot read script " + shown + ": " +
                    (code == Z_ERRNO ? std::strerror(errno) : std::string("damaged compressed data (") + why + ")");
            gzclose(file);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > MaxScriptBytes) {
            gzclose(file);
            error = "script " + shown + " is larger than 16 MiB; refusing it";
            return false;
        }
    }
    gzclose(file);
    return true;
}

std::string SessionsFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/m13paint/sessions";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share/m13paint/sessions";
    }
    return "";
}

std::string NewSessionPath(const std::string& folder, std::string& error) {
    if (folder.empty()) {
        error = "neither XDG_DATA_HOME nor HOME names a folder for it";
        return "";
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = made.message();
        return "";
    }
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%03d-%d%s", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms),
                  static_cast<int>(getpid()), SessionSuffix);
    return folder + "/" + name;
}

void PruneSessions(const std::string& folder, size_t keep) {
    std::vector<std::filesystem::path> kept = KeptSessionsOldestFirst(folder);
    std::error_code ignored;
    for (size_t i = 0; i + keep < kept.size(); ++i) {
        std::filesystem::remove(kept[i], ignored);
    }
}

std::string NewestSession(const std::string& folder) {
    std::vector<std::filesystem::path> kept = KeptSessionsOldestFirst(folder);
    return kept.empty() ? "" : kept.back().string();
}
