// SPDX-License-Identifier: MIT
#include "shown.h"

// Builds the shown text byte by byte, so `maxShown` counts bytes of the input, not characters
// written: the byte 0x1B alone comes out as the four characters \x1B.
std::string ShownWord(std::string_view word, size_t maxShown) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < word.size() && i < maxShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    if (word.size() > maxShown) {
        out += "...";
    }
    return out;
}
