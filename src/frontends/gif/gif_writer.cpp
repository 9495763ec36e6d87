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

GifWriter* unfinished = nullptr;  // a list through nextOpen_

bool SamePalette(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, PaletteBytes) == 0; }

// Whether a kept picture (indices, then the DAC) is this frame.
bool SamePicture(const std::vector<uint8_t>& picture, const uint8_t* frame, const uint8_t* dac) {
    return SamePalette(picture.data() + FrameBytes, dac) && std::memcmp(picture.data(), frame, FrameBytes) == 0;
}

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

std::unique_ptr<GifWriter> GifWriter::Create(const std::string& path, int scale, int speed, std::string& error) {
    if (path.empty()) {
        error = "no file name";
        return nullptr;
    }
    OutputFile out;
    if (!OpenOutputFile(path, out, error)) {
        return nullptr;
    }
    return Open(path, std::move(out), scale, speed, error);
}

std::unique_ptr<GifWriter> GifWriter::CreateNumbered(const GifWriter* avoid, int scale, int speed, std::string& error) {
    OutputFile out;
    std::string name;
    if (!OpenNumberedOutputFile("gif", avoid != nullptr ? &avoid->out_ : nullptr, out, name, error)) {
        return nullptr;
    }
    return Open(name, std::move(out), scale, speed, error);
}

std::unique_ptr<GifWriter> GifWriter::Open(std::string path, OutputFile out, int scale, int speed, std::string& error) {
    FILE* file = fdopen(out.fd, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(out.fd);
        AbandonOutputFile(out);
        return nullptr;
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RemoveUnfinished);
    }
    return std::unique_ptr<GifWriter>(new GifWriter(std::move(path), std::move(out), file, scale, speed));
}

GifWriter::GifWriter(std::string path, OutputFile out, FILE* file, int scale, int speed)
    : path_(std::move(path)),
      out_(std::move(out)),
      file_(file),
      scale_(std::clamp(scale, 1, 8)),
      speed_(static_cast<uint64_t>(std::max(speed, 1))),
      current_(FrameBytes + PaletteBytes),
      gathered_(FrameBytes + PaletteBytes),
      held_(FrameBytes + PaletteBytes),
      canvas_(FrameBytes + PaletteBytes),
      global_(PaletteBytes),
      row_(static_cast<size_t>(Width * scale_)) {
    nextOpen_ = unfinished;
    unfinished = this;
}

GifWriter::~GifWriter() { Abandon(); }

void GifWriter::RemoveUnfinished() {
    while (unfinished != nullptr) {
        unfinished->Abandon();  // which takes it off the list
    }
}

void GifWriter::Unlist() {
    for (GifWriter** link = &unfinished; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == this) {
            *link = nextOpen_;
            return;
        }
    }
}

void GifWriter::Abandon() {
    if (gif_ != nullptr) {
        EGifCloseFile(gif_, nullptr);  // its trailer lands in a file about to go
        gif_ = nullptr;
    }
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        AbandonOutputFile(out_);
    }
    Unlist();
}

bool GifWriter::Fail(const std::string& why) {
    error_ = why;
    Abandon();
    return false;
}

int GifWriter::Output(GifFileType* gif, const uint8_t* bytes, int count) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    size_t written = std::fwrite(bytes, 1, static_cast<size_t>(count), self->file_);
    if (written != static_cast<size_t>(count) && self->writeErrno_ == 0) {
        self->writeErrno_ = errno != 0 ? errno : EIO;
    }
    return static_cast<int>(written);
}

// The GIF's own time at machine time `ticks`, in 1/100 s, to the nearest
// (halves up). Each delay is the difference of two of these, so the
// rounding never adds up: the delays so far always sum to the machine time
// so far, divided by the speed, within half a hundredth.
uint64_t GifWriter::Centis(uint64_t ticks) {
    // Machine time counts as it moves forward only: a host that puts the
    // machine back to an earlier moment (an undo) shows that picture next,
    // it does not rewind the animation.
    elapsed_ += ticks > lastTicks_ ? ticks - lastTicks_ : 0;
    lastTicks_ = ticks;
    return CentisOf(elapsed_);
}

uint64_t GifWriter::CentisOf(uint64_t elapsed) const {
    uint64_t perSecond = TicksPerSecond * speed_;  // machine ticks in one second of the GIF
    return (elapsed * 200 + perSecond) / (2 * perSecond);
}

