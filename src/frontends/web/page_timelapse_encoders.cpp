// SPDX-License-Identifier: MIT
// The page's videos (its GIFs and WebPs are the native writers'): each
// picture, enlarged by whole pixels in the DAC's colours as 4:2:0 samples
// as natively, goes to the browser's own encoder at its time and for its
// delay, and the muxed file comes back at the end, written to the
// timelapse's file as every format writes its bytes. The timing is the
// timelapse writer's, as natively.
#include <emscripten.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "../gif/timelapse_writer.h"
#include "../session/picture_session.h"

// clang-format off
// Whether the worker's encoder takes an MP4 (`mp4`, or a WebM) of this
// size; its reason when not.
EM_ASYNC_JS(int, lapse_video_start, (int mp4, int width, int height), {
    return await Module.lapse.videoStart(mp4, width, height);
});
// A frame in 4:2:0 planes one after the other, shown from `start` for
// `delay` hundredths. The worker waits here while its encoder has too many
// frames in hand.
EM_ASYNC_JS(int, lapse_video_frame, (const uint8_t* planes, int width, int height, double start, double delay), {
    return await Module.lapse.videoFrame(HEAPU8.subarray(planes, planes + width * height * 3 / 2), width, height,
                                         start, delay);
});
// Every frame encoded and muxed, the video lasting until `end`: the file's
// size, or -1 when the encoder failed; then its bytes copied to `out`.
EM_ASYNC_JS(double, lapse_video_end, (double end), { return await Module.lapse.videoEnd(end); });
EM_JS(void, lapse_video_take, (uint8_t* out), { HEAPU8.set(Module.lapse.videoBytes(), out); });
EM_JS(void, lapse_video_error, (char* out, int size), { stringToUTF8(Module.lapse.videoError(), out, size); });
// clang-format on

namespace {

std::string VideoError() {
    char text[256] = {};
    lapse_video_error(text, sizeof text);
    return text;
}

class PageVideoEncoder : public TimelapseEncoder {
public:
    PageVideoEncoder(int fd, int scale, bool aspect) : fd_(fd), scale_(scale), aspect_(aspect) {
        const PictureSize size = ScaledPictureSize(scale, aspect);
        width_ = static_cast<int>(size.width);
        height_ = static_cast<int>(size.height);
        planes_.resize(size_t(size.width) * size.height * 3 / 2);
    }
    ~PageVideoEncoder() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Add(const uint8_t* picture, uint64_t start, uint64_t delay, std::string& error) override {
        // The colours as natively: the browser's own conversion from RGB
        // rounds saturated ones far from the picture.
        const size_t luma = size_t(width_) * size_t(height_);
        uint8_t* const planes[3] = {planes_.data(), planes_.data() + luma, planes_.data() + luma + luma / 4};
        const int strides[3] = {width_, width_ / 2, width_ / 2};
        TimelapseYuv420(picture, scale_, aspect_, planes, strides);
        if (lapse_video_frame(planes_.data(), width_, height_, double(start), double(delay)) == 0) {
            error = VideoError();
            return false;
        }
        return true;
    }

    bool End(uint64_t end, std::string& error) override {
        const double size = lapse_video_end(double(end));
        if (size < 0) {
            error = VideoError();
            return CloseTimelapseFile(fd_, false, error);
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        lapse_video_take(bytes.data());
        const int failed = WriteTimelapseBytes(fd_, bytes.data(), bytes.size());
        if (failed != 0) {
            error = std::strerror(failed);
        }
        return CloseTimelapseFile(fd_, failed == 0, error);
    }

private:
    int fd_;
    int scale_;
    bool aspect_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> planes_;  // Y, then Cb, then Cr
};

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenVideoEncoder(int fd, TimelapseFormat format, int scale, bool aspect,
                                                   std::string& error) {
    auto encoder = std::make_unique<PageVideoEncoder>(fd, scale, aspect);
    if (lapse_video_start(format == TimelapseFormat::Mp4 ? 1 : 0, encoder->Width(), encoder->Height()) == 0) {
        error = VideoError();
        return nullptr;
    }
    return encoder;
}
