// SPDX-License-Identifier: MIT
// A lossless animated WebP's bytes: every frame exactly the picture in the
// DAC's colours. The animation encoder keeps the frames, compressed, until
// the end, and the file is written whole then.
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../session/picture_session.h"
#include "timelapse_writer.h"

namespace {

// libwebp's effort for a lossless frame, 0 to 9: 1 is within a GIF's time
// and well under its size for drawings.
constexpr int LosslessLevel = 1;

class WebPEncoder : public TimelapseEncoder {
public:
    WebPEncoder(int fd, int scale, bool aspect) : fd_(fd), scale_(scale), aspect_(aspect) {}
    ~WebPEncoder() override {
        if (encoder_ != nullptr) {
            WebPAnimEncoderDelete(encoder_);
        }
        WebPPictureFree(&picture_);
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    bool Start(std::string& error) {
        const PictureSize size = ScaledPictureSize(scale_, aspect_);
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_) ||
            !WebPConfigLosslessPreset(&config_, LosslessLevel) || !WebPPictureInit(&picture_)) {
            error = "the WebP encoder is not the version this program was built with";
            return false;
        }
        options.anim_params.loop_count = 0;  // for ever, as a GIF
        config_.exact = 1;
        picture_.use_argb = 1;
        picture_.width = static_cast<int>(size.width);
        picture_.height = static_cast<int>(size.height);
        encoder_ = WebPAnimEncoderNew(picture_.width, picture_.height, &options);
        if (encoder_ == nullptr || !WebPPictureAlloc(&picture_)) {
            error = "out of memory for the WebP encoder";
            return false;
        }
        return true;
    }

    bool Add(const uint8_t* picture, uint64_t start, uint64_t, std::string& error) override {
        TimelapseArgb(picture, scale_, aspect_, picture_.argb);
        if (!WebPAnimEncoderAdd(encoder_, &picture_, Milliseconds(start), &config_)) {
            error = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(encoder_);
            return false;
        }
        return true;
    }

    bool End(uint64_t end, std::string& error) override {
        WebPData data;
        WebPDataInit(&data);
        bool ok = WebPAnimEncoderAdd(encoder_, nullptr, Milliseconds(end), nullptr) &&
                  WebPAnimEncoderAssemble(encoder_, &data);
        if (!ok) {
            error = std::string("the WebP encoder failed: ") + WebPAnimEncoderGetError(encoder_);
        } else {
            const int failed = WriteTimelapseBytes(fd_, data.bytes, data.size);
            if (failed != 0) {
                error = std::strerror(failed);
                ok = false;
            }
        }
        WebPDataClear(&data);
        return CloseTimelapseFile(fd_, ok, error);
    }

private:
    // A timestamp is an int: past 24 days every frame would end there.
    static int Milliseconds(uint64_t centis) { return static_cast<int>(std::min<uint64_t>(centis * 10, INT32_MAX)); }

    int fd_;
    int scale_;
    bool aspect_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_{};
    WebPPicture picture_{};
};

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenWebPEncoder(int fd, int scale, bool aspect, std::string& error) {
    auto encoder = std::make_unique<WebPEncoder>(fd, scale, aspect);
    if (!encoder->Start(error)) {
        return nullptr;
    }
    return encoder;
}
