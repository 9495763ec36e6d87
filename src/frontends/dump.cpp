// SPDX-License-Identifier: MIT
#include "dump.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csetjmp>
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

// A new or regular file: the whole dump into a temporary, then renamed over
// the name. On failure nothing is left and the old file stays as it was.
template <typename Fill>
bool WriteReplacing(const std::string& path, std::string& error, Fill fill) {
    std::string base;
    int folder = OpenFolderOf(path, base);
    if (folder < 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    std::string temp;
    int fd = CreateTemporary(folder, temp);
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        close(folder);
        return false;
    }
    std::string why;
    bool ok = FillFile(fd, fill, why);
    if (ok && renameat(folder, temp.c_str(), folder, base.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        unlinkat(folder, temp.c_str(), 0);
        error = CannotWrite(path, why);
    }
    close(folder);
    return ok;
}

bool WrittenInPlace(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISREG(mode); }

// A FIFO, a character device, or a regular file reached through a link:
// written into as it is, so that a dump can go down a pipe or to
// /dev/stdout. A regular file is emptied first, as a redirection would, and
// emptied again if the write fails, so that it never holds half a dump.
template <typename Fill>
bool WriteInPlace(const std::string& path, std::string& error, Fill fill) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    if (!WrittenInPlace(target.st_mode)) {
        error = CannotWrite(path, "it is not a regular file, a FIFO or a character device");
        return false;
    }
    // A FIFO's open waits for a reader, as a shell's redirection does.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = CannotWrite(path, std::strerror(errno));
        return false;
    }
    // What was opened is what gets written, whatever the name became since.
    if (fstat(fd, &target) != 0 || !WrittenInPlace(target.st_mode)) {
        error = CannotWrite(path, "it is not a regular file, a FIFO or a character device");
        close(fd);
        return false;
    }
    bool regular = S_ISREG(target.st_mode);
    if (regular && ftruncate(fd, 0) != 0) {
        error = CannotWrite(path, std::strerror(errno));
        close(fd);
        return false;
    }
    int kept = regular ? dup(fd) : -1;
    std::string why;
    bool ok = FillFile(fd, fill, why);
    if (!ok) {
        if (kept >= 0 && ftruncate(kept, 0) != 0) {
            why += " (and it could not be emptied)";
        }
        error = CannotWrite(path, why);
    }
    if (kept >= 0) {
        close(kept);
    }
    return ok;
}

template <typename Fill>
bool WriteDump(const std::string& path, std::string& error, Fill fill) {
    // The system would take the name as cut there, and write another file.
    if (path.find('\0') != std::string::npos) {
        error = CannotWrite(path, "the name holds a NUL byte");
        return false;
    }
    struct stat name {};
    if (lstat(path.c_str(), &name) == 0) {
        return S_ISREG(name.st_mode) ? WriteReplacing(path, error, fill) : WriteInPlace(path, error, fill);
    }
    if (errno == ENOENT) {
        return WriteReplacing(path, error, fill);
    }
    error = CannotWrite(path, std::strerror(errno));
    return false;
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
