// SPDX-License-Identifier: MIT
// A timelapse of the frames a host shows at retrace starts, timed by
// machine time: an animated GIF, a lossless animated WebP, or an MP4 (H.264)
// or WebM (VP9) video, each enlarged by whole pixels. One timing rule for
// every format, here; each format's encoder only turns pictures and their
// delays into bytes. Written by the keeper's rules (keeper.h): a new name or
// a regular file through a temporary beside it renamed at the end, so that
// a run that fails or stops early never leaves part of a file under the
// name; a FIFO, a device or a link written into, never replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../keeper.h"

enum class TimelapseFormat { Gif, WebP, Mp4, WebM };

// The format a file name ends in (.gif, .webp, .mp4 or .webm, any case);
// false for any other name.
bool TimelapseFormatOfName(std::string_view path, TimelapseFormat& format);
// The format named gif, webp, mp4 or webm; false for any other word.
bool ParseTimelapseFormat(std::string_view name, TimelapseFormat& format);
const char* TimelapseExtension(TimelapseFormat format);   // "gif", ...
const char* TimelapseFormatName(TimelapseFormat format);  // "GIF", "WebP", ...

struct TimelapseLook {
    TimelapseFormat format = TimelapseFormat::Gif;
    // Screen pixels per frame pixel across and down, 1 to 8; 0 for the
    // format's own: 1, and 4 for a video, which players blur when small.
    int scale = 0;
    int speed = 1;        // machine time played 1 to 64 times as fast
    bool aspect = false;  // a WebP or a video 4:3, its rows 1.2 times taller
};

// Every delay is in 1/100 s. Viewers show a GIF delay of 0 or 1 as 10, so no
// frame is given less than MinDelay: frames closer together than that are
// merged, the later one shown. A GIF's delay is 16 bits: longer stills are
// split, in every format alike.
constexpr uint64_t TimelapseMinDelay = 2;
constexpr uint64_t TimelapseMaxDelay = 65535;

// A format's bytes, written to the descriptor it is opened on, which it
// closes at End or when destroyed.
class TimelapseEncoder {
public:
    virtual ~TimelapseEncoder() = default;
    // One picture, 64,000 indices then the DAC's 768 six-bit components,
    // shown from `start` for `delay` (MinDelay to MaxDelay).
    virtual bool Add(const uint8_t* picture, uint64_t start, uint64_t delay, std::string& error) = 0;
    // The file completed, the last picture added lasting until `end`, and
    // its descriptor closed. False with the reason when anything failed.
    virtual bool End(uint64_t end, std::string& error) = 0;
};

// A picture (indices then the DAC) as 0xAARRGGBB pixels, opaque, `scale`
// times as large and 4:3 with `aspect` (ScaledPictureSize), in the DAC's
// colours as the window shows them.
void TimelapseArgb(const uint8_t* picture, int scale, bool aspect, uint32_t* argb);
// The same in a video's 4:2:0 planes (Y, Cb, Cr, each row `strides` bytes
// after the one before), BT.601 at video levels; its size is even. Given
// the picture the planes hold already (`before`, in the same DAC), only
// the rows that changed are worked out again.
void TimelapseYuv420(const uint8_t* picture, int scale, bool aspect, uint8_t* const planes[3], const int strides[3],
                     const uint8_t* before = nullptr);

// For the encoders: all of `bytes` written to `fd`, 0 or the errno of the
// write that failed; and `fd` closed (set to -1) at the end of a file
// written `ok`, false with the reason when that failed or the close did.
int WriteTimelapseBytes(int fd, const uint8_t* bytes, size_t size);
bool CloseTimelapseFile(int& fd, bool ok, std::string& error);

// Each format's encoder, which owns `fd` from here on; null with a message
// when it cannot start (and `fd` closed).
std::unique_ptr<TimelapseEncoder> OpenGifEncoder(int fd, int scale, std::string& error);
std::unique_ptr<TimelapseEncoder> OpenWebPEncoder(int fd, int scale, bool aspect, std::string& error);
std::unique_ptr<TimelapseEncoder> OpenVideoEncoder(int fd, TimelapseFormat format, int scale, bool aspect,
                                                   std::string& error);

