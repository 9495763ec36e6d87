// SPDX-License-Identifier: MIT
// One PNG reader for the tests, libpng underneath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PngAs {
    Stored,  // the rows as the file stores them: indices for an indexed PNG
    Rgba,    // 8-bit red, green, blue, alpha, whatever the file stores
};

struct Png {
    bool ok = false;  // libpng read it whole
    std::string error;
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = -1;  // as stored
    std::vector<uint8_t> pixels;       // height rows of packed pixels, no padding
    std::vector<uint8_t> palette;      // red, green, blue per entry

    // A 320 x 200 picture of 8-bit indices with a palette, as every dump is.
    bool IsFrame() const;
};

Png DecodePng(const std::vector<uint8_t>& file, PngAs as = PngAs::Stored);
// A file that cannot be read is not ok either.
Png ReadPng(const std::string& path, PngAs as = PngAs::Stored);
// `rgba` (width x height, four bytes a pixel) written to `path` as an 8-bit
// RGBA PNG; false when it is not that shape or the file cannot be written.
bool WriteRgbaPng(const std::string& path, const Png& rgba);

// The text of the first zTXt chunk whose keyword starts "m13paint session",
// decompressed with zlib (not the program's own inflate), and its keyword;
// an empty text when there is none or it does not decompress.
struct PngSessionChunk {
    std::string keyword;
    std::string text;
    uint32_t across = 0, down = 0;  // the pHYs chunk's pixels per unit, 0 without one
};
PngSessionChunk ReadSessionChunk(const std::vector<uint8_t>& file);
