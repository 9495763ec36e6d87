// SPDX-License-Identifier: MIT
// Dumps of the machine's memory to files, written by the keeper's rules
// (keeper.h): a failed write (a full disk, the file size limit) leaves
// nothing and the old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "session/picture_session.h"  // PngChoices

// The 64,000 bytes of a 320 x 200 frame: a path ending in ".png" gives an
// 8-bit indexed PNG whose palette is `palette` (256 x red, green, blue, 6 bits
// each), sized and carrying a session as `png` says; any other path gives
// the raw bytes. False with a message on failure.
bool WriteFrameDump(const std::string& path, const uint8_t* frame, const uint8_t* palette, std::string& error,
                    const PngChoices& png = {});
// Raw bytes, as they are.
bool WriteRawDump(const std::string& path, const uint8_t* bytes, size_t count, std::string& error);

// The frame as a PNG under the first free name m13paint-001.png,
// m13paint-002.png, ... in `folder` (made when missing), `name` set to its
// path. The file is written whole first and then claimed by a link that
// fails on a taken name, so two processes saving at once never get the same
// name, and an existing file of that name is never touched.
bool WriteNumberedScreenshot(const std::string& folder, const uint8_t* frame, const uint8_t* palette, std::string& name,
                             std::string& error, const PngChoices& png = {});
