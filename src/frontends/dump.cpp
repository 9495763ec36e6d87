// SPDX-License-Identifier: MIT
#include "dump.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <vector>

#include "../platform/pc.h"
#include "dac_color.h"
#include "session/picture_session.h"
#include "shown.h"

namespace {

constexpr int FrameWidth = VideoWidth;
constexpr int FrameHeight = VideoHeight;
constexpr size_t FrameBytes = VideoFrameSize;
constexpr int MaxScreenshotNumber = 999999;

// Set by a host whose run a signal can end: nonzero once one has come.
const volatile std::sig_atomic_t* stopNote = nullptr;

bool Stopping() { return stopNote != nullptr && *stopNote != 0; }

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string CannotWrite(const std::string& path, const std::string& why) {
    return "cannot write " + ShownWord(path, MaxShownPath) + ": " + why;
}

// libpng would print its own message; ours says it, with the file's name.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// What the PNG holds besides the frame: made before libpng starts, whose
// long jumps must skip no destructor.
struct PngParts {
    int scale = 1;
    bool aspect = false;
    std::vector<uint8_t> row;      // one row of the picture
    std::vector<uint8_t> session;  // zTXt, or empty

    explicit PngParts(const PngChoices& choices)
        : scale(choices.scale < 1 || choices.scale > 8 ? 1 : choices.scale),
          aspect(choices.aspect),
          row(ScaledPictureSize(scale, aspect).width) {
        if (!choices.session.empty()) {
            session = SessionChunkData(choices.session);
        }
    }
};

// Everything of the PNG that libpng may abandon with a long jump lives here,
// in plain data, so that the jump skips no destructor. `why` is set for a
// failure that is not the file's (whose errno says it).
bool WritePng(FILE* file, const uint8_t* frame, const uint8_t* palette, PngParts& parts, char* why, size_t whySize) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) {
        std::snprintf(why, whySize, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(why, whySize, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!std::ferror(file)) {
            std::snprintf(why, whySize, "the PNG encoder failed");
        }
        return false;
    }
    png_init_io(png, file);
    const PictureSize size = ScaledPictureSize(parts.scale, parts.aspect);
    png_set_IHDR(png, info, size.width, size.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i].red = DacTo8Bits(palette[i * 3]);
        colors[i].green = DacTo8Bits(palette[i * 3 + 1]);
        colors[i].blue = DacTo8Bits(palette[i * 3 + 2]);
    }
    png_set_PLTE(png, info, colors, 256);
    // The screen's pixels are 1.2 times taller than wide; the 4:3 picture's square.
    png_set_pHYs(png, info, parts.aspect ? 1 : 6, parts.aspect ? 1 : 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (uint32_t y = 0; y < size.height; ++y) {
        if (parts.scale == 1 && !parts.aspect) {
            png_write_row(png, frame + size_t(y) * FrameWidth);
        } else {
            ScaledPictureRow(frame, parts.scale, parts.aspect, y, parts.row.data());
            png_write_row(png, parts.row.data());
        }
    }
    if (!parts.session.empty()) {
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("zTXt"), parts.session.data(), parts.session.size());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Runs `fill` on `fd` and closes it; false with what went wrong in `why`.
template <typename Fill>
bool FillFile(int fd, Fill fill, std::string& why) {
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    char own[128] = "";
    errno = 0;
    bool ok = fill(file, own, sizeof own) && std::fflush(file) == 0;
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        why = own[0] != '\0' ? own : err != 0 ? std::strerror(err) : "write failed";
    }
    return ok;
}

// The folder a path names a file in, opened to work in; the file's own name
// in `base`. -1 with errno set when it cannot be.
int OpenFolderOf(const std::string& path, std::string& base) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return -1;
    }
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A new file in the folder under a short name of its own, so that it fits
// beside any legal name (a final name may use all 255 bytes a name can have).
int CreateTemporary(int folder, std::string& name) {
    static uint64_t counter = 0;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t x = uint64_t(getpid()) << 40 ^ ++counter * 0x9E3779B97F4A7C15u ^
                     uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 29;
        name = "m13paint-";
        for (int i = 0; i < 6; ++i, x /= 62) {
            name.push_back(letters[x % 62]);
        }
        name += ".tmp";
        // The mode before the umask: a dump gets the usual permissions.
        int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool WrittenInPlace(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISREG(mode); }

constexpr const char* NotWritable = "it is not a regular file, a FIFO or a character device";

// A new or regular file: written into a temporary beside it, renamed over
// the name once whole.
bool OpenReplacing(const std::string& path, DumpFile& file, std::string& why) {
    int folder = OpenFolderOf(path, file.base);
    struct stat own {};
    if (folder < 0 || fstat(folder, &own) != 0) {
        why = std::strerror(errno);
        if (folder >= 0) {
            close(folder);
        }
        return false;
    }
    file.fd = CreateTemporary(folder, file.temp);
    if (file.fd < 0) {
        why = std::strerror(errno);
        close(folder);
        return false;
    }
    file.folder = folder;
    file.folderDev = own.st_dev;
    file.folderIno = own.st_ino;
    return true;
}

// A FIFO, a character device, or a regular file reached through a link:
// written into as it is, so that a dump can go down a pipe or to
// /dev/stdout. A regular file is emptied first, as a redirection would, and
// emptied again if the write fails, so that it never holds half a dump.
bool OpenInPlace(const std::string& path, DumpFile& file, std::string& why) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!WrittenInPlace(target.st_mode)) {
        why = S_ISDIR(target.st_mode) ? std::strerror(EISDIR) : NotWritable;
        return false;
    }
    // A FIFO's open waits for a reader, as a shell's redirection does, but
    // not past a signal that ends the run (it interrupts the wait), and not
    // at all once the run is ending.
    const bool stopping = Stopping();
    int fd = -1;
    do {
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (stopping ? O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR && !Stopping());
    if (fd < 0) {
        const bool unread = errno == EINTR || (stopping && errno == ENXIO);
        why = unread ? "the run was asked to end while it waited for a reader" : std::strerror(errno);
        return false;
    }
    if (stopping) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a reader is there: the write waits for it
    }
    // What was opened is what gets written, whatever the name became since.
    if (fstat(fd, &target) != 0 || !WrittenInPlace(target.st_mode)) {
        why = NotWritable;
        close(fd);
        return false;
    }
    if (S_ISREG(target.st_mode) && (ftruncate(fd, 0) != 0 || (file.kept = dup(fd)) < 0)) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    file.fd = fd;
    return true;
}

