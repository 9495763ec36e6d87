// SPDX-License-Identifier: MIT
// The check that a recording keeps of what the machine showed: CRC-32 of the
// 64,000 frame bytes followed by the 768 DAC bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The IEEE CRC-32 (the one of zip and PNG), continued from `crc`.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t count);
uint32_t FrameCheck(const uint8_t* frame, const uint8_t* dac);
// The same, of the machine's VideoSurface and DAC as they are now.
uint32_t MachineFrameCheck();

// The check of a frame (and its DAC, or none) that is checked again and
// again: each time over only the rows that changed since the last, which
// it keeps a copy of. A replay checks each second a frame that has mostly
// not changed.
class RepeatedCheck {
public:
    static constexpr size_t FrameBytes = 64000, DacBytes = 768;
    // FrameCheck(frame, dac), or the CRC-32 of the frame alone when `dac` is null.
    uint32_t Of(const uint8_t* frame, const uint8_t* dac);

private:
    uint8_t bytes_[FrameBytes + DacBytes] = {};
    size_t size_ = 0;  // of the message checked last: 0 before the first
    uint32_t check_ = 0;
};