class TimelapseWriter {
public:
    // A timelapse to be written at `path` as `look` says. Null, with a
    // message in `error`, when `path` cannot be written.
    static std::unique_ptr<TimelapseWriter> Create(const std::string& path, const TimelapseLook& look,
                                                   std::string& error);
    // The same under the first free name m13paint-NNN.EXT in `folder`
    // (made when missing), reserved at once (keeper.h), never the one
    // `avoid` will take.
    static std::unique_ptr<TimelapseWriter> CreateNumbered(const std::string& folder, const TimelapseWriter* avoid,
                                                           const TimelapseLook& look, std::string& error);
    ~TimelapseWriter();  // an unfinished timelapse leaves nothing behind
    TimelapseWriter(const TimelapseWriter&) = delete;
    TimelapseWriter& operator=(const TimelapseWriter&) = delete;

    // The picture shown from machine time `ticks` on (a retrace start; time
    // that went back, as after an undo, counts as none): 320 x 200 palette
    // indices and the DAC's 768 six-bit components. The first call starts
    // the animation's clock. Pictures that follow each other within MinDelay
    // are merged, the later one shown from the first one's moment, so that
    // no frame shows a picture later than the screen did (to the hundredth);
    // only the last retrace of each hundredth can matter, so only that one
    // is looked at. The caller leaves the last frame given where it is, as
    // it is, until Finish, which looks at it. False when writing has just
    // failed: Error() says why, the temporary file is gone and every later
    // call does nothing.
    bool Frame(uint64_t ticks, const uint8_t* frame, const uint8_t* dac);
    // Whether Frame at machine time `ticks` would look at its picture: a
    // caller may give a stale one where not, so long as the last one given
    // before Finish is true.
    bool Looks(uint64_t ticks) const;
    // The last picture lasts until `ticks` (MinDelay at least, the whole
    // then a little longer than the session); the file is completed and takes
    // its name (Path(): a numbered one whose place another file took
    // meanwhile takes the next free number). False with a message when
    // writing fails or nothing was shown.
    bool Finish(uint64_t ticks, std::string& error);

    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    TimelapseWriter(std::string path, OutputFile out, std::unique_ptr<TimelapseEncoder> encoder, uint64_t speed);
    static std::unique_ptr<TimelapseWriter> Open(std::string path, OutputFile out, const TimelapseLook& look,
                                                 std::string& error);

    using Picture = std::vector<uint8_t>;  // 64,000 indices then 768 DAC bytes

    uint64_t Centis(uint64_t ticks);
    uint64_t CentisOf(uint64_t elapsed) const;
    void Keep(const uint8_t* frame, const uint8_t* dac);
    bool Settle(const uint8_t* frame, const uint8_t* dac);
    bool Commit(uint64_t end);
    bool Write(const Picture& picture, uint64_t delay);
    bool Fail(const std::string& why);
    void Abandon();

    std::string path_;
    OutputFile out_;
    std::unique_ptr<TimelapseEncoder> encoder_;  // null once failed or finished
    uint64_t speed_ = 1;
    std::string error_;

    bool started_ = false;
    uint64_t lastTicks_ = 0;  // the machine time last given
    uint64_t elapsed_ = 0;    // machine time since the first frame, forward only
    uint64_t step_ = 0;       // the time between the last two frames that moved it
    uint64_t lastCentis_ = 0;
    uint64_t written_ = 0;                // the time the pictures given to the encoder last
    const uint8_t* lastFrame_ = nullptr;  // the caller's, as last given
    const uint8_t* lastDac_ = nullptr;
    // The picture shown from currentStart_, its end not yet known.
    Picture current_;
    bool hasCurrent_ = false;
    uint64_t currentStart_ = 0;
    // Another picture came at gatherStart_: the one on screen when MinDelay
    // has passed since then is shown from gatherStart_ on. The latest one
    // looked at meanwhile is kept.
    bool gathering_ = false;
    uint64_t gatherStart_ = 0;
    Picture gathered_;

    // Every unfinished timelapse, so that its temporary file goes with the
    // process however it exits.
    static void RemoveUnfinished();
    void Unlist();
    TimelapseWriter* nextOpen_ = nullptr;
};