// Whether `name` in the file's folder is the empty file that reserved it.
bool HoldsPlaceholder(const DumpFile& file, const std::string& name) {
    struct stat st {};
    return fstatat(file.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == file.placeholderDev &&
           st.st_ino == file.placeholderIno;
}

int Claim(int folder, const std::string& temp, const std::string& name, bool& tempGone);

// The temporary takes the reserved name in one step, by exchanging it
// with the placeholder, which is then removed; anything else found there is
// put back. 0, or the errno that says why not.
int TakeReserved(DumpFile& file, bool& tempGone) {
    if (renameat2(file.folder, file.temp.c_str(), file.folder, file.base.c_str(), RENAME_EXCHANGE) == 0) {
        if (HoldsPlaceholder(file, file.temp)) {
            tempGone = true;
            unlinkat(file.folder, file.temp.c_str(), 0);
            return 0;
        }
        renameat2(file.folder, file.temp.c_str(), file.folder, file.base.c_str(), RENAME_EXCHANGE);
        return EEXIST;
    }
    int err = errno;
    if (err == ENOENT) {
        return Claim(file.folder, file.temp, file.base, tempGone);  // the placeholder went
    }
    if ((err == EINVAL || err == ENOSYS) && HoldsPlaceholder(file, file.base)) {
        // No exchange on this file system: a rename over the placeholder.
        if (renameat(file.folder, file.temp.c_str(), file.folder, file.base.c_str()) == 0) {
            tempGone = true;
            return 0;
        }
        return errno;
    }
    return err == EINVAL || err == ENOSYS ? EEXIST : err;
}

std::string NumberedName(int n, const char* extension) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "m13paint-%03d.%s", n, extension);
    return buffer;
}

std::string ExtensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

template <typename Fill>
bool WriteDump(const std::string& path, std::string& error, Fill fill) {
    DumpFile file;
    std::string why, name;
    if (!OpenDumpFile(path, file, why)) {
        error = CannotWrite(path, why);
        return false;
    }
    bool ok = FillFile(file.fd, fill, why);
    file.fd = -1;  // closed
    if (ok && !CommitDumpFile(file, name, why)) {
        ok = false;
    }
    if (!ok) {
        AbandonDumpFile(file);
        error = CannotWrite(path, why);
    }
    return ok;
}

// Gives the temporary `temp` the name `name` unless that is taken: 0, or the
// errno (EEXIST for a taken name). A file system without hard links has a
// rename that refuses to replace instead.
int Claim(int folder, const std::string& temp, const std::string& name, bool& tempGone) {
    if (linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0) {
        return 0;
    }
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP) {
        if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            tempGone = true;
            return 0;
        }
        err = errno;
    }
    return err;
}

}  // namespace

void SetDumpStopNote(const volatile std::sig_atomic_t* note) { stopNote = note; }

bool WriteFrameDump(const std::string& path, const uint8_t* frame, const uint8_t* palette, std::string& error,
                    const PngChoices& png) {
    if (!EndsWith(path, ".png")) {
        return WriteRawDump(path, frame, FrameBytes, error);
    }
    PngParts parts(png);
    return WriteDump(path, error, [&](FILE* file, char* why, size_t whySize) {
        return WritePng(file, frame, palette, parts, why, whySize);
    });
}

bool WriteRawDump(const std::string& path, const uint8_t* bytes, size_t count, std::string& error) {
    return WriteDump(path, error,
                     [&](FILE* file, char*, size_t) { return std::fwrite(bytes, 1, count, file) == count; });
}

