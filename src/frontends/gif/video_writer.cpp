// SPDX-License-Identifier: MIT
// A video's bytes: H.264 in MP4 or VP9 in WebM, each picture one frame at
// its own time (in 1/100 s), so that the video keeps the timelapse's rule.
// Colours go to 4:2:0 as players want them; at an even scale each 2 x 2
// colour sample lies within one frame pixel, so only the colours' rounding
// and the codec's losses remain.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstring>
#include <vector>

#include "../messages.h"
#include "../session/picture_session.h"
#include "timelapse_writer.h"

namespace {

// FFmpeg's libraries, loaded only once a video is asked for: with their
// hundred-odd libraries of codecs and protocols every run of the program
// would start slower and larger, for what few runs make.
#define M13_AV_FUNCTIONS(X)                   \
    X(Codec, avcodec_find_encoder_by_name)    \
    X(Codec, avcodec_find_encoder)            \
    X(Format, avformat_alloc_output_context2) \
    X(Codec, avcodec_alloc_context3)          \
    X(Util, av_frame_alloc)                   \
    X(Codec, av_packet_alloc)                 \
    X(Util, av_opt_set_int)                   \
    X(Util, av_opt_set)                       \
    X(Codec, avcodec_open2)                   \
    X(Format, avformat_new_stream)            \
    X(Codec, avcodec_parameters_from_context) \
    X(Util, av_malloc)                        \
    X(Format, avio_alloc_context)             \
    X(Util, av_free)                          \
    X(Util, av_dict_set)                      \
    X(Format, avformat_write_header)          \
    X(Util, av_dict_free)                     \
    X(Util, av_frame_get_buffer)              \
    X(Util, av_frame_make_writable)           \
    X(Codec, avcodec_send_frame)              \
    X(Codec, avcodec_receive_packet)          \
    X(Codec, av_packet_rescale_ts)            \
    X(Format, av_interleaved_write_frame)     \
    X(Format, av_write_trailer)               \
    X(Format, avio_flush)                     \
    X(Util, av_frame_free)                    \
    X(Codec, av_packet_free)                  \
    X(Codec, avcodec_free_context)            \
    X(Format, avformat_free_context)          \
    X(Util, av_freep)                         \
    X(Format, avio_context_free)              \
    X(Util, av_strerror)                      \
    X(Util, av_log_set_level)

enum AvLibrary { Util, Codec, Format, AvLibraries };

struct AvFunctions {
#define M13_AV_POINTER(library, name) decltype(&::name) name = nullptr;
    M13_AV_FUNCTIONS(M13_AV_POINTER)
#undef M13_AV_POINTER
};

AvFunctions av;

// The libraries this program was built against, by their sonames; false
// with the reason when any cannot be loaded.
bool LoadAv(std::string& error) {
    static bool loaded = false;
    if (loaded) {
        return true;
    }
    static const char* const Names[AvLibraries] = {
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
    void* handles[AvLibraries] = {};
    for (int i = 0; i < AvLibraries; ++i) {
        handles[i] = dlopen(Names[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            error = Say(Text::VideoLibraryMissing, {Names[i]});
            return false;
        }
    }
    AvFunctions found;
#define M13_AV_FIND(library, name)                                                    \
    found.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name)); \
    if (found.name == nullptr) {                                                      \
        error = Say(Text::VideoLibraryLacks, {Names[library], #name});                \
        return false;                                                                 \
    }
    M13_AV_FUNCTIONS(M13_AV_FIND)
#undef M13_AV_FIND
    av = found;
    loaded = true;
    return true;
}

constexpr int IoBufferBytes = 1 << 16;
constexpr size_t PictureBytes = size_t{320} * 200 + 768;  // indices, then the DAC
constexpr AVRational Hundredths = {1, 100};

// What FFmpeg says of `code`, after whose it is (VideoEncoder, VideoMuxer).
std::string AvError(Text what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return Say(what, {text});
}

class VideoEncoder : public TimelapseEncoder {
public:
    VideoEncoder(int fd, TimelapseFormat format, int scale, bool aspect)
        : fd_(fd), format_(format), scale_(scale), aspect_(aspect) {}
    ~VideoEncoder() override {
        av.av_frame_free(&frame_);
        av.av_packet_free(&packet_);
        av.avcodec_free_context(&codec_);
        if (muxer_ != nullptr) {
            av.avformat_free_context(muxer_);
        }
        if (io_ != nullptr) {
            av.av_freep(&io_->buffer);
            av.avio_context_free(&io_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    bool Start(std::string& error) {
        av.av_log_set_level(AV_LOG_ERROR);  // the codecs' statistics are no news to a user
        const bool mp4 = format_ == TimelapseFormat::Mp4;
        const AVCodec* codec = av.avcodec_find_encoder_by_name(mp4 ? "libx264" : "libvpx-vp9");
        if (codec == nullptr) {
            codec = av.avcodec_find_encoder(mp4 ? AV_CODEC_ID_H264 : AV_CODEC_ID_VP9);
        }
        if (codec == nullptr) {
            error = Say(Text::VideoEncoderMissing, {mp4 ? "H.264" : "VP9"});
            return false;
        }
        const PictureSize size = ScaledPictureSize(scale_, aspect_);
        width_ = static_cast<int>(size.width);
        height_ = static_cast<int>(size.height);
        int status = av.avformat_alloc_output_context2(&muxer_, nullptr, mp4 ? "mp4" : "webm", nullptr);
        codec_ = av.avcodec_alloc_context3(codec);
        frame_ = av.av_frame_alloc();
        packet_ = av.av_packet_alloc();
        if (status < 0 || codec_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
            error = status < 0 ? AvError(Text::VideoMuxer, status) : Say(Text::VideoEncoderMemory);
            return false;
        }
        codec_->width = width_;
        codec_->height = height_;
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->time_base = Hundredths;
        codec_->sample_aspect_ratio = AVRational{1, 1};
        codec_->colorspace = AVCOL_SPC_SMPTE170M;
        codec_->color_primaries = AVCOL_PRI_SMPTE170M;
        codec_->color_trc = AVCOL_TRC_SMPTE170M;
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->gop_size = 250;
        // No frame comes before one shown earlier: every player then starts
        // the video at its first picture, edit lists or none.
        codec_->max_b_frames = 0;
        // A few threads: the encoder's memory grows with each, and the
        // machine runs the program too.
        codec_->thread_count = 4;
        if (mp4) {
            av.av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
            av.av_opt_set(codec_->priv_data, "tune", "animation", 0);
            av.av_opt_set(codec_->priv_data, "crf", "16", 0);
        } else {
            av.av_opt_set(codec_->priv_data, "deadline", "realtime", 0);
            av.av_opt_set(codec_->priv_data, "cpu-used", "8", 0);
            av.av_opt_set(codec_->priv_data, "crf", "20", 0);
            av.av_opt_set_int(codec_->priv_data, "row-mt", 1, 0);
            codec_->bit_rate = 0;
        }
        if ((muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if ((status = av.avcodec_open2(codec_, codec, nullptr)) < 0) {
            error = AvError(Text::VideoEncoder, status);
            return false;
        }
        stream_ = av.avformat_new_stream(muxer_, nullptr);
        if (stream_ == nullptr || av.avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) {
            error = Say(Text::VideoMuxerMemory);
            return false;
        }
        stream_->time_base = Hundredths;
        stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;
        // A FIFO or a terminal cannot be gone back over: an MP4 is then
        // written in fragments, each one whole where it stands.
        const bool seekable = lseek(fd_, 0, SEEK_CUR) >= 0;
        auto* buffer = static_cast<unsigned char*>(av.av_malloc(IoBufferBytes));
        io_ = buffer != nullptr
                  ? av.avio_alloc_context(buffer, IoBufferBytes, 1, this, nullptr, Output, seekable ? Seek : nullptr)
                  : nullptr;
        if (io_ == nullptr) {
            av.av_free(buffer);
            error = Say(Text::VideoMuxerMemory);
            return false;
        }
        io_->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
        muxer_->pb = io_;
        AVDictionary* options = nullptr;
        if (mp4) {
            if (!seekable) {
                av.av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov", 0);
            }
        }
        status = av.avformat_write_header(muxer_, &options);
        av.av_dict_free(&options);
        if (status < 0) {
            error = Failure(Text::VideoMuxer, status);
            return false;
        }
        frame_->format = codec_->pix_fmt;
        frame_->width = width_;
        frame_->height = height_;
        if (av.av_frame_get_buffer(frame_, 0) < 0) {
            error = Say(Text::VideoEncoderMemory);
            return false;
        }
        return true;
    }

    bool Add(const uint8_t* picture, uint64_t start, uint64_t, std::string& error) override {
        int status = av.av_frame_make_writable(frame_);
        if (status < 0) {
            error = AvError(Text::VideoEncoder, status);
            return false;
        }
        // The frame keeps the last picture's planes (made writable, its
        // contents stay): only the rows that changed are converted.
        TimelapseYuv420(picture, scale_, aspect_, frame_->data, frame_->linesize,
                        previous_.empty() ? nullptr : previous_.data());
        previous_.assign(picture, picture + PictureBytes);
        frame_->pts = static_cast<int64_t>(start);
        lastStart_ = start;
        return Send(frame_, error);
    }

    bool End(uint64_t end, std::string& error) override {
        // The last picture once more at the end, so that the video lasts
        // until then in every player.
        bool ok = true;
        if (end > lastStart_) {
            frame_->pts = static_cast<int64_t>(end);
            ok = Send(frame_, error);
        }
        ok = ok && Send(nullptr, error);
        int status = 0;
        if (ok && (status = av.av_write_trailer(muxer_)) < 0) {
            error = Failure(Text::VideoMuxer, status);
            ok = false;
        }
        if (ok) {
            av.avio_flush(io_);
            if (writeErrno_ != 0) {
                error = std::strerror(writeErrno_);
                ok = false;
            }
        }
        return CloseTimelapseFile(fd_, ok, error);
    }

private:
    // A frame to the encoder (null: no more), and what it gives back to the file.
    bool Send(AVFrame* frame, std::string& error) {
        int status = av.avcodec_send_frame(codec_, frame);
        if (status < 0) {
            error = AvError(Text::VideoEncoder, status);
            return false;
        }
        while ((status = av.avcodec_receive_packet(codec_, packet_)) >= 0) {
            av.av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            status = av.av_interleaved_write_frame(muxer_, packet_);
            if (status < 0) {
                error = Failure(Text::VideoMuxer, status);
                return false;
            }
        }
        if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
            error = AvError(Text::VideoEncoder, status);
            return false;
        }
        return true;
    }

    // A write that failed says why, not the muxer's word for it.
    std::string Failure(Text what, int status) const {
        return writeErrno_ != 0 ? std::strerror(writeErrno_) : AvError(what, status);
    }

    static int Output(void* opaque, uint8_t* bytes, int size) {
        auto* self = static_cast<VideoEncoder*>(opaque);
        const int failed = WriteTimelapseBytes(self->fd_, bytes, static_cast<size_t>(size));
        if (failed != 0) {
            self->writeErrno_ = failed;  // the first failure is the one to tell
            return AVERROR(failed);
        }
        return size;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<VideoEncoder*>(opaque);
        if ((whence & AVSEEK_SIZE) != 0) {
            struct stat st {};
            return fstat(self->fd_, &st) == 0 ? st.st_size : AVERROR(errno);
        }
        off_t at = lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
        return at >= 0 ? at : AVERROR(errno);
    }

    int fd_;
    TimelapseFormat format_;
    int scale_;
    bool aspect_;
    int width_ = 0, height_ = 0;
    int writeErrno_ = 0;
    uint64_t lastStart_ = 0;
    std::vector<uint8_t> previous_;  // the last picture added
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace

std::unique_ptr<TimelapseEncoder> OpenVideoEncoder(int fd, TimelapseFormat format, int scale, bool aspect,
                                                   std::string& error) {
    if (!LoadAv(error)) {
        close(fd);
        return nullptr;
    }
    auto encoder = std::make_unique<VideoEncoder>(fd, format, scale, aspect);
    if (!encoder->Start(error)) {
        return nullptr;
    }
    return encoder;
}
