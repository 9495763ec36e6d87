// SPDX-License-Identifier: MIT
// The timelapses of what one host shows: the run's own (--gif FILE or
// --timelapse FILE), and in the window the clips that a key starts and
// stops. Hosts call Shown at every retrace start with the frame they show
// from then on; machine time, read here, times the frames. A timelapse that
// cannot be written says so once and stops; the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "timelapse_writer.h"

class TimelapseRecorder {
public:
    // Every timelapse as `look` says but for its format: the run's own is
    // given to Start, a clip's is `clipFormat`; clips go into `clipFolder`.
    TimelapseRecorder(const TimelapseLook& look, TimelapseFormat clipFormat, std::string clipFolder = ".")
        : look_(look), clipFormat_(clipFormat), clipFolder_(std::move(clipFolder)) {}

    // The run's timelapse, to be written at `path` from the first frame
    // shown; false with a message when the file cannot be created there.
    bool Start(const std::string& path, TimelapseFormat format, std::string& error);
    // The frame shown from this retrace start on: 320 x 200 indices and the
    // DAC. Only the mode-13h picture is taken; in text mode (before the
    // program has set its mode, and after it has left it) the last one lasts.
    void Shown(const uint8_t* frame, const uint8_t* dac);
    // Whether Shown at this retrace start looks at the frame it is given;
    // where not, a host may give the last one it took (the frame given last
    // before Finish must be the one shown then).
    bool Wants() const;
    // Starts a clip of what is shown from now on, `frame` first, as
    // m13paint-NNN.EXT (the first number free in the clips' folder,
    // reserved at once, never the run's own file), or ends the clip being
    // made. Both say so on standard error.
    void ToggleClip(const uint8_t* frame, const uint8_t* dac);
    bool Clipping() const { return clip_ != nullptr; }
    // Whether a timelapse is being made (the run's or a clip), the name the
    // last clip was saved under, and whether any of the run's failed so far.
    bool Recording() const { return run_ != nullptr || clip_ != nullptr; }
    TimelapseFormat RecordingFormat() const { return clip_ ? clipFormat_ : runFormat_; }
    const std::string& LastClip() const { return lastClip_; }
    bool Failed() const { return failed_; }
    // Completes every timelapse being made at machine time now. False when
    // any of the run's could not be written, now or earlier.
    bool Finish();

private:
    void Feed(std::unique_ptr<TimelapseWriter>& writer, const uint8_t* frame, const uint8_t* dac);
    void Complete(std::unique_ptr<TimelapseWriter>& writer, bool announce);

    TimelapseLook look_;
    TimelapseFormat clipFormat_;
    std::string clipFolder_;
    TimelapseFormat runFormat_ = TimelapseFormat::Gif;
    std::unique_ptr<TimelapseWriter> run_;
    std::unique_ptr<TimelapseWriter> clip_;
    bool failed_ = false;
    std::string lastClip_;
};
