// SPDX-License-Identifier: MIT
// A session carried inside a PNG: a zTXt chunk whose keyword is ours and
// whose text is the recording up to the frame pictured, zlib-compressed.
// Every viewer passes over it; m13paint reads it back as a recording. The
// same code serves the native dumps and the page, which has no compression
// library: the inflate here is our own, small and exact, and so is the
// deflate the page writes with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a PNG pictures the frame, and the session it carries.
struct PngChoices {
    int scale = 1;        // 1 to 8: whole blocks of the frame's pixels
    bool aspect = false;  // the 4:3 picture, its rows 1.2 times taller
    // The recording up to the frame pictured, carried inside; none when empty.
    std::string_view session;
};

// The chunk's keyword names it and the version of its layout.
inline constexpr std::string_view SessionKeyword = "m13paint session 1";
inline constexpr std::string_view SessionKeywordStem = "m13paint session ";

// `bytes` as a zlib stream: zlib's own at its best level natively, and in
// the page, which has no compression library, ZlibCompressOwn.
std::vector<uint8_t> ZlibCompress(std::string_view bytes);
// `bytes` as a zlib stream of our own deflate: greedy matches in a 32 KiB
// window, and codes made for each block of them.
std::vector<uint8_t> ZlibCompressOwn(std::string_view bytes);
// The zlib stream `z` decompressed into `out`; false with a reason (a
// damaged stream, or LargerThanLimit for more than `limit` bytes, found
// with no more than `limit` held).
inline constexpr std::string_view LargerThanLimit = "it is larger than the limit";
bool ZlibDecompress(const uint8_t* z, size_t size, size_t limit, std::string& out, std::string& error);

// A whole PNG chunk (length, type, data, CRC) of `type` holding `data`.
void AppendPngChunk(std::vector<uint8_t>& png, std::string_view type, const uint8_t* data, size_t size);
// The data of the zTXt chunk that carries `recording` (keyword, NUL,
// compression method 0, the zlib stream).
std::vector<uint8_t> SessionChunkData(std::string_view recording);

// Whether `bytes` begin as a PNG does.
bool LooksLikePng(const uint8_t* bytes, size_t size);

enum class PictureSession : uint8_t {
    Found,
    NotPng,     // not a PNG at all
    NoSession,  // a PNG without our chunk
    Damaged,    // our chunk, but not whole (a bad CRC, a broken stream, a newer version)
    TooLarge,   // our chunk, its session longer than the limit
};
// The recording inside the PNG `png`: Found with it in `recording`, or why
// not, with a few words in `error` for Damaged. `limit` caps its size.
PictureSession SessionFromPng(const uint8_t* png, size_t size, size_t limit, std::string& recording,
                              std::string& error);

// The picture's pixels as a PNG shows them: `scale` (1 to 8) times as wide
// and as tall, nearest neighbour, and with `aspect` its rows 1.2 times taller
// (the 4:3 picture: 240 rows for 200 at scale 1), each frame row the same
// number of rows to within one.
struct PictureSize {
    uint32_t width, height;
};
PictureSize ScaledPictureSize(int scale, bool aspect);
// Row `y` of that picture (`width` indices) from the 320 x 200 `frame`.
void ScaledPictureRow(const uint8_t* frame, int scale, bool aspect, uint32_t y, uint8_t* row);
// The pHYs chunk's data: the picture's pixels as tall as wide with
// `aspect`, otherwise 1.2 times taller (the screen's own pixels).
std::vector<uint8_t> PixelAspectData(bool aspect);
