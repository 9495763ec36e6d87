// SPDX-License-Identifier: MIT
#include "text.h"

#include <bit>
#include <cstring>

#include "font.h"

namespace {

constexpr int16_t GlyphSize = 8;
constexpr size_t CentredCapacity = 40;  // 320 / 8: a centred line may fill the width
constexpr int16_t DefaultRow = 96;

// Lays the text out in lines and hands each cell's top-left corner and
// character to drawCell. A line is drawn only when its eight rows lie
// wholly on the surface; one that would leave it at the top or the bottom
// is laid out but not drawn. With x > 312 no character fits on a line, so
// such a text draws nothing.
template <typename DrawCell>
void LayOut(int16_t x, int16_t y, std::string_view text, DrawCell drawCell) {
    if (text.empty() || x > ScreenWidth - GlyphSize) {
        return;
    }
    int64_t top = y;
    if (y < 0) {
        top = DefaultRow;
        if (x < 0 && text.size() > CentredCapacity) {
            // From the length, not from the lines the wrapping gives.
            top = (ScreenHeight - GlyphSize * static_cast<int64_t>(text.size() / CentredCapacity)) / 2;
        }
    }
    const size_t capacity = x < 0 ? CentredCapacity : static_cast<size_t>((ScreenWidth - x) / GlyphSize);
    while (!text.empty() && top <= ScreenHeight - GlyphSize) {
        size_t n = text.size();
        if (n > capacity) {
            // Break at the last blank among characters 2 to capacity; with
            // none there, the word is cut after the capacity-th character.
            n = capacity;
            for (size_t j = capacity - 1; j >= 1; --j) {
                if (text[j] == ' ') {
                    n = j;
                    break;
                }
            }
        }
        if (top >= 0) {
            const int16_t left = x >= 0 ? x : static_cast<int16_t>(ScreenWidth / 2 - 4 * static_cast<int16_t>(n));
            for (size_t k = 0; k < n; ++k) {
                drawCell(static_cast<int16_t>(left + GlyphSize * k), static_cast<int16_t>(top),
                         static_cast<uint8_t>(text[k]));
            }
        }
        top += GlyphSize;
        // One blank right after the line goes with it, and only one.
        if (n < text.size() && text[n] == ' ') {
            ++n;
        }
        text.remove_prefix(n);
    }
}

inline uint8_t* CellStart(int16_t px, int16_t py) {
    return DrawTarget + static_cast<uint16_t>((py << 6) + (py << 8) + px);
}

// A glyph row's eight bits as eight bytes, 0xFF where a bit is set (the
// leftmost bit first in memory), so that a row is drawn by one masked
// eight-byte write: the bytes under clear bits are written back as they were.
struct RowMasks {
    uint64_t mask[256];
    constexpr RowMasks() : mask() {
        for (int bits = 0; bits < 256; ++bits) {
            uint8_t bytes[8] = {};
            for (int b = 0; b < 8; ++b) {
                bytes[b] = (bits & (0x80 >> b)) != 0 ? 0xFF : 0x00;
            }
            uint64_t m = 0;
            for (int b = 7; b >= 0; --b) {
                m = m << 8 | bytes[b];
            }
            mask[bits] = m;
        }
    }
};
constexpr RowMasks Masks;
static_assert(std::endian::native == std::endian::little, "the masks put the leftmost pixel in the lowest byte");

inline void DrawRow(uint8_t* row, uint64_t mask, uint64_t color) {
    uint64_t pixels;
    std::memcpy(&pixels, row, sizeof pixels);
    pixels = (pixels & ~mask) | (color & mask);
    std::memcpy(row, &pixels, sizeof pixels);
}

}  // namespace

void DrawText(int16_t x, int16_t y, std::string_view text, ColorIndex color) {
    LayOut(x, y, text, [color](int16_t px, int16_t py, uint8_t code) {
        const uint8_t* glyph = RomFont + GlyphSize * code;
        uint8_t* row = CellStart(px, py);
        const uint64_t color8 = 0x0101010101010101u * color;
        for (int r = 0; r < GlyphSize; ++r) {
            DrawRow(row, Masks.mask[glyph[r]], color8);
            row += ScreenWidth;
        }
    });
}

void DrawTextOpaque(int16_t x, int16_t y, std::string_view text, ColorIndex foreground, ColorIndex background) {
    LayOut(x, y, text, [foreground, background](int16_t px, int16_t py, uint8_t code) {
        const uint8_t* glyph = RomFont + GlyphSize * code;
        uint8_t* row = CellStart(px, py);
        const uint64_t fore8 = 0x0101010101010101u * foreground;
        const uint64_t back8 = 0x0101010101010101u * background;
        for (int r = 0; r < GlyphSize; ++r) {
            const uint64_t mask = Masks.mask[glyph[r]];
            const uint64_t pixels = (fore8 & mask) | (back8 & ~mask);
            std::memcpy(row, &pixels, sizeof pixels);
            row += ScreenWidth;
        }
    });
}
