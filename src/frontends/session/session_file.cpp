// SPDX-License-Identifier: MIT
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
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../../platform/run.h"
#include "../keeper.h"
#include "../messages.h"
#include "../shown.h"
#include "input.h"
#include "picture_session.h"
#include "player.h"
#include "script.h"
#include "session.h"

namespace {

constexpr const char* SessionSuffix = ".m13s.gz";

// The file a recording is written to takes its name as the recording ends.
// One whose writing failed leaves the file it would have replaced as it
// was; one made new or written in place keeps what it holds, a recording
// up to the failure.
bool EndOutput(OutputFile& out, bool failed, std::string& error) {
    if (failed && !out.temp.empty()) {
        AbandonOutputFile(out);
        return true;
    }
    std::string name, why;
    if (!CommitOutputFile(out, name, why)) {
        AbandonOutputFile(out);
        error = why;
        return false;
    }
    return true;
}

class PlainFile final : public SessionSink {
public:
    PlainFile(FILE* file, const OutputFile& out) : file_(file), out_(out) {}
    ~PlainFile() override {
        std::string ignored;
        Close(ignored);
    }
    bool Write(std::string_view text, std::string& error) override {
        if (std::fwrite(text.data(), 1, text.size(), file_) == text.size()) {
            bytes_ += text.size();
            return true;
        }
        return Failed(error);
    }
    bool Flush(std::string& error) override {
        if (std::fflush(file_) == 0) {
            return true;
        }
        return Failed(error);
    }
    bool Close(std::string& error) override {
        FILE* file = file_;
        file_ = nullptr;
        if (file == nullptr) {
            return true;
        }
        if (std::fclose(file) != 0) {
            Failed(error);
        }
        return EndOutput(out_, failed_, error) && !failed_;
    }
    bool Rewind(std::string& error) override { return TruncateTo(SinkMark{}, error); }
    bool Mark(SinkMark& mark, std::string&) override {
        mark = SinkMark{};
        mark.text = bytes_;
        return true;
    }
    bool TruncateTo(const SinkMark& mark, std::string& error) override {
        if (mark.text > bytes_) {
            error = PastTheEnd;
            return false;
        }
        const off_t at = static_cast<off_t>(mark.text);
        if (std::fflush(file_) != 0 || ftruncate(fileno(file_), at) != 0 || fseeko(file_, at, SEEK_SET) != 0) {
            return Failed(error);
        }
        bytes_ = mark.text;
        return true;
    }

private:
    bool Failed(std::string& error) {
        error = std::strerror(errno);
        failed_ = true;
        return false;
    }

    FILE* file_;
    OutputFile out_;
    bool failed_ = false;
    uint64_t bytes_ = 0;  // written so far: the file's length once flushed
};

// A gzip file, its header and trailer written here around raw deflate data
// so that it can be cut back to a mark: a sync flush there leaves the
// compressed bytes before it standing alone, and after the cut a fresh
// deflate stream goes on from them (what came after the mark, which may
// refer back past it, is gone). A sync flush too where the recorder asks:
// a killed process leaves a file that decompresses whole up to that point.
// Compressed as gzip -9 does: the text is small, and each block counts.
class GzipFile final : public SessionSink {
public:
    // Deflate, no name or comment, no time stamp, made on Unix.
    static constexpr Bytef Header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};

