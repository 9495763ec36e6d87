// SPDX-License-Identifier: MIT
#include "words.h"

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// `at` must not exceed the line's size, or substr throws; equal to it, the word is empty.
std::string_view NextWord(std::string_view line, size_t& at) {
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) {
        ++at;
    }
    return line.substr(start, at - start);
}

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    // Letters get a value in either base, so this test turns them away in decimal: 'a' is 10, not
    // below 10, hence -1.
    return v < base ? v : -1;
}

bool ParseNumber(std::string_view text, int64_t min, int64_t max, bool allowSign, int64_t& value) {
    bool negative = false;
    if (allowSign && !text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short for the prefix, stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    // At most 2^58 is multiplied by 16, so 2^62 + 15 is the largest result, and its negative fits
    // too.
    constexpr int64_t Ceiling = int64_t{1} << 62;
    int64_t v = 0;
    for (char c : text) {
        int d = DigitValue(c, base);
        if (d < 0) {
            return false;
        }
        // Past the ceiling it goes on only to check the digits.
        v = v > Ceiling / base ? Ceiling : v * base + d;
    }
    if (negative) {
        v = -v;
    }
    if (v < min || v > max) {
        return false;
    }
    // Written only on success; a failed parse leaves the caller's value as it was.
    value = v;
    return true;
}
