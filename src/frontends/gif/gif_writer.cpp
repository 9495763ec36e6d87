// SPDX-License-Identifier: MIT
#include "gif_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../../platform/machine.h"
#include "../dac_color.h"
#include "../messages.h"
#include "changed_box.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr size_t FrameBytes = size_t{Width} * Height;
constexpr size_t PaletteBytes = 768;

bool SamePalette(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, PaletteBytes) == 0; }

// The palette as the GIF's 256 colours, appended to `out`: exact, as the
// window shows them.
void PutColorTable(const uint8_t* dac, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < PaletteBytes; ++i) {
        out.push_back(DacTo8Bits(dac[i]));
    }
}

void PutWord(uint16_t value, std::vector<uint8_t>& out) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The LZW code stream of 8-bit pixels as GIF frames carry it, in sub-blocks
// of 255 bytes: the table cleared when it is full, as every decoder expects.
// Its dictionary is a hash of (prefix, pixel) with the slots it filled
// listed, so that a small frame clears only what it used; runs of one
// colour, the most of a frame that leaves most of its box as it was, are
// followed along a list of their own without a look-up a pixel.
class LzwEncoder {
public:
    void Encode(const uint8_t* pixels, size_t count, std::vector<uint8_t>& out) {
        out_ = &out;
        out.push_back(MinCodeSize);
        blockStart_ = out.size();
        out.push_back(0);
        bits_ = 0;
        bitCount_ = 0;
        Reset();
        Put(ClearCode);
        uint32_t prefix = pixels[0];
        for (size_t i = 1; i < count;) {
            const uint8_t pixel = pixels[i];
            if (runColor_[prefix] == pixel) {
                // The prefix is a run of this colour, whose longer runs are
                // known in order: as far along them as the pixels go, at once.
                const std::vector<uint16_t>& run = runs_[pixel];
                const size_t length = runLength_[prefix];
                const size_t limit = std::min(count, i + (run.size() - length));
                size_t end = i;
                while (end < limit && pixels[end] == pixel) {
                    ++end;
                }
                if (end > i) {
                    prefix = run[length + (end - i) - 1];
                    i = end;
                    continue;
                }
            }
            const uint32_t key = prefix << 8 | pixel;
            uint32_t slot = Slot(key);
            while (keys_[slot] != Empty && keys_[slot] != key) {
                slot = (slot + 1) & (Slots - 1);
            }
            if (keys_[slot] == key) {
                prefix = codes_[slot];
                ++i;
                continue;
            }
            Put(prefix);
            if (next_ >= MaxCode) {
                Put(ClearCode);
                Reset();
            } else {
                keys_[slot] = key;
                codes_[slot] = static_cast<uint16_t>(next_);
                filled_.push_back(static_cast<uint16_t>(slot));
                if (runColor_[prefix] == pixel) {
                    runColor_[next_] = pixel;
                    runLength_[next_] = static_cast<uint16_t>(runLength_[prefix] + 1);
                    if (runs_[pixel].size() == 1) {
                        grown_.push_back(pixel);
                    }
                    runs_[pixel].push_back(static_cast<uint16_t>(next_));
                } else {
                    runColor_[next_] = NoRun;
                }
                ++next_;
            }
            prefix = pixel;
            ++i;
        }
        Put(prefix);
        Put(EndCode);
        if (bitCount_ > 0) {
            Byte(static_cast<uint8_t>(bits_));
        }
        const size_t last = out.size() - blockStart_ - 1;
        if (last > 0) {
            out[blockStart_] = static_cast<uint8_t>(last);
            out.push_back(0);
        }  // else the empty block's length byte is the terminator
    }

private:
    static constexpr uint8_t MinCodeSize = 8;
    static constexpr uint32_t ClearCode = 256, EndCode = 257, FirstCode = 258;
    static constexpr uint32_t MaxCode = 4095;  // the table is full at this code
    static constexpr uint32_t Slots = 8192;
    static constexpr uint32_t Empty = 0xFFFFFFFF;
    static constexpr uint16_t NoRun = 256;

