// SPDX-License-Identifier: MIT
#include "timelapse_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../../platform/machine.h"
#include "../dac_color.h"
#include "../messages.h"
#include "../session/picture_session.h"

namespace {

constexpr size_t FrameBytes = size_t{320} * 200;
constexpr size_t PaletteBytes = 768;

TimelapseWriter* unfinished = nullptr;  // a list through nextOpen_

struct FormatName {
    TimelapseFormat format;
    const char* name;   // as an option and a file name's extension give it
    const char* shown;  // as a person reads it
};
constexpr FormatName FormatNames[] = {
    {TimelapseFormat::Gif, "gif", "GIF"},
    {TimelapseFormat::WebP, "webp", "WebP"},
    {TimelapseFormat::Mp4, "mp4", "MP4"},
    {TimelapseFormat::WebM, "webm", "WebM"},
};

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether a kept picture (indices, then the DAC) is this frame.
bool SamePicture(const std::vector<uint8_t>& picture, const uint8_t* frame, const uint8_t* dac) {
    return std::memcmp(picture.data() + FrameBytes, dac, PaletteBytes) == 0 &&
           std::memcmp(picture.data(), frame, FrameBytes) == 0;
}

}  // namespace

void TimelapseArgb(const uint8_t* picture, int scale, bool aspect, uint32_t* argb) {
    uint32_t colors[256];
    const uint8_t* dac = picture + FrameBytes;
    for (int i = 0; i < 256; ++i) {
        colors[i] = DacArgb(dac, i);
    }
    const PictureSize size = ScaledPictureSize(scale, aspect);
    std::vector<uint8_t> row(size.width);
    for (uint32_t y = 0; y < size.height; ++y) {
        ScaledPictureRow(picture, scale, aspect, y, row.data());
        uint32_t* out = argb + size_t{y} * size.width;
        for (uint32_t x = 0; x < size.width; ++x) {
            out[x] = colors[row[x]];
        }
    }
}

