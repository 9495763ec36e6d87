// SPDX-License-Identifier: MIT
// What a viewer shows of an animated WebP (libwebp's animation decoder) and
// of a video (FFmpeg's decoders), in the GIF viewer's form: each frame the
// whole picture as 8-bit red, green, blue, and how long it stays.
#pragma once

#include <string>

#include "gif_viewer.h"

ViewedGif ViewWebP(const std::string& path);
// A video's frames, each delay the time to the next frame's, the last one's
// to the end of the file.
ViewedGif ViewVideo(const std::string& path);
// The peak signal-to-noise ratio of `actual` against `expected`, in dB;
// a large number for the same picture.
double Psnr(const Rgb& actual, const Rgb& expected);