    static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 19; }

    void Reset() {
        for (uint16_t slot : filled_) {
            keys_[slot] = Empty;
        }
        filled_.clear();
        for (uint8_t color : grown_) {
            runs_[color].resize(1);
        }
        grown_.clear();
        next_ = FirstCode;
        width_ = MinCodeSize + 1;
    }

    // A code at the present width; the width grows as the decoder's does.
    void Put(uint32_t code) {
        bits_ |= static_cast<uint64_t>(code) << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            Byte(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        if (next_ >= (1u << width_) && width_ < 12) {
            ++width_;
        }
    }

    void Byte(uint8_t byte) {
        std::vector<uint8_t>& out = *out_;
        if (out.size() - blockStart_ == 256) {
            out[blockStart_] = 255;
            blockStart_ = out.size();
            out.push_back(0);
        }
        out.push_back(byte);
    }

    std::vector<uint32_t> keys_ = std::vector<uint32_t>(Slots, Empty);
    std::vector<uint16_t> codes_ = std::vector<uint16_t>(Slots);
    std::vector<uint16_t> filled_;
    // Codes that stand for one colour repeated: runColor_ is that colour
    // (NoRun for the others), runLength_ how many; runs_[c][k] is the code
    // of k + 1 pixels of colour c, for as many as the table holds. Colours
    // whose list grew since the table was cleared are in grown_.
    std::vector<uint16_t> runColor_ = [] {
        std::vector<uint16_t> colors(MaxCode + 1, NoRun);
        for (uint16_t c = 0; c < 256; ++c) {
            colors[c] = c;
        }
        return colors;
    }();
    std::vector<uint16_t> runLength_ = std::vector<uint16_t>(MaxCode + 1, 1);
    std::vector<std::vector<uint16_t>> runs_ = [] {
        std::vector<std::vector<uint16_t>> runs(256);
        for (uint16_t c = 0; c < 256; ++c) {
            runs[c].push_back(c);
        }
        return runs;
    }();
    std::vector<uint8_t> grown_;
    std::vector<uint8_t>* out_ = nullptr;
    size_t blockStart_ = 0;  // the length byte of the block being filled
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    uint32_t next_ = FirstCode;
    int width_ = MinCodeSize + 1;
};

LzwEncoder encoder;  // one frame at a time, for every GIF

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
    : file_(file), scale_(std::clamp(scale, 1, 8)), canvas_(FrameBytes + PaletteBytes), global_(PaletteBytes) {}

GifEncoder::~GifEncoder() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool GifEncoder::Fail(const std::string& why) {
    error_ = why;
    return false;
}

bool GifEncoder::Put(const std::vector<uint8_t>& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        writeErrno_ = errno != 0 ? errno : EIO;
        return Fail(std::strerror(writeErrno_));
    }
    return true;
}

bool GifEncoder::Add(const uint8_t* picture, uint64_t, uint64_t delay, std::string& error) {
    if (!WriteImage(picture, delay)) {
        error = error_;
        return false;
    }
    return true;
}

bool GifEncoder::End(uint64_t, std::string& error) {
    const std::vector<uint8_t> trailer{0x3B};
    bool ok = file_ != nullptr && anyWritten_ && Put(trailer);
    if (ok && std::fflush(file_) != 0) {
        ok = false;
        writeErrno_ = errno;
    }
    FILE* file = file_;
    file_ = nullptr;
    if (file != nullptr && std::fclose(file) != 0 && ok) {
        ok = false;
        writeErrno_ = errno;
    }
    if (!ok) {
        error = writeErrno_ != 0 ? std::strerror(writeErrno_) : !error_.empty() ? error_ : Say(Text::NothingWritten);
    }
    return ok;
}

