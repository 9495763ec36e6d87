// SPDX-License-Identifier: MIT
#include "dump.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <vector>

#include "../platform/pc.h"
#include "dac_color.h"
#include "keeper.h"
#include "messages.h"
#include "session/picture_session.h"
#include "shown.h"

namespace {

// Saves a 320 x 200 frame as an indexed PNG or as plain bytes. Each public function opens an
// OutputFile, lets FillFile run a callback on its descriptor, and then either commits the result
// or abandons it, so a file counts only once it was filled and closed without error. A failure's
// reason travels back in `why` and is joined to the path by CannotWrite.
constexpr int FrameWidth = VideoWidth;
constexpr int FrameHeight = VideoHeight;
constexpr size_t FrameBytes = VideoFrameSize;

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The size test comes first because `s.size() - n` is unsigned and would wrap for a short
    // string. The comparison is case-sensitive, so "a.PNG" is written as raw bytes.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string CannotWrite(const std::string& path, const std::string& why) {
    return Say(Text::CannotWrite, {ShownWord(path, MaxShownPath), why});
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

    // A scale outside 1 to 8 falls back to 1 rather than to the nearest limit, so 9 gives 1. `row`
    // is sized from `scale` and `aspect`, which must therefore stay declared before it.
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
        std::snprintf(why, whySize, "%s", Say(Text::OutOfMemory).c_str());
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(why, whySize, "%s", Say(Text::OutOfMemory).c_str());
        return false;
    }
    // The first pass returns 0 and goes on; an error in any libpng call below lands here again
    // through PngError, with a nonzero value. When the stream itself failed, `why` stays empty and
    // FillFile takes the reason from errno.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (!std::ferror(file)) {
            std::snprintf(why, whySize, "%s", Say(Text::PngEncoderFailed).c_str());
        }
        return false;
    }
    png_init_io(png, file);
    const PictureSize size = ScaledPictureSize(parts.scale, parts.aspect);
    png_set_IHDR(png, info, size.width, size.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colors[256];
    for (int i = 0; i < 256; ++i) {
        // The palette's 6-bit components are widened to 8 bits: 32 becomes (32 * 255 + 31) / 63 =
        // 130.
        colors[i].red = DacTo8Bits(palette[i * 3]);
        colors[i].green = DacTo8Bits(palette[i * 3 + 1]);
        colors[i].blue = DacTo8Bits(palette[i * 3 + 2]);
    }
    png_set_PLTE(png, info, colors, 256);
    // The screen's pixels are 1.2 times taller than wide; the 4:3 picture's square.
    png_set_pHYs(png, info, parts.aspect ? 1 : 6, parts.aspect ? 1 : 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (uint32_t y = 0; y < size.height; ++y) {
        // At scale 1 without the aspect change the frame's rows already have the PNG's width, so
        // they are passed on without a copy.
        if (parts.scale == 1 && !parts.aspect) {
            png_write_row(png, frame + size_t(y) * FrameWidth);
        } else {
            ScaledPictureRow(frame, parts.scale, parts.aspect, y, parts.row.data());
            png_write_row(png, parts.row.data());
        }
    }
    // Written after the last row and before png_write_end, since no chunk may follow the end
    // chunk.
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
    // The stream owns the descriptor only if fdopen succeeds, so the failure branch has to close
    // `fd` itself.
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        close(fd);
        return false;
    }
    char own[128] = "";
    // Cleared so that an error left from earlier work is not reported as the cause.
    errno = 0;
    // The flush brings out errors of bytes still buffered, such as a full disk; errno is then
    // saved before fclose can change it.
    bool ok = fill(file, own, sizeof own) && std::fflush(file) == 0;
    int err = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // The callback's own text comes first, then the system's error, then a general message
        // when neither is known.
        why = own[0] != '\0' ? own : err != 0 ? std::strerror(err) : Say(Text::WriteFailed);
    }
    return ok;
}

template <typename Fill>
bool WriteDump(const std::string& path, std::string& error, Fill fill) {
    OutputFile file;
    std::string why, name;
    if (!OpenOutputFile(path, file, why)) {
        error = CannotWrite(path, why);
        return false;
    }
    bool ok = FillFile(file.fd, fill, why);
    // FillFile has closed the descriptor on every path, and its number may already belong to
    // another file.
    file.fd = -1;  // closed
    if (ok && !CommitOutputFile(file, name, why)) {
        ok = false;
    }
    if (!ok) {
        AbandonOutputFile(file);
        error = CannotWrite(path, why);
    }
    return ok;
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
    // A `count` of 0 succeeds and gives an empty file, as fwrite then returns 0 too.
    return WriteDump(path, error,
                     [&](FILE* file, char*, size_t) { return std::fwrite(bytes, 1, count, file) == count; });
}

bool WriteNumberedScreenshot(const std::string& folder, const uint8_t* frame, const uint8_t* palette, std::string& name,
                             std::string& error, const PngChoices& png) {
    PngParts parts(png);
    // A provisional name for the error messages; it stays in `name` on failure, and the committed
    // one replaces it at the end.
    name = PathInFolder(folder, "m13paint-001.png");
    OutputFile file;
    std::string why;
    if (!OpenOutputFileNumberedLater(folder, "png", file, why)) {
        error = CannotWrite(name, why);
        return false;
    }
    bool ok = FillFile(
        file.fd,
        [&](FILE* out, char* own, size_t ownSize) { return WritePng(out, frame, palette, parts, own, ownSize); }, why);
    file.fd = -1;  // closed
    std::string base;
    if (ok && !CommitOutputFile(file, base, why)) {
        ok = false;
    }
    if (!ok) {
        AbandonOutputFile(file);
        error = CannotWrite(name, why);
        return false;
    }
    name = PathInFolder(folder, base);
    return true;
}
