#include "dump.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "dac_color.h"

namespace {

constexpr int FrameWidth = 320;
constexpr int FrameHeight = 200;
constexpr size_t FrameBytes = size_t{FrameWidth} * FrameHeight;

bool EndsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Everything of the PNG that libpng may abandon with a long jump lives here,
// in plain data, so that the jump skips no destructor.
bool WritePng(FILE* file, const uint8_t* frame, const uint8_t* palette, char* why, size_t whySize)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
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
        std::snprintf(why, whySize, "the PNG encoder failed");
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, FrameWidth, FrameHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i].red = DacTo8Bits(palette[i * 3]);
        colors[i].green = DacTo8Bits(palette[i * 3 + 1]);
        colors[i].blue = DacTo8Bits(palette[i * 3 + 2]);
    }
    png_set_PLTE(png, info, colors, 256);
    png_write_info(png, info);
    for (int y = 0; y < FrameHeight; ++y) {
        png_write_row(png, frame + size_t(y) * FrameWidth);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes through a temporary file beside `path`, renamed into place only when
// every byte is out; on failure nothing is left behind.
template <typename Fill>
bool WriteAtomically(const std::string& path, std::string& error, Fill fill)
{
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; a dump gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    char why[128] = "";
    bool ok = fill(file, why, sizeof why);
    if (ok && std::fflush(file) != 0) {
        ok = false;
    }
    int savedErrno = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        error = "cannot write " + path + ": " + (why[0] != '\0' ? why : std::strerror(savedErrno));
        return false;
    }
    return true;
}

}  // namespace

bool WriteFrameDump(const std::string& path, const uint8_t* frame, const uint8_t* palette, std::string& error)
{
    if (!EndsWith(path, ".png")) {
        return WriteRawDump(path, frame, FrameBytes, error);
    }
    return WriteAtomically(path, error, [&](FILE* file, char* why, size_t whySize) {
        return WritePng(file, frame, palette, why, whySize);
    });
}

bool WriteRawDump(const std::string& path, const uint8_t* bytes, size_t count, std::string& error)
{
    return WriteAtomically(path, error, [&](FILE* file, char*, size_t) {
        return std::fwrite(bytes, 1, count, file) == count;
    });
}