    explicit GzipFile(const OutputFile& file) : fd_(file.fd), file_(file) {}
    ~GzipFile() override {
        std::string ignored;
        Close(ignored);
    }
    bool Start(std::string& error) {
        if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            error = Say(Text::CannotStartCompression);
            failed_ = true;
            return false;
        }
        started_ = true;
        std::memcpy(out_, Header, sizeof Header);
        used_ = sizeof Header;
        return true;
    }
    bool Write(std::string_view text, std::string& error) override {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(text.data()), text.size());
        text_ += text.size();
        return Deflate(text, Z_NO_FLUSH, error);
    }
    bool Flush(std::string& error) override { return Deflate({}, Z_SYNC_FLUSH, error) && WriteOut(error); }
    bool FlushesCostBytes() const override { return true; }
    bool Close(std::string& error) override {
        if (fd_ < 0) {
            return true;
        }
        bool ok = !started_ || Finish(error);
        if (started_) {
            deflateEnd(&z_);
        }
        if (::close(fd_) != 0 && ok) {
            error = std::strerror(errno);
            ok = false;
        }
        fd_ = -1;
        failed_ = failed_ || !ok;
        return EndOutput(file_, failed_, error) && ok;
    }
    bool Rewind(std::string& error) override {
        SinkMark start;
        start.stored = sizeof Header;
        start.storedCrc = static_cast<uint32_t>(crc32_z(0, Header, sizeof Header));
        return TruncateTo(start, error);
    }
    bool Mark(SinkMark& mark, std::string& error) override {
        if (!Deflate({}, Z_SYNC_FLUSH, error)) {
            return false;
        }
        mark = SinkMark{};
        mark.text = text_;
        mark.stored = stored_ + used_;
        mark.crc = crc_;
        mark.storedCrc = static_cast<uint32_t>(crc32_z(storedCrc_, out_, used_));
        return true;
    }
    // Another file's bytes up to a mark are this one's start as they are,
    // and compression goes on after them with the text they end on at hand:
    // the text need not be compressed again.
    bool Adopt(const CompressedStart& start, std::string& error) override {
        if (!WriteOut(error)) {
            return false;
        }
        if (text_ != 0 || stored_ != sizeof Header || start.stored.size() < sizeof Header ||
            std::memcmp(start.stored.data(), Header, sizeof Header) != 0 ||
            start.window.size() != std::min<uint64_t>(start.textBytes, CompressionWindow)) {
            return SessionSink::Adopt(start, error);
        }
        std::string_view rest = start.stored.substr(sizeof Header);
        while (!rest.empty()) {
            const size_t piece = std::min(rest.size(), sizeof out_ - used_);
            std::memcpy(out_ + used_, rest.data(), piece);
            used_ += piece;
            rest.remove_prefix(piece);
            if (!WriteOut(error)) {
                return false;
            }
        }
        text_ = start.textBytes;
        crc_ = start.crc;
        deflateReset(&z_);
        if (!start.window.empty() && deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(start.window.data()),
                                                          static_cast<uInt>(start.window.size())) != Z_OK) {
            error = Say(Text::CompressionFailed);
            failed_ = true;
            return false;
        }
        return true;
    }
    bool TruncateTo(const SinkMark& mark, std::string& error) override {
        if (mark.text > text_ || mark.stored > stored_ + used_ || mark.stored < sizeof Header) {
            error = PastTheEnd;
            return false;
        }
        if (!WriteOut(error)) {
            return false;
        }
        const off_t at = static_cast<off_t>(mark.stored);
        if (ftruncate(fd_, at) != 0 || lseek(fd_, at, SEEK_SET) != at) {
            error = std::strerror(errno);
            failed_ = true;
            return false;
        }
        deflateReset(&z_);
        stored_ = mark.stored;
        storedCrc_ = mark.storedCrc;
        text_ = mark.text;
        crc_ = mark.crc;
        return true;
    }

