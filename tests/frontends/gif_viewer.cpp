// SPDX-License-Identifier: MIT
#include "gif_viewer.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "frontends/dac_color.h"
#include "support/png.h"

int ViewedGif::TotalDelay() const {
    int total = 0;
    for (const ViewedFrame& f : frames) {
        total += f.delay;
    }
    return total;
}

ViewedGif ViewGif(const std::string& path) {
    ViewedGif out;
    {
        char stamp[6] = {};
        std::ifstream in(path, std::ios::binary);
        in.read(stamp, sizeof stamp);
        out.version.assign(stamp, static_cast<size_t>(in.gcount()));
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        out.error = GifErrorString(error);
        return out;
    }
    auto fail = [&](const std::string& why) {
        out.error = why;
        out.frames.clear();
        DGifCloseFile(gif, &error);
        return out;
    };
    if (DGifSlurp(gif) != GIF_OK) {
        return fail(std::string("giflib: ") + GifErrorString(gif->Error));
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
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
        bool timed = DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK;
        const GifImageDesc& d = image.ImageDesc;
        if (!timed) {
            return fail("frame " + std::to_string(i) + " has no delay");
        }
        if (control.DisposalMode != DISPOSE_DO_NOT || control.TransparentColor != NO_TRANSPARENT_COLOR || d.Interlace) {
            return fail("frame " + std::to_string(i) + " is not drawn in place");
        }
        if (d.Left < 0 || d.Top < 0 || d.Width < 1 || d.Height < 1 || d.Left + d.Width > out.width ||
            d.Top + d.Height > out.height) {
            return fail("frame " + std::to_string(i) + " lies outside the screen");
        }
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            return fail("frame " + std::to_string(i) + " has no colours");
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                if (index >= map->ColorCount) {
                    return fail("frame " + std::to_string(i) + " uses a colour past its table");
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
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    out.ok = true;
    return out;
}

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

bool ReadScreenshot(const std::string& path, std::vector<uint8_t>& indices, Rgb& rgb, int scale) {
    const Png png = ReadPng(path);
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