// Each colour once, then each sample from its indices, a colour sample the
// mean of its 2 x 2 pixels. Rows the enlargement repeats are copied, not
// worked out again.
void TimelapseYuv420(const uint8_t* picture, int scale, bool aspect, uint8_t* const planes[3], const int strides[3],
                     const uint8_t* before) {
    const uint8_t* dac = picture + FrameBytes;
    if (before != nullptr && std::memcmp(before + FrameBytes, dac, PaletteBytes) != 0) {
        before = nullptr;  // other colours: every row anew
    }
    uint8_t luma[256];
    float blue[256], red[256];
    for (int i = 0; i < 256; ++i) {
        const float r = DacTo8Bits(dac[3 * i]), g = DacTo8Bits(dac[3 * i + 1]), b = DacTo8Bits(dac[3 * i + 2]);
        luma[i] = static_cast<uint8_t>(16.5f + (65.481f * r + 128.553f * g + 24.966f * b) / 255);
        blue[i] = 128 + (-37.797f * r - 74.203f * g + 112.0f * b) / 255;
        red[i] = 128 + (112.0f * r - 93.786f * g - 18.214f * b) / 255;
    }
    const PictureSize size = ScaledPictureSize(scale, aspect);
    const size_t width = size.width;
    if (!aspect && scale % 2 == 0) {
        // Each picture row is `scale` rows of the planes, and each 2 x 2
        // colour sample lies within one pixel: a row is worked out once, at
        // the picture's own width, and copied down.
        uint8_t cbOf[256], crOf[256];
        for (int i = 0; i < 256; ++i) {
            cbOf[i] = static_cast<uint8_t>(0.5f + (blue[i] + blue[i] + blue[i] + blue[i]) / 4);
            crOf[i] = static_cast<uint8_t>(0.5f + (red[i] + red[i] + red[i] + red[i]) / 4);
        }
        const size_t half = size_t(scale) / 2;
        for (size_t r = 0; r < 200; ++r) {
            const uint8_t* source = picture + r * 320;
            if (before != nullptr && std::memcmp(source, before + r * 320, 320) == 0) {
                continue;  // the planes hold this row already
            }
            uint8_t* y0 = planes[0] + r * size_t(scale) * size_t(strides[0]);
            uint8_t* cb = planes[1] + r * half * size_t(strides[1]);
            uint8_t* cr = planes[2] + r * half * size_t(strides[2]);
            for (size_t x = 0; x < 320; ++x) {
                const uint8_t v = source[x];
                std::memset(y0 + x * size_t(scale), luma[v], size_t(scale));
                std::memset(cb + x * half, cbOf[v], half);
                std::memset(cr + x * half, crOf[v], half);
            }
            for (size_t k = 1; k < size_t(scale); ++k) {
                std::memcpy(y0 + k * size_t(strides[0]), y0, width);
            }
            for (size_t k = 1; k < half; ++k) {
                std::memcpy(cb + k * size_t(strides[1]), cb, width / 2);
                std::memcpy(cr + k * size_t(strides[2]), cr, width / 2);
            }
        }
        return;
    }
    std::vector<uint8_t> rows(4 * width);
    uint8_t* pair = rows.data();           // this pair of rows' indices
    uint8_t* lastPair = pair + 2 * width;  // the pair before, when it was worked out
    bool lastKnown = false;
    auto sourceRow = [&](uint32_t y) { return size_t(y) * 200 / size.height * 320; };
    for (uint32_t y = 0; y < size.height; y += 2) {
        if (before != nullptr && std::memcmp(picture + sourceRow(y), before + sourceRow(y), 320) == 0 &&
            std::memcmp(picture + sourceRow(y + 1), before + sourceRow(y + 1), 320) == 0) {
            lastKnown = false;
            continue;  // the planes hold these rows already
        }
        ScaledPictureRow(picture, scale, aspect, y, pair);
        ScaledPictureRow(picture, scale, aspect, y + 1, pair + width);
        uint8_t* y0 = planes[0] + size_t(y) * size_t(strides[0]);
        uint8_t* y1 = y0 + strides[0];
        uint8_t* cb = planes[1] + size_t(y / 2) * size_t(strides[1]);
        uint8_t* cr = planes[2] + size_t(y / 2) * size_t(strides[2]);
        if (lastKnown && std::memcmp(pair, lastPair, 2 * width) == 0) {
            std::memcpy(y0, y0 - 2 * strides[0], width);
            std::memcpy(y1, y1 - 2 * strides[0], width);
            std::memcpy(cb, cb - strides[1], width / 2);
            std::memcpy(cr, cr - strides[2], width / 2);
            continue;
        }
        lastKnown = true;
        const uint8_t* top = pair;
        const uint8_t* bottom = pair + width;
        for (size_t x = 0; x < width; x += 2) {
            const uint8_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
            y0[x] = luma[a];
            y0[x + 1] = luma[b];
            y1[x] = luma[c];
            y1[x + 1] = luma[d];
            cb[x / 2] = static_cast<uint8_t>(0.5f + (blue[a] + blue[b] + blue[c] + blue[d]) / 4);
            cr[x / 2] = static_cast<uint8_t>(0.5f + (red[a] + red[b] + red[c] + red[d]) / 4);
        }
        std::swap(pair, lastPair);
    }
}

int WriteTimelapseBytes(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

bool CloseTimelapseFile(int& fd, bool ok, std::string& error) {
    const int closing = fd;
    fd = -1;
    if (close(closing) != 0 && ok) {
        error = std::strerror(errno);
        return false;
    }
    return ok;
}

bool ParseTimelapseFormat(std::string_view name, TimelapseFormat& format) {
    for (const FormatName& f : FormatNames) {
        if (name == f.name) {
            format = f.format;
            return true;
        }
    }
    return false;
}

bool TimelapseFormatOfName(std::string_view path, TimelapseFormat& format) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
        return false;
    }
    for (const FormatName& f : FormatNames) {
        if (SameWord(path.substr(dot + 1), f.name)) {
            format = f.format;
            return true;
        }
    }
    return false;
}

const char* TimelapseExtension(TimelapseFormat format) {
    for (const FormatName& f : FormatNames) {
        if (f.format == format) {
            return f.name;
        }
    }
    return "gif";
}

const char* TimelapseFormatName(TimelapseFormat format) {
    for (const FormatName& f : FormatNames) {
        if (f.format == format) {
            return f.shown;
        }
    }
    return "GIF";
}

std::unique_ptr<TimelapseWriter> TimelapseWriter::Create(const std::string& path, const TimelapseLook& look,
                                                         std::string& error) {
    if (path.empty()) {
        error = Say(Text::NoFileName);
        return nullptr;
    }
    OutputFile out;
    if (!OpenOutputFile(path, out, error)) {
        return nullptr;
    }
    return Open(path, std::move(out), look, error);
}

std::unique_ptr<TimelapseWriter> TimelapseWriter::CreateNumbered(const std::string& folder,
                                                                 const TimelapseWriter* avoid,
                                                                 const TimelapseLook& look, std::string& error) {
    OutputFile out;
    std::string name;
    if (!OpenNumberedOutputFile(folder, TimelapseExtension(look.format), avoid != nullptr ? &avoid->out_ : nullptr, out,
                                name, error)) {
        return nullptr;
    }
    return Open(name, std::move(out), look, error);
}