private:
    // `text` compressed into the output, which is written out as it fills.
    bool Deflate(std::string_view text, int flush, std::string& error) {
        const Bytef* next = reinterpret_cast<const Bytef*>(text.data());
        size_t left = text.size();
        do {
            const uInt piece = static_cast<uInt>(std::min<size_t>(left, 1u << 30));  // avail_in is 32 bits
            z_.next_in = const_cast<Bytef*>(next);
            z_.avail_in = piece;
            next += piece;
            left -= piece;
            int result = Z_OK;
            do {
                z_.next_out = out_ + used_;
                z_.avail_out = static_cast<uInt>(sizeof out_ - used_);
                result = deflate(&z_, left > 0 ? Z_NO_FLUSH : flush);
                used_ = sizeof out_ - z_.avail_out;
                // Z_BUF_ERROR only says that a flush had nothing to add.
                if (result == Z_STREAM_ERROR) {
                    error = Say(Text::CompressionFailed);
                    return false;
                }
                if (used_ == sizeof out_ && !WriteOut(error)) {
                    return false;
                }
            } while (z_.avail_in > 0 || z_.avail_out == 0);
            if (flush == Z_FINISH && left == 0 && result != Z_STREAM_END) {
                error = Say(Text::CompressionFailed);
                return false;
            }
        } while (left > 0);
        return true;
    }
    // The end of the stream and the trailer: the CRC-32 and the length
    // (modulo 2^32) of the text, least significant byte first.
    bool Finish(std::string& error) {
        if (!Deflate({}, Z_FINISH, error) || (used_ + 8 > sizeof out_ && !WriteOut(error))) {
            return false;
        }
        const uint32_t words[2] = {crc_, static_cast<uint32_t>(text_)};
        for (uint32_t word : words) {
            for (int shift = 0; shift < 32; shift += 8) {
                out_[used_++] = static_cast<Bytef>(word >> shift);
            }
        }
        return WriteOut(error);
    }
    bool WriteOut(std::string& error) {
        size_t done = 0;
        bool ok = true;
        while (done < used_) {
            ssize_t n = ::write(fd_, out_ + done, used_ - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                error = std::strerror(errno);
                failed_ = true;
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        storedCrc_ = static_cast<uint32_t>(crc32_z(storedCrc_, out_, done));
        // What did not go stays, so that the file never holds a byte twice.
        std::memmove(out_, out_ + done, used_ - done);
        used_ -= done;
        stored_ += done;
        return ok;
    }

    int fd_;
    OutputFile file_;
    bool failed_ = false;  // the file holds less than was written
    bool started_ = false;
    z_stream z_{};
    uint64_t text_ = 0;       // bytes of text written
    uint32_t crc_ = 0;        // and their CRC-32
    uint64_t stored_ = 0;     // bytes in the file
    uint32_t storedCrc_ = 0;  // and their CRC-32
    size_t used_ = 0;         // bytes in out_, not yet in the file
    Bytef out_[1 << 16];
};

bool IsKeptSession(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    return name.size() > std::strlen(SessionSuffix) && name.ends_with(SessionSuffix);
}

// When a kept session began, in seconds since the epoch and milliseconds,
// from its name: YYYYMMDD-HHMMSS.mmmZ (UTC), or, as older names have it,
// without the Z in local time. -1 for a name of neither form.
int64_t StartOfName(const std::string& name) {
    int year, month, day, hour, minute, second, ms, used = 0;
    if (std::sscanf(name.c_str(), "%4d%2d%2d-%2d%2d%2d.%3d%n", &year, &month, &day, &hour, &minute, &second, &ms,
                    &used) != 7 ||
        used != 19) {
        return -1;
    }
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    std::time_t t = name[19] == 'Z' ? timegm(&when) : std::mktime(&when);
    return t == static_cast<std::time_t>(-1) ? -1 : int64_t(t) * 1000 + ms;
}

// The N of a name made when its first choice was taken (...-PID-N.m13s.gz),
// 0 otherwise: of two begun in the same millisecond, the later.
int NameCounter(const std::string& name) {
    const size_t end = name.size() - std::strlen(SessionSuffix);
    const size_t dash = name.rfind('-', end);
    const size_t before = dash == std::string::npos || dash == 0 ? std::string::npos : name.rfind('-', dash - 1);
    if (before == std::string::npos || before < 19) {
        return 0;
    }
    int n = 0;
    for (size_t i = dash + 1; i < end; ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 100000) {
            return 0;
        }
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Kept sessions, oldest first, by the time each began (a name of no known
// form counts as oldest); names break ties.
std::vector<std::filesystem::path> KeptSessionsOldestFirst(const std::string& folder) {
    struct Found {
        int64_t start;
        int counter;
        std::filesystem::path path;
        bool operator<(const Found& o) const {
            return start != o.start ? start < o.start : counter != o.counter ? counter < o.counter : path < o.path;
        }
    };
    std::vector<Found> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (IsKeptSession(entry.path()) && entry.is_regular_file(ignored)) {
            const std::string name = entry.path().filename().string();
            found.push_back(Found{StartOfName(name), NameCounter(name), entry.path()});
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> paths;
    for (Found& f : found) {
        paths.push_back(std::move(f.path));
    }
    return paths;
}

}  // namespace

std::unique_ptr<SessionSink> CreateSessionFile(const std::string& path, bool compress, std::string& error) {
    OutputFile out;
    if (!OpenOutputFile(path, out, error, OutputKind::Growing)) {
        return nullptr;
    }
    if (compress) {
        auto file = std::make_unique<GzipFile>(out);
        return file->Start(error) ? std::move(file) : nullptr;
    }
    FILE* file = fdopen(out.fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(out.fd);
        AbandonOutputFile(out);
        return nullptr;
    }
    return std::make_unique<PlainFile>(file, out);
}

bool RewritablePath(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return true;  // made anew, or a file (a link to one too)
    }
    error = Say(Text::RecordingNotRegular);
    return false;
}

bool ReadScriptFile(const std::string& path, std::string& text, std::string& error, ScriptFileKind* kindRead,
                    FileOrigin origin) {
    const std::string shown = ShownWord(path, MaxShownPath);
    // zlib reads a plain file as it is and a gzip file decompressed, so a
    // kept session and a hand-written script open alike.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = Say(Text::CannotReadScript, {shown, std::strerror(errno != 0 ? errno : ENOMEM)});
        return false;
    }
    text.clear();
    struct stat info {};
    const bool sized = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && gzdirect(file) == 1;
    // Read up to one byte past the limit of its kind, known from its start,
    // which ScriptFromFile then refuses: never more held than that.
    uint64_t limit = MaxPictureBytes;
    bool kindKnown = false;
    try {
        std::vector<char> chunk(1 << 16);
        while (text.size() <= limit) {
            int n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
            if (n < 0) {
                int code = 0;
                const char* why = gzerror(file, &code);
                error = Say(Text::CannotReadScript,
                            {shown, code == Z_ERRNO ? std::strerror(errno) : Say(Text::DamagedCompressedData, {why})});
                gzclose(file);
                return false;
            }
            if (n == 0) {
                break;
            }
            // One byte past the limit at most, for the refusal to see.
            uint64_t take = static_cast<uint64_t>(n);
            if (limit - text.size() < take) {
                take = limit - text.size() + 1;
            }
            text.append(chunk.data(), static_cast<size_t>(take));
            if (!kindKnown && text.size() > KindBytes) {
                kindKnown = true;
                limit = MaxFileBytes(KindOfFile(text), origin);
                // Room for all of it at once where its size is known or
                // bounded: growing would copy it.
                if (sized || limit != UINT64_MAX) {
                    const uint64_t most = sized ? std::min<uint64_t>(uint64_t(info.st_size), limit) : limit;
                    text.reserve(static_cast<size_t>(most + 1));
                }
            }
        }
        gzclose(file);
        file = nullptr;
        ScriptFileKind kind = ScriptFileKind::Script;
        if (!ScriptFromFile(text, shown, kind, error, origin)) {
            return false;
        }
        if (kindRead != nullptr) {
            *kindRead = kind;
        }
    } catch (const std::bad_alloc&) {
        if (file != nullptr) {
            gzclose(file);
        }
        error = Say(Text::ScriptTooLarge, {shown});
        return false;
    }
    return true;
}

std::unique_ptr<SessionSink> CreateKeptSession(const std::string& folder, std::string& path, std::string& error,
                                               std::chrono::system_clock::time_point began) {
    path.clear();
    if (folder.empty()) {
        error = Say(Text::NoSessionsFolder);
        return nullptr;
    }
    if (!MakeFolders(folder, SessionsFolderMode, error)) {
        return nullptr;
    }
    std::time_t seconds = std::chrono::system_clock::to_time_t(began);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(began.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stem[64];
    std::snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d.%03dZ-%d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms), static_cast<int>(getpid()));
    // Created only if new: two runs started at once (in separate process
    // namespaces a process number repeats) never share a file.
    for (int n = 0; n < 1000; ++n) {
        std::string name = stem + (n == 0 ? std::string() : "-" + std::to_string(n)) + SessionSuffix;
        std::string candidate = folder + "/" + name;
        OutputFile out;
        if (!OpenNewOutputFile(candidate, KeptSessionMode, out, error)) {
            if (errno == EEXIST) {
                continue;
            }
            return nullptr;
        }
        // Held while this run writes it: a rotation passes over it.
        flock(out.fd, LOCK_SH);
        path = candidate;
        auto file = std::make_unique<GzipFile>(out);
        if (!file->Start(error)) {
            return nullptr;
        }
        return file;
    }
    error = Say(Text::KeptNamesTaken);
    return nullptr;
}