bool WriteNumberedScreenshot(const uint8_t* frame, const uint8_t* palette, std::string& name, std::string& error,
                             const PngChoices& png) {
    PngParts parts(png);
    name = "m13paint-001.png";
    int folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string temp;
    int fd = folder < 0 ? -1 : CreateTemporary(folder, temp);
    if (fd < 0) {
        error = CannotWrite(name, std::strerror(errno));
        if (folder >= 0) {
            close(folder);
        }
        return false;
    }
    std::string why;
    bool ok = FillFile(
        fd, [&](FILE* file, char* own, size_t ownSize) { return WritePng(file, frame, palette, parts, own, ownSize); },
        why);
    bool tempGone = false;
    int err = EEXIST;
    for (int n = 1; ok && err == EEXIST && n <= MaxScreenshotNumber; ++n) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "m13paint-%03d.png", n);
        name = buffer;
        err = Claim(folder, temp, name, tempGone);
    }
    if (ok && err != 0) {
        ok = false;
        why = err == EEXIST ? "every numbered name is taken" : std::strerror(err);
    }
    if (!tempGone) {
        unlinkat(folder, temp.c_str(), 0);
    }
    close(folder);
    if (!ok) {
        error = CannotWrite(name, why);
    }
    return ok;
}

bool OpenDumpFile(const std::string& path, DumpFile& file, std::string& why) {
    // The system would take the name as cut there, and write another file.
    if (path.find('\0') != std::string::npos) {
        why = "the name holds a NUL byte";
        return false;
    }
    struct stat name {};
    if (lstat(path.c_str(), &name) == 0) {
        return S_ISREG(name.st_mode) ? OpenReplacing(path, file, why) : OpenInPlace(path, file, why);
    }
    if (errno == ENOENT) {
        return OpenReplacing(path, file, why);
    }
    why = std::strerror(errno);
    return false;
}

bool OpenNumberedDumpFile(const char* extension, const DumpFile* avoid, DumpFile& file, std::string& name,
                          std::string& why) {
    name = NumberedName(1, extension);
    if (!OpenReplacing(name, file, why)) {
        return false;
    }
    const bool sameFolder = avoid != nullptr && avoid->folder >= 0 && avoid->folderDev == file.folderDev &&
                            avoid->folderIno == file.folderIno;
    for (int n = 1; n <= MaxScreenshotNumber; ++n) {
        name = NumberedName(n, extension);
        if (sameFolder && avoid->base == name) {
            file.avoided = name;
            continue;
        }
        int fd = openat(file.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        struct stat placeholder {};
        if (fd < 0 || fstat(fd, &placeholder) != 0) {
            why = std::strerror(errno);
            if (fd >= 0) {
                close(fd);
                unlinkat(file.folder, name.c_str(), 0);
            }
            break;
        }
        close(fd);
        file.base = name;
        file.reserved = true;
        file.placeholderDev = placeholder.st_dev;
        file.placeholderIno = placeholder.st_ino;
        return true;
    }
    if (why.empty()) {
        why = "every numbered name is taken";
    }
    close(file.fd);
    file.fd = -1;
    AbandonDumpFile(file);
    return false;
}

bool CommitDumpFile(DumpFile& file, std::string& name, std::string& why) {
    name = file.base;
    if (file.folder < 0) {
        if (file.kept >= 0) {
            close(file.kept);
            file.kept = -1;
        }
        return true;
    }
    bool tempGone = false;
    int err = 0;
    if (!file.reserved) {
        err = renameat(file.folder, file.temp.c_str(), file.folder, file.base.c_str()) == 0 ? 0 : errno;
        tempGone = err == 0;
    } else {
        err = TakeReserved(file, tempGone);
        // Its place taken meanwhile: the next free number, claimed as
        // screenshots claim theirs.
        const std::string extension = ExtensionOf(file.base);
        for (int n = 1; err == EEXIST && n <= MaxScreenshotNumber; ++n) {
            name = NumberedName(n, extension.c_str());
            err = name == file.avoided ? EEXIST : Claim(file.folder, file.temp, name, tempGone);
        }
        if (err == EEXIST) {
            why = "every numbered name is taken";
        }
    }
    if (err != 0) {
        if (why.empty()) {
            why = std::strerror(err);
        }
        return false;
    }
    if (!tempGone) {
        unlinkat(file.folder, file.temp.c_str(), 0);
    }
    file.reserved = false;  // nothing of it to remove any more
    close(file.folder);
    file.folder = -1;
    return true;
}

void AbandonDumpFile(DumpFile& file) {
    if (file.kept >= 0) {
        if (ftruncate(file.kept, 0) != 0) {
            // Nothing more can be done for it: the write has failed already.
        }
        close(file.kept);
        file.kept = -1;
    }
    if (file.folder >= 0) {
        unlinkat(file.folder, file.temp.c_str(), 0);
        if (file.reserved && HoldsPlaceholder(file, file.base)) {
            unlinkat(file.folder, file.base.c_str(), 0);
        }
        close(file.folder);
        file.folder = -1;
    }
    file.reserved = false;
}