std::unique_ptr<TimelapseWriter> TimelapseWriter::Open(std::string path, OutputFile out, const TimelapseLook& look,
                                                       std::string& error) {
    const bool video = look.format == TimelapseFormat::Mp4 || look.format == TimelapseFormat::WebM;
    const int scale = std::clamp(look.scale != 0 ? look.scale : video ? 4 : 1, 1, 8);
    std::unique_ptr<TimelapseEncoder> encoder;
    switch (look.format) {
        case TimelapseFormat::Gif: encoder = OpenGifEncoder(out.fd, scale, error); break;
        case TimelapseFormat::WebP: encoder = OpenWebPEncoder(out.fd, scale, look.aspect, error); break;
        case TimelapseFormat::Mp4:
        case TimelapseFormat::WebM: encoder = OpenVideoEncoder(out.fd, look.format, scale, look.aspect, error); break;
    }
    if (!encoder) {
        AbandonOutputFile(out);  // its descriptor closed by the encoder's opening
        return nullptr;
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveUnfinished);
    }
    const uint64_t speed = static_cast<uint64_t>(std::max(look.speed, 1));
    return std::unique_ptr<TimelapseWriter>(
        new TimelapseWriter(std::move(path), std::move(out), std::move(encoder), speed));
}

TimelapseWriter::TimelapseWriter(std::string path, OutputFile out, std::unique_ptr<TimelapseEncoder> encoder,
                                 uint64_t speed)
    : path_(std::move(path)),
      out_(std::move(out)),
      encoder_(std::move(encoder)),
      speed_(speed),
      current_(FrameBytes + PaletteBytes),
      gathered_(FrameBytes + PaletteBytes) {
    nextOpen_ = unfinished;
    unfinished = this;
}

TimelapseWriter::~TimelapseWriter() { Abandon(); }

void TimelapseWriter::RemoveUnfinished() {
    while (unfinished != nullptr) {
        unfinished->Abandon();  // which takes it off the list
    }
}

void TimelapseWriter::Unlist() {
    for (TimelapseWriter** link = &unfinished; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == this) {
            *link = nextOpen_;
            return;
        }
    }
}

void TimelapseWriter::Abandon() {
    if (encoder_) {
        encoder_.reset();  // which closes the descriptor
        AbandonOutputFile(out_);
    }
    Unlist();
}

bool TimelapseWriter::Fail(const std::string& why) {
    error_ = why;
    Abandon();
    return false;
}

// The animation's own time at machine time `ticks`, in 1/100 s, to the
// nearest (halves up). Each delay is the difference of two of these, so the
// rounding never adds up: the delays so far always sum to the machine time
// so far, divided by the speed, within half a hundredth.
uint64_t TimelapseWriter::Centis(uint64_t ticks) {
    // Machine time counts as it moves forward only: a host that puts the
    // machine back to an earlier moment (an undo) shows that picture next,
    // it does not rewind the animation.
    elapsed_ += ticks > lastTicks_ ? ticks - lastTicks_ : 0;
    lastTicks_ = ticks;
    return CentisOf(elapsed_);
}

uint64_t TimelapseWriter::CentisOf(uint64_t elapsed) const {
    uint64_t perSecond = TicksPerSecond * speed_;  // machine ticks in one second of the animation
    return (elapsed * 200 + perSecond) / (2 * perSecond);
}

bool TimelapseWriter::Frame(uint64_t ticks, const uint8_t* frame, const uint8_t* dac) {
    if (!encoder_) {
        return true;  // failed or finished: nothing more goes in
    }
    lastFrame_ = frame;
    lastDac_ = dac;
    if (!started_) {
        // The first picture is gathered as any other: one that replaces it
        // within MinDelay is the GIF's first frame.
        started_ = true;
        lastTicks_ = ticks;
        gathering_ = true;
        gatherStart_ = 0;
        Keep(frame, dac);
        return true;
    }
    const uint64_t before = elapsed_;
    const uint64_t now = Centis(ticks);
    if (elapsed_ > before) {
        step_ = elapsed_ - before;
    }
    lastCentis_ = now;
    if (gathering_ && now >= gatherStart_ + TimelapseMinDelay &&
        !Settle(gathered_.data(), gathered_.data() + FrameBytes)) {
        // This frame came later than the step foretold: the picture last
        // kept is the one that lasted.
        return false;
    }
    // Hosts show a frame at every retrace start they present, at a steady
    // step: where the next one falls within this hundredth, it is the one
    // that counts.
    const uint64_t next = CentisOf(elapsed_ + step_);
    if (next == now) {
        return true;
    }
    if (!gathering_) {
        if (SamePicture(current_, frame, dac)) {
            return true;
        }
        gathering_ = true;
        // Within MinDelay of the shown picture's start (time put back), the
        // new one takes its place.
        gatherStart_ = now < currentStart_ + TimelapseMinDelay ? currentStart_ : now;
    }
    if (next < gatherStart_ + TimelapseMinDelay) {
        Keep(frame, dac);
        return true;
    }
    return Settle(frame, dac);
}