PendingKeptSession::PendingKeptSession(std::string folder, std::function<bool()> ready)
    : folder_(std::move(folder)), ready_(std::move(ready)), began_(std::chrono::system_clock::now()) {}

PendingKeptSession::~PendingKeptSession() = default;

void PendingKeptSession::GiveUp(const std::string& error) {
    const std::string said = path_.empty() ? Say(Text::CannotKeepSession, {error})
                                           : Say(Text::CannotKeepSessionIn, {ShownWord(path_, MaxShownPath), error});
    std::fprintf(stderr, "m13paint: %s\n", said.c_str());
    done_ = true;
    givenUp_ = true;
    if (file_) {
        std::string ignored;
        file_->Close(ignored);
        file_.reset();
    }
    held_.clear();
    held_.shrink_to_fit();
}

void PendingKeptSession::MakeWhenReady() {
    if (file_ || done_ || !ready_()) {
        return;
    }
    std::string error;
    file_ = CreateKeptSession(folder_, path_, error, began_);
    if (!file_) {
        GiveUp(error);
        return;
    }
    if (!WriteStart(error)) {
        GiveUp(error);
        return;
    }
    PruneSessions(folder_, KeptSessions);
}

bool PendingKeptSession::WriteStart(std::string& error) {
    return (!adopted_ || file_->Adopt(adoptedStart_, error)) && file_->Write(held_, error);
}

