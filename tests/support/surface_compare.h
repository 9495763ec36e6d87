// SPDX-License-Identifier: MIT
// Whole-surface comparison for the tests: on a mismatch the message names the
// first wrong pixels and how many there are, and the pictures to look at:
// the actual frame, and the expected one with the wrong pixels marked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/dump.h"
#include "platform/machine.h"

using Picture = std::vector<uint8_t>;

inline Picture BlankPicture(uint8_t color = 0) { return Picture(64000, color); }

// A hand-made outline or filled box for an expected picture, independent of
// the drawing code; what falls off the picture is left out.
inline void PaintBox(Picture& picture, int left, int top, int width, int height, uint8_t color, bool filled) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const bool edge = y == top || y == top + height - 1 || x == left || x == left + width - 1;
            if ((filled || edge) && x >= 0 && x < 320 && y >= 0 && y < 200) {
                picture[y * 320 + x] = color;
            }
        }
    }
}

inline testing::AssertionResult SamePicture(const uint8_t* actual, const Picture& expected) {
    std::ostringstream wrong;
    int count = 0;
    for (int i = 0; i < 64000; ++i) {
        if (actual[i] != expected[i]) {
            if (count < 8) {
                wrong << " (" << i % 320 << "," << i / 320 << ")=" << int{actual[i]} << " not " << int{expected[i]};
            }
            ++count;
        }
    }
    if (count == 0) {
        return testing::AssertionSuccess();
    }
    // Written beside the test's other scratch files, named after the test
    // (a parameterised test's name holds slashes).
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
    for (char& c : name) {
        c = c == '/' ? '_' : c;
    }
    static int failures = 0;
    const std::string stem = testing::TempDir() + "m13-" + name + "-" + std::to_string(++failures);
    // The diff: the expected picture darkened (the default palette's 16 greys,
    // 16-31), the wrong pixels bright red (12).
    Picture diff(64000);
    for (int i = 0; i < 64000; ++i) {
        diff[i] = actual[i] == expected[i] ? static_cast<uint8_t>(16 + expected[i] % 8) : 12;
    }
    std::string error;
    std::string shown = stem + "-actual.png", marked = stem + "-diff.png";
    bool written = WriteFrameDump(shown, actual, DefaultVgaPalette, error) &&
                   WriteFrameDump(marked, diff.data(), DefaultVgaPalette, error);
    return testing::AssertionFailure() << count << " pixels differ:" << wrong.str()
                                       << (written ? "\n  actual: " + shown + "\n  diff:   " + marked
                                                   : "\n  (the pictures could not be written: " + error + ")");
}

// The same pixels, said quietly: for a poll, which compares again and again
// while it waits; its pictures come from the comparison that decides.
inline bool SamePixels(const uint8_t* actual, const Picture& expected) {
    return expected.size() == 64000 && std::memcmp(actual, expected.data(), 64000) == 0;
}

// The picture changed: `actual` differs from `expected` somewhere. (A
// failure here writes no pictures: there is no wrong pixel to mark.)
inline testing::AssertionResult DifferentPicture(const uint8_t* actual, const Picture& expected) {
    if (expected.size() != 64000) {
        return testing::AssertionFailure() << "compared with a picture of " << expected.size() << " bytes";
    }
    if (std::memcmp(actual, expected.data(), 64000) != 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the picture is the one it was compared with, not another";
}

// A dump or a copy of a surface: it must also have the surface's size.
inline testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "a picture of " << actual.size() << " bytes, not " << expected.size();
    }
    return SamePicture(actual.data(), expected);
}
