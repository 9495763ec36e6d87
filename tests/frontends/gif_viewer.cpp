// SPDX-License-Identifier: MIT
#include "gif_viewer.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "frontends/dac_color.h"
#include "support/png.h"

// In hundredths of a second, the unit of a GIF delay; 0 where a failed read left no frames.
int ViewedGif::TotalDelay() const {
    int total = 0;
    for (const ViewedFrame& f : frames) {
        total += f.delay;
    }
    return total;
}

// Plays the GIF as a viewer does: each image is painted over one canvas that lasts through the
// loop, and a copy of the whole canvas becomes that frame's picture. A file that breaks one of the
// checks comes back with `ok` unset, a reason in `error` and no frames, so a caller looks at `ok`
// first.
ViewedGif ViewGif(const std::string& path) {
    ViewedGif out;
    {
        char stamp[6] = {};
        std::ifstream in(path, std::ios::binary);
        in.read(stamp, sizeof stamp);
        // gcount() keeps only the bytes really read, so a file shorter than the stamp gives a
        // shorter version.
        out.version.assign(stamp, static_cast<size_t>(in.gcount()));
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        out.error = GifErrorString(error);
        return out;
    }
    // Once the file is open, each early return goes through here so that the handle is closed. The
    // reason comes in as a finished string because giflib's own error code lives in `gif`, which
    // the close frees.
    auto fail = [&](const std::string& why) {
        out.error = why;
        out.frames.clear();
        DGifCloseFile(gif, &error);
        return out;
    };
    // Decodes all images into memory at once; the loop below only walks SavedImages.
    if (DGifSlurp(gif) != GIF_OK) {
        return fail(std::string("giflib: ") + GifErrorString(gif->Error));
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // Starts black, so whatever the first image leaves uncovered is black in its picture.
    Rgb canvas(static_cast<size_t>(out.width) * out.height * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                out.loops = true;
            }
        }
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        // Fails when the image carries no graphics control block, the only place a GIF keeps a
        // delay.
        bool timed = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK;
        const GifImageDesc& d = image.ImageDesc;
        if (!timed) {
            return fail("frame " + std::to_string(i) + " has no delay");
        }
        // The canvas is never cleared or restored between images, which matches only
        // DISPOSE_DO_NOT. The first image may not be transparent, as there is no earlier picture
        // to show through.
        if (control.DisposalMode != DISPOSE_DO_NOT || d.Interlace ||
            (i == 0 && control.TransparentColor != NO_TRANSPARENT_COLOR)) {
            return fail("frame " + std::to_string(i) + " is not drawn in place");
        }
        // Keeps the canvas writes below in bounds: on a screen 320 wide, Left 300 with Width 21
        // reaches 321 and is refused.
        if (d.Left < 0 || d.Top < 0 || d.Width < 1 || d.Height < 1 || d.Left + d.Width > out.width ||
            d.Top + d.Height > out.height) {
            return fail("frame " + std::to_string(i) + " lies outside the screen");
        }
        // An image's own colour table goes before the one shared by the file.
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            return fail("frame " + std::to_string(i) + " has no colours");
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                // Checked before transparency, so even the transparent index must lie inside the
                // table.
                if (index >= map->ColorCount) {
                    return fail("frame " + std::to_string(i) + " uses a colour past its table");
                }
                if (index == control.TransparentColor) {
                    continue;  // the picture before it shows through
                }
                const GifColorType& c = map->Colors[index];
                uint8_t* p = &canvas[(static_cast<size_t>(d.Top + y) * out.width + d.Left + x) * 3];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        }
        ViewedFrame frame;
        frame.picture = canvas;
        frame.delay = control.DelayTime;
        frame.left = d.Left;
        frame.top = d.Top;
        frame.width = d.Width;
        frame.height = d.Height;
        frame.local = d.ColorMap != nullptr;
        frame.transparent = control.TransparentColor != NO_TRANSPARENT_COLOR;
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    out.ok = true;
    return out;
}

// Each pixel becomes a block of `scale` by `scale`: at scale 2, output pixel (5, 3) reads index 1
// * 320 + 2 = 322.
Rgb FrameRgb(const uint8_t* frame, const uint8_t* dac, int scale) {
    const int width = 320 * scale;
    Rgb rgb(static_cast<size_t>(width) * 200 * scale * 3);
    for (int y = 0; y < 200 * scale; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t index = frame[(y / scale) * 320 + x / scale];
            for (int c = 0; c < 3; ++c) {
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = DacTo8Bits(dac[index * 3 + c]);
            }
        }
    }
    return rgb;
}