bool PendingKeptSession::Write(std::string_view text, std::string&) {
    std::string error;
    if (file_ && !file_->Write(text, error)) {
        GiveUp(error);
    } else if (!file_ && !done_) {
        held_.append(text);
    }
    return true;  // a session that cannot be kept goes on, as does its --record
}

bool PendingKeptSession::Flush(std::string&) {
    MakeWhenReady();
    std::string error;
    if (file_ && !file_->Flush(error)) {
        GiveUp(error);
    }
    return true;
}

bool PendingKeptSession::Close(std::string&) {
    MakeWhenReady();
    std::string error;
    if (file_ && !file_->Close(error)) {
        GiveUp(error);
    }
    file_.reset();
    done_ = true;
    return true;
}

bool PendingKeptSession::Rewind(std::string&) {
    held_.clear();
    adopted_ = false;
    adoptedStored_.clear();
    adoptedWindow_.clear();
    std::string error;
    if (file_ && !file_->Rewind(error)) {
        GiveUp(error);
    }
    return true;
}

bool PendingKeptSession::Mark(SinkMark& mark, std::string&) {
    mark = SinkMark{};
    // A mark of the text held, until the file is made.
    mark.text = (adopted_ ? adoptedStart_.textBytes : 0) + held_.size();
    if (!file_ && adopted_ && held_.empty()) {
        // Right after the start adopted: the file will begin with its bytes,
        // which end a block, so the place is known already (a resumed
        // session's first snapshot stands there).
        mark.stored = adoptedStored_.size();
        mark.storedCrc = adoptedStoredCrc_;
        mark.crc = adoptedStart_.crc;
    }
    std::string error;
    if (file_ && !file_->Mark(mark, error)) {
        GiveUp(error);
    }
    return true;
}

