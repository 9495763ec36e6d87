// Whole-surface comparison for the tests: on a mismatch the message names the
// first wrong pixels and how many there are.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

using Picture = std::vector<uint8_t>;

inline Picture BlankPicture(uint8_t color = 0) { return Picture(64000, color); }

inline testing::AssertionResult SamePicture(const uint8_t* actual, const Picture& expected) {
    std::ostringstream wrong;
    int count = 0;
    for (int i = 0; i < 64000; ++i) {
        if (actual[i] != expected[i]) {
            if (count < 8) {
                wrong << " (" << i % 320 << "," << i / 320 << ")=" << int{actual[i]} << " not "
                      << int{expected[i]};
            }
            ++count;
        }
    }
    if (count == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << count << " pixels differ:" << wrong.str();
}

// A dump or a copy of a surface: it must also have the surface's size.
inline testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "a picture of " << actual.size() << " bytes, not "
                                           << expected.size();
    }
    return SamePicture(actual.data(), expected);
}
