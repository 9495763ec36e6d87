// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <string_view>

namespace {

// Turns a frame of palette indices into a complete PNG in memory, chunk by chunk. EncodeIndexedPng
// settles the size first, since the header and the row buffer both depend on it, then appends to
// one vector in file order: palette and pixel aspect have to stand before the image data, and IEND
// last.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void Chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
    AppendPngChunk(out, type, data.data(), data.size());
}

}  // namespace

// Adding 31, half of 63, rounds to the nearest: 32 gives 8191 / 63 = 130, where plain division
// would give 129. Bits above the low six are dropped.
uint8_t WidenDac(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* frame, const uint8_t* dac, const PngChoices& choices) {
    // A scale outside 1 to 8 becomes 1, not the nearest limit.
    const int scale = choices.scale < 1 || choices.scale > 8 ? 1 : choices.scale;
    const PictureSize size = ScaledPictureSize(scale, choices.aspect);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<uint8_t> header;
    PutBig32(header, size.width);
    PutBig32(header, size.height);
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, filter 0, no interlace
    Chunk(png, "IHDR", header);

    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = WidenDac(dac[i]);
    }
    Chunk(png, "PLTE", palette);
    Chunk(png, "pHYs", PixelAspectData(choices.aspect));

    const size_t rowBytes = 1 + size.width;  // the filter byte, then the indices
    std::string raw(rowBytes * size.height, '\0');
    for (uint32_t y = 0; y < size.height; ++y) {
        // Filter 0 (none) leads each row.
        ScaledPictureRow(frame, scale, choices.aspect, y, reinterpret_cast<uint8_t*>(&raw[y * rowBytes + 1]));
    }
    Chunk(png, "IDAT", ZlibCompress(raw));
    if (!choices.session.empty()) {
        Chunk(png, "zTXt", SessionChunkData(choices.session));
    }
    Chunk(png, "IEND", {});
    return png;
}