bool PendingKeptSession::TruncateTo(const SinkMark& mark, std::string&) {
    std::string error;
    if (!file_) {
        const uint64_t before = adopted_ ? adoptedStart_.textBytes : 0;
        if (mark.text < before) {
            GiveUp(Say(Text::PlaceInAdoptedStart));
            return true;
        }
        held_.resize(std::min<uint64_t>(mark.text - before, held_.size()));
        return true;
    }
    // A mark taken before the file was made holds no place in it (a
    // compressed file's places begin after its header): the file is told
    // anew from the text held, as it was then.
    if (mark.stored == 0) {
        const uint64_t before = adopted_ ? adoptedStart_.textBytes : 0;
        if (mark.text < before) {
            GiveUp(Say(Text::PlaceInAdoptedStart));
            return true;
        }
        held_.resize(std::min<uint64_t>(mark.text - before, held_.size()));
        if (!file_->Rewind(error) || !WriteStart(error)) {
            GiveUp(error);
        }
        return true;
    }
    if (!file_->TruncateTo(mark, error)) {
        GiveUp(error);
    }
    return true;
}

bool PendingKeptSession::Adopt(const CompressedStart& start, std::string&) {
    std::string error;
    if (file_) {
        if (!file_->Adopt(start, error)) {
            GiveUp(error);
        }
        return true;
    }
    if (done_) {
        return true;
    }
    if (!held_.empty() || adopted_) {
        GiveUp(Say(Text::StartAfterText));
        return true;
    }
    // Kept for the file, which takes the bytes as they are.
    adoptedStored_.assign(start.stored);
    adoptedWindow_.assign(start.window);
    adoptedStart_ = start;
    adoptedStart_.stored = adoptedStored_;
    adoptedStart_.window = adoptedWindow_;
    adoptedStart_.text = {};
    adoptedStoredCrc_ =
        static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(adoptedStored_.data()), adoptedStored_.size()));
    adopted_ = true;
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

bool KeptSessionHoldsInput(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // Read only as far as the first input, which a drawing has near its start.
    std::string text;
    std::vector<char> chunk(1 << 14);
    size_t lineStart = 0;
    bool first = true, found = false;
    int n = 0;
    while (!found && (n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        text.append(chunk.data(), static_cast<size_t>(n));
        for (size_t end; !found && (end = text.find('\n', lineStart)) != std::string::npos; lineStart = end + 1) {
            const std::string_view line = std::string_view(text).substr(lineStart, end - lineStart);
            if (first) {
                first = false;
                if (!DeclaresRecording(line)) {
                    gzclose(file);
                    return false;
                }
                continue;
            }
            Script script;
            std::string ignored;
            found = ParseScript(line, "", script, ignored) && !script.commands.empty() &&
                    IsInput(script.commands.front().kind);
        }
        text.erase(0, lineStart);
        lineStart = 0;
    }
    gzclose(file);
    return found;
}

void PruneSessions(const std::string& folder, size_t keep) {
    std::vector<std::filesystem::path> kept = KeptSessionsOldestFirst(folder);
    std::vector<bool> real(kept.size());
    size_t newestReal = kept.size();  // none
    for (size_t i = kept.size(); i-- > 0;) {
        real[i] = KeptSessionHoldsInput(kept[i].string());
        if (real[i] && newestReal == kept.size()) {
            newestReal = i;
        }
    }
    // The newest `keep` that hold input stay; an empty or unreadable one
    // counts for nothing and goes only when a real one is newer.
    size_t realSeen = 0;
    for (size_t i = kept.size(); i-- > 0;) {
        const bool goes = real[i] ? ++realSeen > keep : newestReal < kept.size() && i < newestReal;
        if (!goes) {
            continue;
        }
        int fd = open(kept[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        // A session a window still writes holds its lock: it stays.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(kept[i].c_str());
            KeepResumePoints(kept[i].string(), {}, {});
        }
        close(fd);
    }
    // Snapshots whose session is gone go with it.
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.ends_with(".m13snap")) {
            continue;
        }
        name.resize(name.size() - std::strlen(".m13snap"));
        for (int part = 0; part < 2 && name.rfind('.') != std::string::npos; ++part) {
            name.resize(name.rfind('.'));
        }
        std::error_code missing;
        if (!std::filesystem::exists(it->path().parent_path() / (name + SessionSuffix), missing) && !missing) {
            unlink(it->path().c_str());
        }
    }
}

