// SPDX-License-Identifier: MIT
#include "gif_writer.h"

#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../../platform/machine.h"
#include "../dac_color.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr size_t FrameBytes = size_t{Width} * Height;
constexpr size_t PaletteBytes = 768;

bool SamePalette(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, PaletteBytes) == 0; }

// The palette as the GIF's 256 colours: exact, as the window shows them.
ColorMapObject* ColorMap(const uint8_t* dac) {
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i].Red = DacTo8Bits(dac[3 * i]);
        colors[i].Green = DacTo8Bits(dac[3 * i + 1]);
        colors[i].Blue = DacTo8Bits(dac[3 * i + 2]);
    }
    return GifMakeMapObject(256, colors);
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
};

// The first and one past the last byte where rows `a` and `b` differ, 8
// bytes at a time; first == Width when they are the same.
void RowChange(const uint8_t* a, const uint8_t* b, int& first, int& end) {
    constexpr int Words = Width / 8;
    auto word = [](const uint8_t* p, int i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, sizeof w);
        return w;
    };
    int i = 0;
    while (i < Words && word(a, i) == word(b, i)) {
        ++i;
    }
    if (i == Words) {
        first = end = Width;
        return;
    }
    int j = Words - 1;
    while (word(a, j) == word(b, j)) {
        --j;
    }
    // Little-endian: the lowest byte is the leftmost pixel.
    first = 8 * i + std::countr_zero(word(a, i) ^ word(b, i)) / 8;
    end = 8 * j + 8 - std::countl_zero(word(a, j) ^ word(b, j)) / 8;
}

// The smallest box holding every pixel where `a` and `b` differ; a single
// pixel when none does (a frame must cover at least one).
Box Changed(const uint8_t* a, const uint8_t* b) {
    static_assert(Width % 8 == 0 && std::endian::native == std::endian::little);
    Box box{Width, Height, 0, 0};
    for (int y = 0; y < Height; ++y) {
        int first = 0, end = 0;
        RowChange(a + y * Width, b + y * Width, first, end);
        if (first == Width) {
            continue;
        }
        box.left = std::min(box.left, first);
        box.right = std::max(box.right, end);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    if (box.right == 0) {
        return Box{0, 0, 1, 1};
    }
    return box;
}

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenGifEncoder(int fd, int scale, std::string& error) {
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::make_unique<GifEncoder>(file, scale);
}

GifEncoder::GifEncoder(FILE* file, int scale)
    : file_(file),
      scale_(std::clamp(scale, 1, 8)),
      canvas_(FrameBytes + PaletteBytes),
      global_(PaletteBytes),
      row_(static_cast<size_t>(Width * scale_)) {}

GifEncoder::~GifEncoder() {
    if (gif_ != nullptr) {
        EGifCloseFile(gif_, nullptr);  // its trailer lands in a file about to go
        gif_ = nullptr;
    }
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool GifEncoder::Fail(const std::string& why) {
    error_ = why;
    return false;
}

int GifEncoder::Output(GifFileType* gif, const uint8_t* bytes, int count) {
    auto* self = static_cast<GifEncoder*>(gif->UserData);
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_);
    if (written != static_cast<size_t>(count) && self->writeErrno_ == 0) {
        self->writeErrno_ = errno != 0 ? errno : EIO;
    }
    return static_cast<int>(written);
}

bool GifEncoder::Add(const uint8_t* picture, uint64_t, uint64_t delay, std::string& error) {
    if (!WriteImage(picture, delay)) {
        error = error_;
        return false;
    }
    return true;
}

bool GifEncoder::End(uint64_t, std::string& error) {
    int gifError = 0;
    GifFileType* gif = gif_;
    gif_ = nullptr;
    bool ok = EGifCloseFile(gif, &gifError) == GIF_OK && writeErrno_ == 0;
    if (ok && std::fflush(file_) != 0) {
        ok = false;
        writeErrno_ = errno;
    }
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        writeErrno_ = errno;
    }
    if (!ok) {
        error = writeErrno_ != 0 ? std::strerror(writeErrno_) : GifErrorString(gifError);
    }
    return ok;
}

// One frame: the part of the picture that differs from what a viewer shows
// now (all of it when the palette changed, for the colours outside the
// part would change too), in the global colours or its own.
bool GifEncoder::WriteImage(const uint8_t* picture, uint64_t delay) {
    if (file_ == nullptr) {
        return false;
    }
    const uint8_t* pixels = picture;
    const uint8_t* dac = picture + FrameBytes;
    int gifError = 0;
    auto failed = [&](const char* what) {
        std::string why = writeErrno_ != 0 ? std::strerror(writeErrno_) : what;
        if (gifError != 0 && writeErrno_ == 0) {
            why = GifErrorString(gifError);
        }
        return Fail(why);
    };

    if (!anyWritten_) {
        gif_ = EGifOpen(this, Output, &gifError);
        if (gif_ == nullptr) {
            return failed("the GIF encoder failed");
        }
        EGifSetGifVersion(gif_, true);  // frame delays need GIF89a
        ColorMapObject* map = ColorMap(dac);
        int put = map != nullptr ? EGifPutScreenDesc(gif_, Width * scale_, Height * scale_, 8, 0, map) : GIF_ERROR;
        GifFreeMapObject(map);
        if (put != GIF_OK) {
            gifError = gif_->Error;
            return failed("the GIF encoder failed");
        }
        std::memcpy(global_.data(), dac, PaletteBytes);
    }
    const uint8_t* shownDac = canvas_.data() + FrameBytes;
    Box box = !anyWritten_ || !SamePalette(dac, shownDac) ? Box{0, 0, Width, Height} : Changed(pixels, canvas_.data());

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = static_cast<int>(delay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) {
        gifError = gif_->Error;
        return failed("the GIF encoder failed");
    }

    ColorMapObject* local = SamePalette(dac, global_.data()) ? nullptr : ColorMap(dac);
    if (local == nullptr && gif_->Image.ColorMap != nullptr) {
        // giflib forgets the last frame's own colours, rather than freeing
        // them, when the next frame has none.
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    int s = scale_;
    int put = EGifPutImageDesc(gif_, box.left * s, box.top * s, (box.right - box.left) * s, (box.bottom - box.top) * s,
                               false, local);
    GifFreeMapObject(local);
    if (put != GIF_OK) {
        gifError = gif_->Error;
        return failed("the GIF encoder failed");
    }
    int width = (box.right - box.left) * s;
    for (int y = box.top; y < box.bottom; ++y) {
        const uint8_t* source = pixels + y * Width + box.left;
        uint8_t* line = row_.data();
        if (s == 1) {
            std::memcpy(line, source, static_cast<size_t>(width));
        } else {
            for (int x = 0; x < box.right - box.left; ++x) {
                std::memset(line + x * s, source[x], static_cast<size_t>(s));
            }
        }
        for (int repeat = 0; repeat < s; ++repeat) {
            if (EGifPutLine(gif_, line, width) != GIF_OK) {
                gifError = gif_->Error;
                return failed("the GIF encoder failed");
            }
        }
        if (pixels != canvas_.data()) {
            std::memcpy(canvas_.data() + y * Width + box.left, source, static_cast<size_t>(box.right - box.left));
        }
    }
    if (pixels != canvas_.data()) {
        std::memcpy(canvas_.data() + FrameBytes, dac, PaletteBytes);
    }
    anyWritten_ = true;
    return true;
}
