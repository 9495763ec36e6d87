// SPDX-License-Identifier: MIT
// An animated GIF of the frames a host shows at retrace starts: each frame
// in its own exact 256 colours, enlarged by whole pixels, timed by machine
// time. Written by the keeper's rules (keeper.h): a new name or a regular
// file through a temporary beside it renamed at the end, so that a run that
// fails or stops early never leaves part of a GIF under the name; a FIFO, a
// device or a link written into, never replaced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../keeper.h"

struct GifFileType;

// GIF delays are in 1/100 s. Viewers show a delay of 0 or 1 as 10, so no
// frame is given less than MinDelay: frames closer together than that are
// merged, the later one shown.
constexpr uint64_t GifMinDelay = 2;
constexpr uint64_t GifMaxDelay = 65535;  // a delay is 16 bits; longer stills are split

class GifWriter {
public:
    // A GIF to be written at `path`, `scale` (1 to 8) screen pixels per
    // frame pixel across and down, playing machine time `speed` times as
    // fast. Null, with a message in `error`, when `path` cannot be written.
    static std::unique_ptr<GifWriter> Create(const std::string& path, int scale, int speed, std::string& error);
    // The same under the first free name m13paint-NNN.gif in the current
    // folder, reserved at once (keeper.h), never the one `avoid` will take.
    static std::unique_ptr<GifWriter> CreateNumbered(const GifWriter* avoid, int scale, int speed, std::string& error);
    ~GifWriter();  // an unfinished GIF leaves nothing behind
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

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
    // The last picture lasts until `ticks`; the GIF is completed and takes
    // its name (Path(): a numbered one whose place another file took
    // meanwhile takes the next free number). False with a message when
    // writing fails or nothing was shown.
    bool Finish(uint64_t ticks, std::string& error);

    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    GifWriter(std::string path, OutputFile out, FILE* file, int scale, int speed);
    static std::unique_ptr<GifWriter> Open(std::string path, OutputFile out, int scale, int speed, std::string& error);

    using Picture = std::vector<uint8_t>;  // 64,000 indices then 768 DAC bytes

    uint64_t Centis(uint64_t ticks);
    uint64_t CentisOf(uint64_t elapsed) const;
    void Keep(const uint8_t* frame, const uint8_t* dac);
    bool Settle(const uint8_t* frame, const uint8_t* dac);
    bool Commit(uint64_t end);
    bool Write(const Picture& picture, uint64_t delay);
    bool WriteImage(const Picture& picture, uint64_t delay);
    bool Fail(const std::string& why);
    void Abandon();
    static int Output(GifFileType* gif, const uint8_t* bytes, int count);

    std::string path_;
    OutputFile out_;
    FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int scale_ = 1;
    uint64_t speed_ = 1;
    int writeErrno_ = 0;  // what the last failed write said
    std::string error_;

    bool started_ = false;
    uint64_t lastTicks_ = 0;  // the machine time last given
    uint64_t elapsed_ = 0;    // machine time since the first frame, forward only
    uint64_t step_ = 0;       // the time between the last two frames that moved it
    uint64_t lastCentis_ = 0;
    const uint8_t* lastFrame_ = nullptr;  // the caller's, as last given
    const uint8_t* lastDac_ = nullptr;
    // The picture the GIF shows from currentStart_ (in 1/100 s of the GIF),
    // its end not yet known.
    Picture current_;
    bool hasCurrent_ = false;
    uint64_t currentStart_ = 0;
    // Another picture came at gatherStart_: the one on screen when MinDelay
    // has passed since then is shown from gatherStart_ on. The latest one
    // looked at meanwhile is kept.
    bool gathering_ = false;
    uint64_t gatherStart_ = 0;
    Picture gathered_;
    // The one before it, its delay known: written only once the next one is
    // sure to last MinDelay, so that a short last frame can borrow from it.
    Picture held_;
    uint64_t heldDelay_ = 0;
    bool hasHeld_ = false;
    // What a viewer shows after the frames written so far, and the first
    // frame's palette (the GIF's global colour table).
    Picture canvas_;
    std::vector<uint8_t> global_;
    bool anyWritten_ = false;
    std::vector<uint8_t> row_;

    // Every unfinished GIF, so that its temporary file goes with the
    // process however it exits.
    static void RemoveUnfinished();
    void Unlist();
    GifWriter* nextOpen_ = nullptr;
};
