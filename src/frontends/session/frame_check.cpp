// SPDX-License-Identifier: MIT
#include "frame_check.h"

#include <array>

#include "../../platform/machine.h"

namespace {

// Eight tables, so that eight bytes go through at a time (a check a
// second costs next to nothing either way; replays and undo make many).
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (size_t k = 1; k < 8; ++k) {
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
        }
    }
    return t;
}

constexpr Tables Table = MakeTables();

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count) {
    crc = ~crc;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t low = crc ^ (uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                              uint32_t{bytes[i + 3]} << 24);
        crc = Table[7][low & 0xFF] ^ Table[6][(low >> 8) & 0xFF] ^ Table[5][(low >> 16) & 0xFF] ^ Table[4][low >> 24] ^
              Table[3][bytes[i + 4]] ^ Table[2][bytes[i + 5]] ^ Table[1][bytes[i + 6]] ^ Table[0][bytes[i + 7]];
    }
    for (; i < count; ++i) {
        crc = Table[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

uint32_t FrameCheck(const uint8_t* frame, const uint8_t* dac) { return Crc32(Crc32(0, frame, 64000), dac, 768); }

uint32_t MachineFrameCheck() { return FrameCheck(VideoSurface, DacPalette()); }
