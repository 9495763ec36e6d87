// SPDX-License-Identifier: MIT
#include "frame_check.h"

#include <array>
#include <bit>
#include <cstring>

#include "../../platform/machine.h"

namespace {

// Sixteen tables, so that sixteen bytes go through at a time, read as four
// words: a replay checks the frame once a second of it, an hour is 3,600
// frames, and undo judges every stroke by its picture's check.
using Tables = std::array<std::array<uint32_t, 256>, 16>;

// Made at the first check rather than written into the program: 16 KB of
// numbers that hardly compress would be a sixth of what the page downloads.
// Not constexpr, so that the compiler cannot write them in after all.
Tables MakeTables() {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < t.size(); ++k) {
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
        }
    }
    return t;
}

// The bytes of `word` through tables `first` (its lowest byte) down to `first - 3`.
inline uint32_t Word(const Tables& table, uint32_t word, size_t first) {
    return table[first][word & 0xFF] ^ table[first - 1][(word >> 8) & 0xFF] ^ table[first - 2][(word >> 16) & 0xFF] ^
           table[first - 3][word >> 24];
}

}  // namespace

static_assert(std::endian::native == std::endian::little, "the words are read with their first byte lowest");

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    static const Tables Table = MakeTables();
    crc = ~crc;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        uint32_t words[4];
        std::memcpy(words, bytes + i, sizeof words);
        crc = Word(Table, words[0] ^ crc, 15) ^ Word(Table, words[1], 11) ^ Word(Table, words[2], 7) ^
              Word(Table, words[3], 3);
    }
    for (; i < count; ++i) {
        crc = Table[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t FrameCheck(const uint8_t* frame, const uint8_t* dac) { return Crc32(Crc32(0, frame, 64000), dac, 768); }

uint32_t MachineFrameCheck() { return FrameCheck(VideoSurface, DacPalette()); }
