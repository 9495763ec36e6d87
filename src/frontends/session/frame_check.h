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