bool TimelapseWriter::Looks(uint64_t ticks) const {
    if (!encoder_) {
        return false;
    }
    if (!started_) {
        return true;
    }
    // Frame's own sums, done aside.
    const uint64_t elapsed = elapsed_ + (ticks > lastTicks_ ? ticks - lastTicks_ : 0);
    const uint64_t step = elapsed > elapsed_ ? elapsed - elapsed_ : step_;
    return CentisOf(elapsed + step) != CentisOf(elapsed);
}

void TimelapseWriter::Keep(const uint8_t* frame, const uint8_t* dac) {
    std::memcpy(gathered_.data(), frame, FrameBytes);
    std::memcpy(gathered_.data() + FrameBytes, dac, PaletteBytes);
}

// MinDelay has passed since gatherStart_: `frame` is shown from then on.
bool TimelapseWriter::Settle(const uint8_t* frame, const uint8_t* dac) {
    gathering_ = false;
    if (hasCurrent_ && gatherStart_ > currentStart_) {
        if (SamePicture(current_, frame, dac)) {
            return true;  // changed and changed back
        }
        if (!Commit(gatherStart_)) {
            return false;
        }
    }
    std::memcpy(current_.data(), frame, FrameBytes);
    std::memcpy(current_.data() + FrameBytes, dac, PaletteBytes);
    hasCurrent_ = true;
    currentStart_ = gatherStart_;
    return true;
}

// The shown picture ends at `end`: it goes out.
bool TimelapseWriter::Commit(uint64_t end) { return Write(current_, end - currentStart_); }

bool TimelapseWriter::Finish(uint64_t ticks, std::string& error) {
    if (!encoder_) {
        error = error_.empty() ? Say(Text::AlreadyFinished) : error_;
        return false;
    }
    if (!started_) {
        Abandon();
        error = Say(Text::NothingShown);
        return false;
    }
    const uint64_t end = std::max(Centis(ticks), lastCentis_);
    // The last frame given is the last picture, looked at or not.
    if (!gathering_ && !SamePicture(current_, lastFrame_, lastDac_)) {
        gathering_ = true;
        gatherStart_ = lastCentis_ < currentStart_ + TimelapseMinDelay ? currentStart_ : lastCentis_;
    }
    if (gathering_ && !Settle(lastFrame_, lastDac_)) {
        error = error_;
        return false;
    }
    // The last picture is shown from its moment for MinDelay at least: one
    // that came later than that before the end makes the animation end
    // that much after the session, rather than show early or push out the
    // one before.
    const uint64_t last = std::max(std::max(end, currentStart_) - currentStart_, TimelapseMinDelay);
    if (!Write(current_, last)) {
        error = error_;
        return false;
    }
    const uint64_t total = written_;
    std::unique_ptr<TimelapseEncoder> encoder = std::move(encoder_);
    std::string why;
    bool ok = encoder->End(total, why);
    encoder.reset();
    std::string name;
    if (ok && !CommitOutputFile(out_, name, why)) {
        ok = false;
    }
    if (ok && name != out_.base) {
        // A numbered name taken meanwhile: the next free one, in the same folder.
        path_ = path_.substr(0, path_.size() - out_.base.size()) + name;
    } else if (!ok) {
        AbandonOutputFile(out_);
        error_ = why;
        error = error_;
    }
    Unlist();
    return ok;
}

// One picture for `delay` hundredths: a still longer than MaxDelay goes on
// in more frames of the same picture.
bool TimelapseWriter::Write(const Picture& picture, uint64_t delay) {
    while (delay > 0) {
        uint64_t part = delay;
        if (part > TimelapseMaxDelay) {
            part = delay - TimelapseMaxDelay >= TimelapseMinDelay ? TimelapseMaxDelay : delay - TimelapseMinDelay;
        }
        std::string why;
        if (!encoder_->Add(picture.data(), written_, part, why)) {
            return Fail(why);
        }
        written_ += part;
        delay -= part;
    }
    return true;
}
