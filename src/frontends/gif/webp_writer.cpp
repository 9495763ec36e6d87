// SPDX-License-Identifier: MIT
// A lossless animated WebP's bytes: every frame exactly the picture in the
// DAC's colours. Each frame holds only the box that changed, put over the
// one before, its pixels that did not change left clear so that they
// compress to almost nothing; the frames are kept, compressed, until the
// end, and the file is written whole then, its container put together
// here (libwebp's own takes time that grows with the frames so far for
// each frame).
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../dac_color.h"
#include "../messages.h"
#include "../session/picture_session.h"
#include "timelapse_writer.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;
constexpr size_t FrameBytes = size_t{Width} * Height;
constexpr size_t PaletteBytes = 768;

// libwebp's effort for a lossless frame, 0 to 9.
constexpr int LosslessLevel = 0;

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

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // in frame pixels; right and bottom excluded
};

// The smallest box of frame pixels where `a` and `b` differ; an empty one
// where none does.
Box Difference(const uint8_t* a, const uint8_t* b) {
    Box box{Width, Height, 0, 0};
    for (int y = 0; y < Height; ++y) {
        const uint8_t* ra = a + y * Width;
        const uint8_t* rb = b + y * Width;
        if (std::memcmp(ra, rb, Width) == 0) {
            continue;
        }
        int left = 0, right = Width;
        while (ra[left] == rb[left]) {
            ++left;
        }
        while (ra[right - 1] == rb[right - 1]) {
            --right;
        }
        box.left = std::min(box.left, left);
        box.right = std::max(box.right, right);
        box.top = std::min(box.top, y);
        box.bottom = y + 1;
    }
    return box.right == 0 ? Box{} : box;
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

    bool Start(std::string& error) {
        const PictureSize size = ScaledPictureSize(scale_, aspect_);
        if (!WebPConfigInit(&config_) || !WebPConfigLosslessPreset(&config_, LosslessLevel)) {
            error = Say(Text::WebPVersion);
            return false;
        }
        width_ = static_cast<int>(size.width);
        height_ = static_cast<int>(size.height);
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
        return true;
    }

    bool Add(const uint8_t* picture, uint64_t, uint64_t delay, std::string& error) override {
        const uint8_t* dac = picture + FrameBytes;
        // The box that changed, or all of it with other colours; a frame
        // starts at an even place and shows a pixel at least.
        const bool over = any_ && std::memcmp(dac, canvas_.data() + FrameBytes, PaletteBytes) == 0;
        Box box = over ? Difference(picture, canvas_.data()) : Box{0, 0, Width, Height};
        if (box.right == 0) {
            box = Box{0, 0, 1, 1};
        }
        const int left = box.left * scale_ & ~1, right = box.right * scale_;
        const int top = rowStart_[box.top] & ~1, bottom = rowStart_[box.bottom];
        uint32_t colors[256];
        for (int i = 0; i < 256; ++i) {
            colors[i] = 0xFF000000u | uint32_t{DacTo8Bits(dac[3 * i])} << 16 |
                        uint32_t{DacTo8Bits(dac[3 * i + 1])} << 8 | DacTo8Bits(dac[3 * i + 2]);
        }
        WebPPicture part;
        bool ok = WebPPictureInit(&part) != 0;
        part.use_argb = 1;
        part.width = right - left;
        part.height = bottom - top;
        ok = ok && WebPPictureAlloc(&part) != 0;
        for (int y = top; ok && y < bottom; ++y) {
            uint32_t* out = part.argb + size_t(y - top) * size_t(part.argb_stride);
            if (y > top && sourceRow_[y] == sourceRow_[y - 1]) {
                std::memcpy(out, out - part.argb_stride, size_t(part.width) * sizeof *out);
                continue;
            }
            const uint8_t* now = picture + size_t(sourceRow_[y]) * Width;
            const uint8_t* before = canvas_.data() + size_t(sourceRow_[y]) * Width;
            // Each screen pixel across its picture pixels, the first one
            // perhaps cut by the box's even start.
            int x = left;
            for (int sx = left / scale_; x < right; ++sx) {
                const uint32_t color = over && now[sx] == before[sx] ? 0 : colors[now[sx]];
                for (const int end = std::min((sx + 1) * scale_, right); x < end; ++x) {
                    out[x - left] = color;
                }
            }
        }
        for (int y = box.top; y < box.bottom; ++y) {
            std::memcpy(canvas_.data() + size_t(y) * Width, picture + size_t(y) * Width, Width);
        }
        std::memcpy(canvas_.data() + FrameBytes, dac, PaletteBytes);
        any_ = true;

        WebPMemoryWriter bytes;
        WebPMemoryWriterInit(&bytes);
        if (ok) {
            part.writer = WebPMemoryWrite;
            part.custom_ptr = &bytes;
            ok = WebPEncode(&config_, &part) != 0;
        }
        // The frame's own chunk, then its image's (the VP8L chunk of the
        // file the encoder made, past its RIFF header).
        constexpr size_t RiffHeader = 12;
        ok = ok && bytes.size > RiffHeader + 8 && std::memcmp(bytes.mem + RiffHeader, "VP8L", 4) == 0;
        if (ok) {
            const size_t image = bytes.size - RiffHeader;
            PutChunk(frames_, "ANMF", 16 + image);
            Put24(frames_, uint32_t(left / 2));
            Put24(frames_, uint32_t(top / 2));
            Put24(frames_, uint32_t(part.width - 1));
            Put24(frames_, uint32_t(part.height - 1));
            Put24(frames_, uint32_t(std::min<uint64_t>(delay * 10, 0xFFFFFF)));
            frames_.push_back(over ? 0 : 2);  // blended over the canvas or not; never disposed
            frames_.insert(frames_.end(), bytes.mem + RiffHeader, bytes.mem + bytes.size);
        }
        WebPPictureFree(&part);
        WebPMemoryWriterClear(&bytes);
        if (!ok) {
            error = Say(Text::WebPEncoderFailed);
        }
        return ok;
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
        head.insert(head.end(), {0, 0});  // played for ever, as a GIF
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
    std::vector<uint8_t> frames_;  // every frame's chunk so far
    WebPConfig config_{};
    std::vector<int> sourceRow_;  // by picture row
    std::vector<int> rowStart_;   // by screen row, and one past the last
    // What a viewer shows after the frames so far: indices, then the DAC.
    std::vector<uint8_t> canvas_;
    bool any_ = false;
};

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenWebPEncoder(int fd, int scale, bool aspect, std::string& error) {
    auto encoder = std::make_unique<WebPEncoder>(fd, scale, aspect);
    if (!encoder->Start(error)) {
        return nullptr;
    }
    return encoder;
}
