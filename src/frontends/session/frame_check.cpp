// SPDX-License-Identifier: MIT
#include "frame_check.h"

#include <algorithm>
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

namespace {

constexpr size_t FrameBytes = RepeatedCheck::FrameBytes, DacBytes = RepeatedCheck::DacBytes,
                 CheckedBytes = FrameBytes + DacBytes, RowBytes = 320;
static_assert(RowBytes % 8 == 0 && DacBytes % 8 == 0);

// a times b modulo the CRC's polynomial, each bit 31 the coefficient of
// x^0 (the CRC's own reflected order).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) {
            product ^= b;
        }
        b = b & 1 ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8 count) modulo the polynomial: what `count` zero bytes do to the CRC's
// register.
uint32_t ZeroBytes(size_t count) {
    uint32_t power = 1u << 31, square = 1u << 23;  // x^0, x^8
    for (; count != 0; count >>= 1) {
        if (count & 1) {
            power = MultiplyModP(power, square);
        }
        square = MultiplyModP(square, square);
    }
    return power;
}

// Whether rows `row` of a and b differ, read a word at a time.
bool RowDiffers(const uint8_t* a, const uint8_t* b) {
    uint64_t differ = 0;
    for (size_t i = 0; i < RowBytes; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        differ |= x ^ y;
    }
    return differ != 0;
}

}  // namespace

// The CRC is linear: of two messages of one length, the checks differ by
// the CRC (begun and ended with no inversion) of their difference, which is
// zero outside the rows that changed.
uint32_t RepeatedCheck::Of(const uint8_t* frame, const uint8_t* dac) {
    const size_t size = dac != nullptr ? CheckedBytes : FrameBytes;
    if (size != size_) {
        size_ = size;
        std::memset(bytes_, 0, sizeof bytes_);
        check_ = Crc32(0, bytes_, size_);
    }
    // The CRC's register over the difference so far (begun at zero, so the
    // unchanged rows before the first change leave it zero), and the
    // unchanged bytes since the last change, which only shift it.
    uint32_t difference = 0;
    size_t unchanged = 0;
    bool changed = false;
    auto take = [&](size_t at, size_t count, const uint8_t* now) {
        if (changed && unchanged != 0) {
            difference = MultiplyModP(difference, ZeroBytes(unchanged));
        }
        unchanged = 0;
        changed = true;
        uint8_t* was = bytes_ + at;
        for (size_t i = 0; i < count; i += 8) {  // rows and the DAC are whole words
            uint64_t old, is;
            std::memcpy(&old, was + i, 8);
            std::memcpy(&is, now + i, 8);
            old ^= is;
            std::memcpy(was + i, &old, 8);
        }
        difference = ~Crc32(~difference, was, count);
        std::memcpy(was, now, count);
    };
    for (size_t row = 0; row < FrameBytes; row += RowBytes) {
        if (RowDiffers(frame + row, bytes_ + row)) {
            take(row, RowBytes, frame + row);
        } else {
            unchanged += RowBytes;
        }
    }
    if (dac != nullptr) {
        if (std::memcmp(dac, bytes_ + FrameBytes, DacBytes) != 0) {
            take(FrameBytes, DacBytes, dac);
        } else {
            unchanged += DacBytes;
        }
    }
    if (changed) {
        check_ ^= MultiplyModP(difference, ZeroBytes(unchanged));
    }
    return check_;
}

uint32_t MachineFrameCheck() {
    static RepeatedCheck machine;
    return machine.Of(VideoSurface, DacPalette());
}