bool GifWriter::Frame(uint64_t ticks, const uint8_t* frame, const uint8_t* dac) {
    if (file_ == nullptr) {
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
    if (gathering_ && now >= gatherStart_ + GifMinDelay && !Settle(gathered_.data(), gathered_.data() + FrameBytes)) {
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
        gatherStart_ = now < currentStart_ + GifMinDelay ? currentStart_ : now;
    }
    if (next < gatherStart_ + GifMinDelay) {
        Keep(frame, dac);
        return true;
    }
    return Settle(frame, dac);
}

bool GifWriter::Looks(uint64_t ticks) const {
    if (file_ == nullptr) {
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

void GifWriter::Keep(const uint8_t* frame, const uint8_t* dac) {
    std::memcpy(gathered_.data(), frame, FrameBytes);
    std::memcpy(gathered_.data() + FrameBytes, dac, PaletteBytes);
}

// MinDelay has passed since gatherStart_: `frame` is shown from then on.
bool GifWriter::Settle(const uint8_t* frame, const uint8_t* dac) {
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

// The shown picture ends at `end`: the one held before it goes out, and it
// becomes the held one.
bool GifWriter::Commit(uint64_t end) {
    if (hasHeld_ && !Write(held_, heldDelay_)) {
        return false;
    }
    std::swap(held_, current_);
    heldDelay_ = end - currentStart_;
    hasHeld_ = true;
    return true;
}

bool GifWriter::Finish(uint64_t ticks, std::string& error) {
    if (file_ == nullptr) {
        error = error_.empty() ? "already finished" : error_;
        return false;
    }
    if (!started_) {
        Abandon();
        error = "nothing was shown";
        return false;
    }
    const uint64_t end = std::max(Centis(ticks), lastCentis_);
    // The last frame given is the GIF's last picture, looked at or not.
    if (!gathering_ && !SamePicture(current_, lastFrame_, lastDac_)) {
        gathering_ = true;
        gatherStart_ = lastCentis_ < currentStart_ + GifMinDelay ? currentStart_ : lastCentis_;
    }
    if (gathering_ && !Settle(lastFrame_, lastDac_)) {
        error = error_;
        return false;
    }
    uint64_t last = std::max(end, currentStart_) - currentStart_;
    if (last < GifMinDelay && hasHeld_) {
        // The last picture came less than MinDelay before the end: it takes
        // what it lacks from the one before, or that one's whole time when
        // the two together are too short for two frames.
        uint64_t lacking = GifMinDelay - last;
        if (heldDelay_ >= GifMinDelay + lacking) {
            heldDelay_ -= lacking;
            last = GifMinDelay;
        } else {
            last += heldDelay_;
            hasHeld_ = false;
        }
    }
    // Only an animation shorter than MinDelay in all is lengthened.
    last = std::max(last, GifMinDelay);
    if ((hasHeld_ && !Write(held_, heldDelay_)) || !Write(current_, last)) {
        error = error_;
        return false;
    }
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
    std::string name, why;
    if (ok && !CommitOutputFile(out_, name, why)) {
        ok = false;
    }
    if (ok && name != out_.base) {
        path_ = name;  // a numbered name taken meanwhile: the next free one
    } else if (!ok) {
        AbandonOutputFile(out_);
        error_ = !why.empty() ? why : writeErrno_ != 0 ? std::strerror(writeErrno_) : GifErrorString(gifError);
        error = error_;
    }
    Unlist();
    return ok;
}

// One picture for `delay` hundredths: a still longer than a GIF delay
// holds goes on in frames that change nothing.
bool GifWriter::Write(const Picture& picture, uint64_t delay) {
    bool first = true;
    while (delay > 0) {
        uint64_t part = delay;
        if (part > GifMaxDelay) {
            part = delay - GifMaxDelay >= GifMinDelay ? GifMaxDelay : delay - GifMinDelay;
        }
        if (!WriteImage(first ? picture : canvas_, part)) {
            return false;
        }
        first = false;
        delay -= part;
    }
    return true;
}

// One frame: the part of the picture that differs from what a viewer shows
// now (all of it when the palette changed, for the colours outside the
// part would change too), in the global colours or its own.
bool GifWriter::WriteImage(const Picture& picture, uint64_t delay) {
    if (file_ == nullptr) {
        return false;
    }
    const uint8_t* pixels = picture.data();
    const uint8_t* dac = picture.data() + FrameBytes;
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
