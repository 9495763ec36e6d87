// SPDX-License-Identifier: MIT
// A lossless animated WebP's bytes: every frame exactly the picture in the
// DAC's colours. Each frame holds only the box that changed, put over the
// one before, its pixels that did not change left clear so that they
// compress to almost nothing, and is encoded here from its indices
// (webp_lossless.h); the frames are kept, compressed, until the end, and
// the file is written whole then, its container put together here too.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../dac_color.h"
#include "../session/picture_session.h"
#include "changed_box.h"
#include "timelapse_writer.h"
#include "webp_lossless.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr size_t FrameBytes = size_t{Width} * Height;
constexpr size_t PaletteBytes = 768;

void Put24(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put24(out, v);
    out.push_back(uint8_t(v >> 24));
}
// A chunk's header; its payload follows, then a byte of padding when odd.
void PutChunk(std::vector<uint8_t>& out, const char* fourcc, size_t size) {
    out.insert(out.end(), fourcc, fourcc + 4);
    Put32(out, static_cast<uint32_t>(size));
}

class WebPEncoder : public TimelapseEncoder {
public:
    WebPEncoder(int fd, int scale, bool aspect)
        : fd_(fd), scale_(scale), aspect_(aspect), canvas_(FrameBytes + PaletteBytes) {}
    ~WebPEncoder() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    void Start() {
        const PictureSize size = ScaledPictureSize(scale_, aspect_);
        width_ = static_cast<int>(size.width);
        height_ = static_cast<int>(size.height);
        indices_.resize(size_t(width_) * size_t(height_));  // the largest frame
        // Which screen row each picture row shows, and each screen row's
        // first picture row.
        std::vector<uint8_t> probe(FrameBytes);
        for (int y = 0; y < Height; ++y) {
            probe[size_t(y) * Width] = static_cast<uint8_t>(y);
        }
        std::vector<uint8_t> row(size.width);
        sourceRow_.resize(size.height);
        rowStart_.assign(Height + 1, height_);
        for (int y = height_ - 1; y >= 0; --y) {
            ScaledPictureRow(probe.data(), scale_, aspect_, uint32_t(y), row.data());
            sourceRow_[y] = row[0];
            rowStart_[row[0]] = y;
        }
    }

    bool Add(const uint8_t* picture, uint64_t, uint64_t delay, std::string&) override {
        const uint8_t* dac = picture + FrameBytes;
        // The box that changed, or all of it with other colours; a frame
        // starts at an even place.
        const bool over = any_ && std::memcmp(dac, canvas_.data() + FrameBytes, PaletteBytes) == 0;
        const ChangedBox box = over ? FindChangedBox(picture, canvas_.data()) : ChangedBox{0, 0, Width, Height};
        const int left = box.left * scale_ & ~1, right = box.right * scale_;
        const int top = rowStart_[box.top] & ~1, bottom = rowStart_[box.bottom];
        // Each index the frame shows its own palette entry, and the pixels
        // that stay one more, clear; where that would make 257, the frame
        // shows what stays as it is.
        const int width = right - left, height = bottom - top;
        const int firstX = left / scale_;
        bool clear = over;
        int colours = 0;
        int slot[257];
        uint32_t palette[256];
        for (bool fits = false; !fits;) {
            std::fill(std::begin(slot), std::end(slot), -1);
            colours = 0;
            fits = true;
            for (int y = top; y < bottom && fits; ++y) {
                uint8_t* out = indices_.data() + size_t(y - top) * size_t(width);
                if (y > top && sourceRow_[y] == sourceRow_[y - 1]) {
                    std::memcpy(out, out - width, size_t(width));
                    continue;
                }
                const uint8_t* now = picture + size_t(sourceRow_[y]) * Width;
                const uint8_t* before = canvas_.data() + size_t(sourceRow_[y]) * Width;
                // Each screen pixel across its frame pixels, the first one
                // perhaps cut by the box's even start.
                int x = left;
                for (int sx = firstX; x < right; ++sx) {
                    const int v = clear && now[sx] == before[sx] ? 256 : now[sx];
                    if (slot[v] < 0) {
                        if (colours == 256) {
                            fits = clear = false;
                            break;
                        }
                        slot[v] = colours;
                        palette[colours++] = v == 256 ? 0 : DacArgb(dac, v);
                    }
                    const uint8_t entry = static_cast<uint8_t>(slot[v]);
                    out[x++ - left] = entry;  // most often the only one: no call to fill one byte
                    for (const int end = std::min((sx + 1) * scale_, right); x < end; ++x) {
                        out[x - left] = entry;
                    }
                }
            }
        }
        for (int y = box.top; y < box.bottom; ++y) {
            std::memcpy(canvas_.data() + size_t(y) * Width, picture + size_t(y) * Width, Width);
        }
        std::memcpy(canvas_.data() + FrameBytes, dac, PaletteBytes);
        any_ = true;

        image_.clear();
        EncodePaletteLossless(indices_.data(), width, height, palette, colours, image_);
        const size_t image = image_.size();
        PutChunk(frames_, "ANMF", 16 + 8 + image + image % 2);
        Put24(frames_, uint32_t(left / 2));
        Put24(frames_, uint32_t(top / 2));
        Put24(frames_, uint32_t(width - 1));
        Put24(frames_, uint32_t(height - 1));
        Put24(frames_, uint32_t(std::min<uint64_t>(delay * 10, 0xFFFFFF)));
        frames_.push_back(clear ? 0 : 2);  // blended over the canvas or not; never disposed
        PutChunk(frames_, "VP8L", image);
        frames_.insert(frames_.end(), image_.begin(), image_.end());
        if (image % 2 != 0) {
            frames_.push_back(0);
        }
        return true;
    }

    bool End(uint64_t, std::string& error) override {
        std::vector<uint8_t> head;
        head.insert(head.end(), {'R', 'I', 'F', 'F'});
        Put32(head, static_cast<uint32_t>(4 + 8 + 10 + 8 + 6 + frames_.size()));
        head.insert(head.end(), {'W', 'E', 'B', 'P'});
        PutChunk(head, "VP8X", 10);
        head.insert(head.end(), {0x12, 0, 0, 0});  // an animation, with clear pixels
        Put24(head, uint32_t(width_ - 1));
        Put24(head, uint32_t(height_ - 1));
        PutChunk(head, "ANIM", 6);
        Put32(head, 0xFF000000u);         // black, as a viewer starts
        head.insert(head.end(), {1, 0});  // played once, as the GIF (0 would loop for ever)
        bool ok = true;
        for (const std::vector<uint8_t>* part : {&head, &frames_}) {
            if (const int failed = WriteTimelapseBytes(fd_, part->data(), part->size()); ok && failed != 0) {
                error = std::strerror(failed);
                ok = false;
            }
        }
        return CloseTimelapseFile(fd_, ok, error);
    }

private:
    int fd_;
    int scale_;
    bool aspect_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> frames_;   // every frame's chunk so far
    std::vector<uint8_t> indices_;  // the frame being added, as palette entries
    std::vector<uint8_t> image_;    // and as its image
    std::vector<int> sourceRow_;    // by picture row
    std::vector<int> rowStart_;     // by screen row, and one past the last
    // What a viewer shows after the frames so far: indices, then the DAC.
    std::vector<uint8_t> canvas_;
    bool any_ = false;
};

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenWebPEncoder(int fd, int scale, bool aspect, std::string&) {
    auto encoder = std::make_unique<WebPEncoder>(fd, scale, aspect);
    encoder->Start();
    return encoder;
}
