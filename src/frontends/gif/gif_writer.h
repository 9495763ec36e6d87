// SPDX-License-Identifier: MIT
// An animated GIF's bytes: each frame in its own exact 256 colours,
// enlarged by whole pixels, only the part that changed. The timing and the
// file are the timelapse writer's (timelapse_writer.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "timelapse_writer.h"

struct GifFileType;

class GifEncoder : public TimelapseEncoder {
public:
    GifEncoder(FILE* file, int scale);
    ~GifEncoder() override;
    bool Add(const uint8_t* picture, uint64_t start, uint64_t delay, std::string& error) override;
    bool End(uint64_t end, std::string& error) override;

private:
    bool WriteImage(const uint8_t* picture, uint64_t delay);
    bool Fail(const std::string& why);
    static int Output(GifFileType* gif, const uint8_t* bytes, int count);

    FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int scale_ = 1;
    int writeErrno_ = 0;  // what the last failed write said
    std::string error_;
    // What a viewer shows after the frames written so far, and the first
    // frame's palette (the GIF's global colour table).
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> global_;
    bool anyWritten_ = false;
    std::vector<uint8_t> row_;
};
