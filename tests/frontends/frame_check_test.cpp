// SPDX-License-Identifier: MIT
#include "frontends/session/frame_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"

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

// The machine's check, which goes over only what changed since the last,
// against the whole one (and a frame's alone): no change, a pixel in the
// first or last row, a band, two rows far apart, the DAC alone or with a
// row, everything, and back to a frame checked before.
TEST(MachineFrameCheck, EveryChangeGivesTheWholeCheck) {
    std::vector<uint8_t> dac(DacPalette(), DacPalette() + 768);
    auto whole = [] { return FrameCheck(VideoSurface, DacPalette()); };
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>& dac);
    };
    const Case cases[] = {
        {"nothing", [](std::vector<uint8_t>&) {}},
        {"the first pixel", [](std::vector<uint8_t>&) { VideoSurface[0] ^= 0x5A; }},
        {"the last pixel", [](std::vector<uint8_t>&) { VideoSurface[63999] ^= 0x01; }},
        {"a band", [](std::vector<uint8_t>&) { std::memset(VideoSurface + 320 * 57 + 13, 9, 320 * 21); }},
        {"two rows far apart",
         [](std::vector<uint8_t>&) {
             VideoSurface[320 * 3 + 1] ^= 0x11;
             VideoSurface[320 * 170 + 300] ^= 0x22;
         }},
        {"the DAC alone", [](std::vector<uint8_t>& d) { d[767] ^= 0x3F; }},
        {"the DAC and a row",
         [](std::vector<uint8_t>& d) {
             d[0] ^= 0x01;
             VideoSurface[320 * 100 + 5] ^= 7;
         }},
        {"everything",
         [](std::vector<uint8_t>& d) {
             for (size_t i = 0; i < 64000; ++i) VideoSurface[i] = static_cast<uint8_t>(i * 7);
             for (uint8_t& c : d) c = static_cast<uint8_t>(c ^ 0x15);
         }},
        {"none again", [](std::vector<uint8_t>&) {}},
    };
    RepeatedCheck frameAlone;
    for (const Case& c : cases) {
        c.change(dac);
        DacLoadPalette(dac.data());
        EXPECT_EQ(MachineFrameCheck(), whole()) << c.name;
        EXPECT_EQ(frameAlone.Of(VideoSurface, nullptr), Crc32(0, VideoSurface, 64000)) << c.name << ", the frame alone";
    }
    // A frame checked before, back.
    const std::vector<uint8_t> before(VideoSurface, VideoSurface + 64000);
    const uint32_t checked = MachineFrameCheck();
    std::memset(VideoSurface, 0, 64000);
    EXPECT_EQ(MachineFrameCheck(), whole());
    std::memcpy(VideoSurface, before.data(), before.size());
    EXPECT_EQ(MachineFrameCheck(), checked);
}
