// Dumps of the machine's memory to files. Each is written to a temporary
// name beside the target and renamed, so a failed write leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The 64,000 bytes of a 320 x 200 frame: a path ending in ".png" gives an
// 8-bit indexed PNG whose palette is `palette` (256 x red, green, blue, 6 bits
// each); any other path gives the raw bytes. False with a message on failure.
bool WriteFrameDump(const std::string& path, const uint8_t* frame, const uint8_t* palette,
                    std::string& error);
// Raw bytes, as they are.
bool WriteRawDump(const std::string& path, const uint8_t* bytes, size_t count, std::string& error);
