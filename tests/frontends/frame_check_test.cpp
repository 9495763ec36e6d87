// SPDX-License-Identifier: MIT
#include "frontends/session/frame_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The CRC-32 a bit at a time, as its definition reads.
uint32_t BitByBit(const uint8_t* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

}  // namespace

// The check value every CRC-32 gives, then every length and start around
// the blocks the fast one reads, whole and continued from a split.
TEST(Crc32, TheIeeeCrcAtEveryLengthAndSplit) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(0, digits, sizeof digits), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, digits, 0), 0u);
    std::vector<uint8_t> bytes(80);
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (size_t start = 0; start < 4; ++start) {
        for (size_t count = 0; start + count <= bytes.size(); ++count) {
            const uint8_t* at = bytes.data() + start;
            const uint32_t want = BitByBit(at, count);
            ASSERT_EQ(Crc32(0, at, count), want) << "start " << start << ", " << count << " bytes";
            const size_t split = count / 3;
            ASSERT_EQ(Crc32(Crc32(0, at, split), at + split, count - split), want) << "split at " << split;
        }
    }
}