// `indices` stays 320 by 200 whatever the scale; only `rgb` grows. Both are left untouched on
// failure.
bool ReadScreenshot(const std::string& path, std::vector<uint8_t>& indices, Rgb& rgb, int scale) {
    const Png png = ReadPng(path);
    // 768 bytes are 256 colours of three, so no byte used as an index can run past the palette.
    if (!png.IsFrame() || png.palette.size() != 768) {
        return false;
    }
    indices = png.pixels;
    rgb.resize(size_t(320) * 200 * 3 * scale * scale);
    const int width = 320 * scale;
    for (int y = 0; y < 200 * scale; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = &png.palette[indices[(y / scale) * 320 + x / scale] * 3];
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
    return true;
}

// Empty when the pictures match. Pixels are compared in row order: at width 320, byte 1923 is
// pixel 641, reported as (1, 2).
std::string FirstDifference(const Rgb& actual, const Rgb& expected, int width) {
    if (actual.size() != expected.size()) {
        return "sizes differ: " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    for (size_t i = 0; i < actual.size(); i += 3) {
        if (std::memcmp(&actual[i], &expected[i], 3) != 0) {
            size_t pixel = i / 3;
            char text[96];
            std::snprintf(text, sizeof text, "(%zu, %zu) is %02x%02x%02x, not %02x%02x%02x", pixel % width,
                          pixel / width, actual[i], actual[i + 1], actual[i + 2], expected[i], expected[i + 1],
                          expected[i + 2]);
            return text;
        }
    }
    return "";
}

// Checks both directions: first that what the file shows at each retrace was on screen then or
// just after, then that each picture that stayed for `minDelay` is in some frame. `centis` must
// not decrease, since the frame index only moves forward.
std::string TimingFault(const std::vector<uint64_t>& centis, const std::vector<int>& delays,
                        const std::function<bool(size_t i, size_t j)>& sameShown,
                        const std::function<bool(size_t k, size_t i)>& shows, uint64_t minDelay) {
    if (delays.empty()) {
        return "no frame";
    }
    // One entry more than there are frames, the last being the end of the file: delays 3 and 2
    // give 0, 3, 5.
    std::vector<uint64_t> start{0};
    for (int d : delays) {
        start.push_back(start.back() + static_cast<uint64_t>(d));
    }
    const size_t n = centis.size();
    size_t k = 0;
    for (size_t i = 0; i < n && centis[i] < start.back(); ++i) {
        const uint64_t t = centis[i];
        if (i + 1 < n && centis[i + 1] == t) {
            continue;  // only the last retrace of a hundredth stays on screen
        }
        // Cannot run off the end, as the outer loop keeps t below start.back().
        while (start[k + 1] <= t) {
            ++k;
        }
        bool seen = false;
        // Looks only forward, so a frame may be early but not late: with t = 10 and `minDelay` 2,
        // the pictures at 10 and 11 will do, one replaced before 10 will not.
        for (size_t j = i; j < n && centis[j] < t + minDelay && !seen; ++j) {
            seen = shows(k, j);
        }
        if (!seen) {
            return "at " + std::to_string(t) + "/100 s (retrace " + std::to_string(i) + ") frame " + std::to_string(k) +
                   " shows a picture that the screen did not show then or within " + std::to_string(minDelay) +
                   "/100 s after";
        }
    }
    for (size_t first = 0; first < n;) {
        size_t next = first + 1;
        while (next < n && sameShown(first, next)) {
            ++next;
        }
        // The last picture stays until the file ends.
        const uint64_t end = next < n ? centis[next] : start.back();
        // A shorter stay may be left out: with `minDelay` 2, a picture that came at 10 and went at
        // 11 is not looked for.
        if (end >= centis[first] + minDelay) {
            bool found = false;
            for (size_t f = 0; f < delays.size() && !found; ++f) {
                found = shows(f, first);
            }
            if (!found) {
                return "the picture of retraces " + std::to_string(first) + " to " + std::to_string(next - 1) +
                       ", on screen for " + std::to_string(end - centis[first]) + "/100 s, is in no frame";
            }
        }
        first = next;
    }
    return "";
}

// Covers the colour bytes alone, not the width. std::hash is only sure to repeat within one run of
// the program, so the values are for comparing, not for storing.
size_t HashOf(const Rgb& picture) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
}