// One frame: the part of the picture that differs from what a viewer shows
// now (all of it when the palette changed, for the colours outside the
// part would change too), in the global colours or its own. Within the
// part, a pixel the viewer already shows is given a colour no changed pixel
// takes, drawn as transparent, so that what stays reads as long runs.
bool GifEncoder::WriteImage(const uint8_t* picture, uint64_t delay) {
    if (file_ == nullptr) {
        return false;
    }
    const uint8_t* pixels = picture;
    const uint8_t* dac = picture + FrameBytes;
    std::vector<uint8_t>& out = bytes_;
    out.clear();
    if (!anyWritten_) {
        const char* version = "GIF89a";  // frame delays need 89a
        out.insert(out.end(), version, version + 6);
        PutWord(static_cast<uint16_t>(Width * scale_), out);
        PutWord(static_cast<uint16_t>(Height * scale_), out);
        out.push_back(0xF7);  // a global table of 256 colours of 8 bits
        out.push_back(0);     // background
        out.push_back(0);     // square pixels
        PutColorTable(dac, out);
        std::memcpy(global_.data(), dac, PaletteBytes);
    }
    const uint8_t* shown = canvas_.data();
    const bool whole = !anyWritten_ || !SamePalette(dac, shown + FrameBytes);
    const ChangedBox box = whole ? ChangedBox{0, 0, Width, Height} : FindChangedBox(pixels, shown);
    const int boxWidth = box.right - box.left;

    int transparent = -1;
    if (!whole) {
        // Slot 256 takes the pixels that stay: a store for each pixel and no
        // load, so that a run of one colour waits on nothing.
        bool taken[257] = {};
        for (int y = box.top; y < box.bottom; ++y) {
            const uint8_t* row = pixels + y * Width;
            const uint8_t* before = shown + y * Width;
            for (int x = box.left; x < box.right; ++x) {
                taken[row[x] != before[x] ? row[x] : 256] = true;
            }
        }
        for (int i = 0; i < 256 && transparent < 0; ++i) {
            if (!taken[i]) {
                transparent = i;
            }
        }
    }

    out.insert(out.end(), {0x21, 0xF9, 4});
    out.push_back(transparent < 0 ? 0x04 : 0x05);  // left in place; transparency
    PutWord(static_cast<uint16_t>(delay), out);
    out.push_back(static_cast<uint8_t>(transparent < 0 ? 0 : transparent));
    out.push_back(0);

    const int s = scale_;
    const bool local = !SamePalette(dac, global_.data());
    out.push_back(0x2C);
    PutWord(static_cast<uint16_t>(box.left * s), out);
    PutWord(static_cast<uint16_t>(box.top * s), out);
    PutWord(static_cast<uint16_t>(boxWidth * s), out);
    PutWord(static_cast<uint16_t>((box.bottom - box.top) * s), out);
    out.push_back(local ? 0x87 : 0);
    if (local) {
        PutColorTable(dac, out);
    }

    // The frame's pixels as the GIF holds them, enlarged.
    const size_t width = static_cast<size_t>(boxWidth) * s;
    image_.resize(width * (box.bottom - box.top) * s);
    uint8_t* line = image_.data();
    for (int y = box.top; y < box.bottom; ++y) {
        const uint8_t* source = pixels + y * Width + box.left;
        const uint8_t* before = shown + y * Width + box.left;
        uint8_t* start = line;
        if (transparent < 0) {
            std::memcpy(line, source, static_cast<size_t>(boxWidth));
        } else {
            const uint8_t clear = static_cast<uint8_t>(transparent);
            for (int x = 0; x < boxWidth; ++x) {
                line[x] = source[x] == before[x] ? clear : source[x];
            }
        }
        if (s > 1) {
            // Enlarged in place from the right, so that no pixel is read after it is written.
            for (int x = boxWidth - 1; x >= 0; --x) {
                std::fill_n(line + x * s, s, line[x]);
            }
        }
        line += width;
        for (int repeat = 1; repeat < s; ++repeat, line += width) {
            std::memcpy(line, start, width);
        }
    }
    encoder.Encode(image_.data(), image_.size(), out);
    if (!Put(out)) {
        return false;
    }
    if (pixels != shown) {
        for (int y = box.top; y < box.bottom; ++y) {
            std::memcpy(canvas_.data() + y * Width + box.left, pixels + y * Width + box.left,
                        static_cast<size_t>(boxWidth));
        }
        std::memcpy(canvas_.data() + FrameBytes, dac, PaletteBytes);
    }
    anyWritten_ = true;
    return true;
}
