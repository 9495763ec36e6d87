// SPDX-License-Identifier: MIT
// Bits packed least significant first, as deflate streams (PNGs) and
// lossless WebP images take them, and the prefix codes those read from
// the most significant bit down.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // `count` bits of `bits`, least significant first.
    void Put(uint32_t bits, int count) {
        acc_ |= uint64_t(bits) << used_;
        used_ += count;
        while (used_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    // The last byte, its unused bits 0.
    void Flush() {
        if (used_ > 0) {
            out_.push_back(static_cast<uint8_t>(acc_));
        }
        acc_ = 0;
        used_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int used_ = 0;
};

// A prefix code of `length` bits as such a stream holds it, reversed.
constexpr uint32_t ReversedCode(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = r << 1 | (code >> i & 1);
    }
    return r;
}
