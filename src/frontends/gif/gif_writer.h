// SPDX-License-Identifier: MIT
// An animated GIF's bytes, encoded here: each frame in its own exact 256
// colours, enlarged by whole pixels, only the part that changed, and what
// stays within it transparent. The timing and the file are the timelapse
// writer's (timelapse_writer.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "timelapse_writer.h"

class GifEncoder : public TimelapseEncoder {
public:
    GifEncoder(FILE* file, int scale);
    ~GifEncoder() override;
    bool Add(const uint8_t* picture, uint64_t start, uint64_t delay, std::string& error) override;
    bool End(uint64_t end, std::string& error) override;

private:
    bool WriteImage(const uint8_t* picture, uint64_t delay);
    bool Fail(const std::string& why);
    bool Put(const std::vector<uint8_t>& bytes);

    FILE* file_ = nullptr;
    int scale_ = 1;
    int writeErrno_ = 0;  // what the last failed write said
    std::string error_;
    // What a viewer shows after the frames written so far, and the first
    // frame's palette (the GIF's global colour table).
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> global_;
    bool anyWritten_ = false;
    std::vector<uint8_t> image_;  // a frame's pixels as the GIF holds them
    std::vector<uint8_t> bytes_;  // a frame's bytes, before they are written
};
