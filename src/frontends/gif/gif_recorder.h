// SPDX-License-Identifier: MIT
// The GIFs of what one host shows: the run's own (--gif FILE), and in the
// window the clips that a key starts and stops. Hosts call Shown at every
// retrace start with the frame they show from then on; machine time, read
// here, times the frames. A GIF that cannot be written says so once and
// stops; the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gif_writer.h"

class GifRecorder {
public:
    // Every GIF `scale` (1 to 8) pixels per frame pixel, playing machine
    // time `speed` (1 to 64) times as fast.
    GifRecorder(int scale, int speed) : scale_(scale), speed_(speed) {}

    // The run's GIF, to be written at `path` from the first frame shown;
    // false with a message when the file cannot be created there.
    bool Start(const std::string& path, std::string& error);
    // The frame shown from this retrace start on: 320 x 200 indices and the
    // DAC. Only the mode-13h picture is taken; in text mode (before the
    // program has set its mode, and after it has left it) the last one lasts.
    void Shown(const uint8_t* frame, const uint8_t* dac);
    // Whether Shown at this retrace start looks at the frame it is given;
    // where not, a host may give the last one it took (the frame given last
    // before Finish must be the one shown then).
    bool Wants() const;
    // Starts a clip of what is shown from now on, `frame` first, as
    // m13paint-NNN.gif (the first number free in the current folder,
    // reserved at once, never the run's own GIF), or ends the clip being
    // made. Both say so on standard error.
    void ToggleClip(const uint8_t* frame, const uint8_t* dac);
    bool Clipping() const { return clip_ != nullptr; }
    // Whether a GIF is being made (the run's or a clip), the name the last
    // clip was saved under, and whether any GIF of the run failed so far.
    bool Recording() const { return run_ != nullptr || clip_ != nullptr; }
    const std::string& LastClip() const { return lastClip_; }
    bool Failed() const { return failed_; }
    // Completes every GIF being made at machine time now. False when any GIF
    // of the run could not be written, now or earlier.
    bool Finish();

private:
    void Feed(std::unique_ptr<GifWriter>& gif, const uint8_t* frame, const uint8_t* dac);
    void Complete(std::unique_ptr<GifWriter>& gif, bool announce);

    int scale_, speed_;
    std::unique_ptr<GifWriter> run_;
    std::unique_ptr<GifWriter> clip_;
    bool failed_ = false;
    std::string lastClip_;
};