std::vector<std::string> KeptSessionsNewestFirst(const std::string& folder) {
    std::vector<std::filesystem::path> kept = KeptSessionsOldestFirst(folder);
    std::vector<std::string> paths;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        paths.push_back(it->string());
    }
    return paths;
}

int64_t KeptSessionStart(const std::string& path) {
    return StartOfName(std::filesystem::path(path).filename().string());
}

namespace {

constexpr std::string_view ResumeSuffix = ".m13snap";
constexpr size_t BuildInName = 16;

// SESSION. of the snapshots beside `session`, and this build's BUILD.
std::string ResumePrefix(const std::filesystem::path& session) {
    std::string name = session.filename().string();
    if (name.ends_with(SessionSuffix)) {
        name.resize(name.size() - std::strlen(SessionSuffix));
    }
    return name + ".";
}

struct ResumeFile {
    std::filesystem::path path;
    bool ours = false;  // made by this build
    uint64_t retrace = 0;
};

// The snapshot files beside `session`.
std::vector<ResumeFile> ResumeFiles(const std::filesystem::path& session) {
    std::vector<ResumeFile> files;
    const std::string prefix = ResumePrefix(session);
    const std::string build = MachineBuildId().substr(0, BuildInName) + ".";
    std::error_code error;
    std::filesystem::directory_iterator it(session.parent_path().empty() ? "." : session.parent_path(), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(ResumeSuffix)) {
            continue;
        }
        ResumeFile file;
        file.path = it->path();
        std::string_view rest = std::string_view(name).substr(prefix.size());
        rest.remove_suffix(ResumeSuffix.size());
        if (build.size() > 1 && rest.starts_with(build)) {
            rest.remove_prefix(build.size());
            uint64_t retrace = 0;
            bool digits = !rest.empty() && rest.size() < 20;
            for (char c : rest) {
                digits = digits && c >= '0' && c <= '9';
                retrace = retrace * 10 + static_cast<uint64_t>(c - '0');
            }
            file.ours = digits;
            file.retrace = retrace;
        }
        files.push_back(file);
    }
    return files;
}

bool WriteSnapshot(const std::string& path, const std::string& bytes) {
    OutputFile file;
    std::string why, name;
    if (!OpenOutputFile(path, file, why)) {
        return false;
    }
    fchmod(file.fd, KeptSessionMode);  // as private as the session it goes with
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    const bool closed = close(file.fd) == 0;
    file.fd = -1;
    if (done != bytes.size() || !closed || !CommitOutputFile(file, name, why)) {
        AbandonOutputFile(file);
        return false;
    }
    return true;
}

}  // namespace

void KeepResumePoints(const std::string& session, const std::vector<std::string>& points,
                      const std::vector<uint64_t>& retraces) {
    const std::filesystem::path kept(session);
    std::vector<std::string> written;
    const std::string build = MachineBuildId().substr(0, BuildInName);
    for (size_t i = 0; i < points.size() && i < retraces.size() && !build.empty(); ++i) {
        const std::filesystem::path path =
            kept.parent_path() / (ResumePrefix(kept) + build + "." + std::to_string(retraces[i]) + ".m13snap");
        if (WriteSnapshot(path.string(), points[i])) {
            written.push_back(path.filename().string());
        }
    }
    for (const ResumeFile& file : ResumeFiles(kept)) {
        if (std::find(written.begin(), written.end(), file.path.filename().string()) == written.end()) {
            unlink(file.path.c_str());
        }
    }
}

