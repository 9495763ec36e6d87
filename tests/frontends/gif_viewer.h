// SPDX-License-Identifier: MIT
// What a viewer shows of an animated GIF: each frame decoded by giflib's
// reader and drawn over the picture before it, as 8-bit red, green, blue.
// And the same form for the machine's own frames and for PNG screenshots,
// so that the three can be compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Rgb = std::vector<uint8_t>;  // width * height * 3

struct ViewedFrame {
    Rgb picture;    // the whole screen once this frame is drawn
    int delay = 0;  // in 1/100 s
    int left = 0, top = 0, width = 0, height = 0;
    bool local = false;        // drawn in a colour table of its own
    bool transparent = false;  // what it leaves as it was is in a transparent colour
};

struct ViewedGif {
    bool ok = false;
    std::string error;
    std::string version;  // "GIF87a" or "GIF89a"
    int width = 0, height = 0;
    bool loops = false;  // a NETSCAPE2.0 loop block is present
    std::vector<ViewedFrame> frames;
    int TotalDelay() const;
};

// Every frame of the GIF at `path`. A frame that a viewer could not draw
// the same way everywhere (a disposal other than "leave in place", a
// transparent colour in the first frame, interlacing, a frame outside the
// screen) fails it.
ViewedGif ViewGif(const std::string& path);

// 320 x 200 indices in the DAC's colours, each pixel `scale` times across
// and down.
Rgb FrameRgb(const uint8_t* frame, const uint8_t* dac, int scale = 1);
// A 320 x 200 8-bit indexed PNG (a screenshot): its indices, and the
// same pixels in its palette's colours, `scale` times across and down.
// False when it is not one.
bool ReadScreenshot(const std::string& path, std::vector<uint8_t>& indices, Rgb& rgb, int scale = 1);
// A hash of a picture, to find it among many.
size_t HashOf(const Rgb& picture);
// Where two pictures first differ, "" when they are the same.
std::string FirstDifference(const Rgb& actual, const Rgb& expected, int width);

// A GIF's timing against what the screen showed. `centis[i]` is retrace i's
// moment in the GIF's hundredths (never decreasing), `sameShown(i, j)` says
// whether retraces i and j showed one picture and `shows(k, i)` whether
// frame k draws retrace i's picture. To the end, what the GIF shows at each
// hundredth is what the screen showed at its last retrace, or a picture the
// screen showed less than `minDelay` later: never one it had already
// replaced; and every picture the screen kept `minDelay` or longer, the last
// one too, is in the GIF. "" when that holds, else the first fault.
std::string TimingFault(const std::vector<uint64_t>& centis, const std::vector<int>& delays,
                        const std::function<bool(size_t i, size_t j)>& sameShown,
                        const std::function<bool(size_t k, size_t i)>& shows, uint64_t minDelay);
