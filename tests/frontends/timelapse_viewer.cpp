// SPDX-License-Identifier: MIT
#include "timelapse_viewer.h"

#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

// Decodes an animated WebP or a video file into frames of packed 8-bit RGB with delays in
// hundredths of a second, and scores how close two pictures are. Both readers fill a ViewedGif and
// set its ok flag as their last step, so an early return leaves a message in error, possibly
// beside frames already decoded. WebP delays come from the times at which frames end, video delays
// from the times at which they start plus the file's duration. Psnr works on the same byte layout
// the readers produce.
ViewedGif ViewWebP(const std::string& path) {
    ViewedGif viewed;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder reads from this memory without copying it, so bytes has to outlive decoder;
    // declaring it earlier ensures that.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        viewed.error = "not an animated WebP";
        return viewed;
    }
    viewed.version = "WebP";
    viewed.width = static_cast<int>(info.canvas_width);
    viewed.height = static_cast<int>(info.canvas_height);
    viewed.loops = info.loop_count != 1;  // 0 plays for ever
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;  // when the frame ends, in ms
        // The decoder hands back the whole composed canvas in a buffer it owns and reuses on the
        // next call, so the pixels have to be copied out.
        if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp)) {
            viewed.error = "frame " + std::to_string(viewed.frames.size()) + " does not decode";
            return viewed;
        }
        ViewedFrame frame;
        const size_t pixels = size_t(viewed.width) * size_t(viewed.height);
        frame.picture.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            // The picture keeps three bytes per pixel, so alpha would be lost; a single pixel that
            // is not fully opaque rejects the file.
            if (rgba[4 * i + 3] != 255) {
                viewed.error = "frame " + std::to_string(viewed.frames.size()) + " is not opaque";
                return viewed;
            }
            std::copy(rgba + 4 * i, rgba + 4 * i + 3, &frame.picture[3 * i]);
        }
        // Only whole hundredths pass, which keeps the division below exact: end times of 100 and
        // 250 ms give delays of 10 and 15, while 105 ms is refused.
        if ((timestamp - before) % 10 != 0) {
            viewed.error = "a frame's time is not in hundredths";
            return viewed;
        }
        frame.delay = (timestamp - before) / 10;
        before = timestamp;
        frame.width = viewed.width;
        frame.height = viewed.height;
        viewed.frames.push_back(std::move(frame));
    }
    viewed.ok = true;
    return viewed;
}

ViewedGif ViewVideo(const std::string& path) {
    ViewedGif viewed;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
        viewed.error = "not a video";
        avformat_close_input(&format);
        return viewed;
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    // With no video stream or no decoder context is null, and the short circuit keeps a negative
    // index from reaching streams.
    if (context == nullptr || avcodec_parameters_to_context(context, format->streams[index]->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        viewed.error = "no decoder for its video";
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return viewed;
    }
    const AVStream* stream = format->streams[index];
    viewed.version = codec->name;
    viewed.width = context->width;
    viewed.height = context->height;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<int64_t> centis;
    // Drains each picture the decoder has ready, storing its pixels and its start time together so
    // that centis and viewed.frames stay in step.
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            // Source and target sizes match, so this only converts the pixel format; the context
            // is reused until a frame's size or format changes.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_RGB24,
                                          SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            ViewedFrame out;
            out.width = frame->width;
            out.height = frame->height;
            out.picture.resize(size_t(frame->width) * size_t(frame->height) * 3);
            uint8_t* planes[1] = {out.picture.data()};
            const int strides[1] = {3 * frame->width};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            centis.push_back(av_rescale_q(frame->best_effort_timestamp, stream->time_base, AVRational{1, 100}));
            viewed.frames.push_back(std::move(out));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            take();
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that input has ended, so the second take() collects the
    // frames it was still holding back.
    avcodec_send_packet(context, nullptr);
    take();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    // The file's duration is where it ends; a frame that starts there only
    // marks it (a player shows none at the end, or that one no time).
    const int64_t end = format->duration != AV_NOPTS_VALUE ? av_rescale(format->duration, 100, AV_TIME_BASE) : 0;
    // This also frees the streams, so the duration and each frame's time base have to be read
    // before it.
    avformat_close_input(&format);
    // A lone frame is kept even if it starts at the end. With starts 0, 50, 100 and an end of 100,
    // the third frame goes and the other two last 50 each.
    if (centis.size() > 1 && centis.back() >= end) {
        centis.pop_back();
        viewed.frames.pop_back();
    }
    // The end closes the list, giving one more time than there are frames, so centis[k + 1] exists
    // for the last frame too.
    centis.push_back(end);
    for (size_t k = 0; k < viewed.frames.size(); ++k) {
        viewed.frames[k].delay = static_cast<int>(centis[k + 1] - centis[k]);
    }
    if (!centis.empty() && centis[0] != 0) {
        viewed.error = "the first frame starts at " + std::to_string(centis[0]) + "/100 s";
        return viewed;
    }
    viewed.ok = !viewed.frames.empty();
    if (!viewed.ok) {
        viewed.error = "no frame";
    }
    return viewed;
}

double Psnr(const Rgb& actual, const Rgb& expected) {
    // Pictures that can't be compared score 0, the same as a difference of 255 in every byte.
    if (actual.size() != expected.size() || actual.empty()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const double d = double(actual[i]) - double(expected[i]);
        sum += d * d;
    }
    // Identical pictures would divide by zero below, so they get a fixed high score instead.
    if (sum == 0) {
        return 999;
    }
    // This is the peak squared over the mean squared error, in decibels: if every byte is off by
    // 1, the score is about 48.13.
    return 10 * std::log10(255.0 * 255.0 * double(actual.size()) / sum);
}
