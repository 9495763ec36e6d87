// SPDX-License-Identifier: MIT
#include "png_writer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "../session/frame_check.h"

namespace {

constexpr uint32_t Width = 320;
constexpr uint32_t Height = 200;
constexpr uint32_t RowBytes = 1 + Width;  // the filter byte, then the indices
// A stored block holds at most 65,535 bytes.
constexpr uint32_t StoredMax = 65535;

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void Chunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, not the length.
    PutBig32(out, Crc32(0, out.data() + start, out.size() - start));
}

uint32_t Adler32(const std::vector<uint8_t>& bytes) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// The zlib stream of `raw` in stored blocks: header, blocks, Adler-32.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};  // deflate, 32 KiB window; 0x7801 is a multiple of 31
    size_t at = 0;
    do {
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(raw.size() - at, StoredMax));
        bool last = at + count == raw.size();
        z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
        z.push_back(static_cast<uint8_t>(count));
        z.push_back(static_cast<uint8_t>(count >> 8));
        z.push_back(static_cast<uint8_t>(~count));
        z.push_back(static_cast<uint8_t>(~count >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
    } while (at < raw.size());
    PutBig32(z, Adler32(raw));
    return z;
}

}  // namespace

uint8_t WidenDac(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* frame, const uint8_t* dac) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<uint8_t> header;
    PutBig32(header, Width);
    PutBig32(header, Height);
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, indexed, deflate, filter 0, no interlace
    Chunk(png, "IHDR", header);

    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = WidenDac(dac[i]);
    }
    Chunk(png, "PLTE", palette);

    std::vector<uint8_t> raw(RowBytes * Height);
    for (uint32_t y = 0; y < Height; ++y) {
        raw[y * RowBytes] = 0;  // no filter
        std::memcpy(&raw[y * RowBytes + 1], frame + y * Width, Width);
    }
    Chunk(png, "IDAT", StoredZlib(raw));
    Chunk(png, "IEND", {});
    return png;
}