std::vector<std::string> ReadResumePoints(const std::string& session) {
    std::vector<ResumeFile> files = ResumeFiles(session);
    std::erase_if(files, [](const ResumeFile& file) { return !file.ours; });
    std::sort(files.begin(), files.end(),
              [](const ResumeFile& a, const ResumeFile& b) { return a.retrace > b.retrace; });
    std::vector<std::string> points;
    for (const ResumeFile& file : files) {
        int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        std::string bytes;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) <= MaxResumePointBytes) {
            bytes.resize(static_cast<size_t>(info.st_size));
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                done += static_cast<size_t>(n);
            }
            bytes.resize(done);
        }
        close(fd);
        if (!bytes.empty()) {
            points.push_back(std::move(bytes));
        }
    }
    return points;
}

bool KeptBytesBeforeMark(const std::string& path, std::string_view text, const RecordingMark& mark,
                         std::string& stored) {
    if (mark.text > text.size() ||
        crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<z_size_t>(mark.text)) != mark.sink.crc) {
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool found = false;
    // A tee's second part is the kept session when a --record went beside it.
    const std::pair<uint64_t, uint32_t> places[] = {{mark.sink.stored, mark.sink.storedCrc},
                                                    {mark.sink.stored2, mark.sink.storedCrc2}};
    for (const auto& [bytes, crc] : places) {
        if (found || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || bytes <= sizeof GzipFile::Header ||
            bytes > static_cast<uint64_t>(info.st_size)) {
            continue;
        }
        stored.resize(static_cast<size_t>(bytes));
        size_t done = 0;
        while (done < stored.size()) {
            ssize_t n = pread(fd, stored.data() + done, stored.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        found =
            done == stored.size() && crc32_z(0, reinterpret_cast<const Bytef*>(stored.data()), stored.size()) == crc;
    }
    close(fd);
    if (!found) {
        stored.clear();
    }
    return found;
}

std::unique_ptr<ScriptPlayer> KeptRestAfterSnapshot(const std::string& path, std::string& text,
                                                    const std::vector<std::string>& points, MachineConfig& config,
                                                    KeptRecording& kept) {
    return RestAfterResumePoint(path, text, points, config, kept,
                                [&path, &text](const RecordingMark& mark, std::string& stored) {
                                    return KeptBytesBeforeMark(path, text, mark, stored);
                                });
}

std::unique_ptr<ScriptPlayer> WholeKeptRecording(const std::string& path, const std::string& text, std::string& error) {
    Script script;
    if (!ParseScript(text, path, script, error)) {
        return nullptr;
    }
    auto player = std::make_unique<ScriptPlayer>(std::move(script), path);
    if (const uint32_t ending = EndingEscapeLine(text); ending != 0) {
        player->DropFromLine(ending);
    }
    return player;
}

namespace {

// The first `count` bytes of the kept session `path`'s text, or fewer when
// it is shorter (or cannot be read).
std::string KeptSessionStartText(const std::string& path, size_t count) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    text.resize(count);
    const int n = gzread(file, text.data(), static_cast<unsigned>(count));
    gzclose(file);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

}  // namespace

std::vector<std::string> ResumePointsForRecording(const std::string& folder, std::string_view text) {
    std::vector<std::string> points;
    const std::string_view start = text.substr(0, std::min(text.size(), MatchedStartBytes));
    // A header and machine lines alone say nothing of which drawing it is.
    if (folder.empty() || start.find("\nwait ") == std::string_view::npos) {
        return points;
    }
    size_t matched = 0;
    for (const std::string& session : KeptSessionsNewestFirst(folder)) {
        if (matched >= MatchedSessions) {
            break;
        }
        const std::string begins = KeptSessionStartText(session, start.size());
        const size_t both = std::min(begins.size(), start.size());
        if (both == 0 || begins.compare(0, both, start.substr(0, both)) != 0 ||
            begins.find("\nwait ") == std::string::npos) {
            continue;
        }
        std::vector<std::string> own = ReadResumePoints(session);
        if (own.empty()) {
            continue;
        }
        ++matched;
        for (std::string& point : own) {
            points.push_back(std::move(point));
        }
    }
    return points;
}
