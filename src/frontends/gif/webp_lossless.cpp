// SPDX-License-Identifier: MIT
#include "webp_lossless.h"

#include <algorithm>
#include <cstring>

#include "../bit_writer.h"

namespace {

constexpr int LengthCodes = 24;
constexpr int GreenSymbols = 256 + LengthCodes;
constexpr int DistanceCodes = 40;
constexpr int MaxCodeLength = 15;
constexpr int MaxCopy = 4096;
constexpr size_t MinCopy = 3;  // a shorter run goes as literals
// The distance codes of the pixel above and the pixel to the left.
constexpr uint32_t AboveCode = 1;
constexpr uint32_t LeftCode = 2;
constexpr uint8_t CodeLengthOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A canonical prefix code over `size` symbols from their counts, no code
// longer than `limit` bits; a code of one symbol takes no bits.
struct PrefixCode {
    int size = 0;
    uint8_t length[GreenSymbols];
    uint16_t code[GreenSymbols];  // bit-reversed, as the stream reads it
    int used = 0;                 // symbols with a count
    int only = 0;                 // the symbol, when one alone is used

    void Build(const uint32_t* counts, int symbols, int limit) {
        size = symbols;
        std::fill_n(length, size, 0);
        used = 0;
        for (int s = 0; s < size; ++s) {
            if (counts[s] != 0) {
                ++used;
                only = s;
            }
        }
        if (used <= 1) {
            return;
        }
        uint32_t scaled[GreenSymbols];
        std::copy_n(counts, size, scaled);
        while (Lengths(scaled) > limit) {
            // Too deep: flatten the counts and try again.
            for (int s = 0; s < size; ++s) {
                scaled[s] = scaled[s] == 0 ? 0 : std::max<uint32_t>(1, scaled[s] >> 1);
            }
        }
        Assign();
    }

    // A code of `symbol` alone over `symbols`.
    void Single(int symbols, int symbol) {
        size = symbols;
        std::fill_n(length, size, 0);
        used = 1;
        only = symbol;
    }

    void Write(BitWriter& bits, int symbol) const {
        if (used > 1) {
            bits.Put(code[symbol], length[symbol]);
        }
    }

private:
    // Huffman's lengths: the leaves sorted by weight, then the two lightest
    // of leaves and merged nodes (which come in order) merged in turn.
    int Lengths(const uint32_t* counts) {
        struct Node {
            uint64_t weight;
            int left, right;  // children, or -1 and the symbol
        };
        Node nodes[2 * GreenSymbols];
        int leaves = 0;
        for (int s = 0; s < size; ++s) {
            if (counts[s] != 0) {
                nodes[leaves++] = {counts[s], -1, s};
            }
        }
        // Ties by symbol: an order every standard library's sort gives alike,
        // so that a session makes the same file natively and in the page.
        std::sort(nodes, nodes + leaves, [](const Node& a, const Node& b) {
            return a.weight < b.weight || (a.weight == b.weight && a.right < b.right);
        });
        int leaf = 0, merged = leaves, count = leaves;
        auto lightest = [&]() {
            if (leaf < leaves && (merged >= count || nodes[leaf].weight <= nodes[merged].weight)) {
                return leaf++;
            }
            return merged++;
        };
        while ((leaves - leaf) + (count - merged) > 1) {
            const int a = lightest(), b = lightest();
            nodes[count++] = {nodes[a].weight + nodes[b].weight, a, b};
        }
        // Depths from the root down: each merged node comes after its children.
        int depth[2 * GreenSymbols];
        depth[count - 1] = 0;
        int deepest = 0;
        for (int n = count - 1; n >= 0; --n) {
            if (nodes[n].left < 0) {
                length[nodes[n].right] = static_cast<uint8_t>(depth[n]);
                deepest = std::max(deepest, depth[n]);
            } else {
                depth[nodes[n].left] = depth[nodes[n].right] = depth[n] + 1;
            }
        }
        return deepest;
    }

    void Assign() {
        int perLength[MaxCodeLength + 1] = {};
        for (int s = 0; s < size; ++s) {
            ++perLength[length[s]];
        }
        perLength[0] = 0;
        int next[MaxCodeLength + 1] = {};
        for (int l = 1, c = 0; l <= MaxCodeLength; ++l) {
            c = (c + perLength[l - 1]) << 1;
            next[l] = c;
        }
        for (int s = 0; s < size; ++s) {
            if (const int l = length[s]; l != 0) {
                code[s] = static_cast<uint16_t>(ReversedCode(uint32_t(next[l]++), l));
            }
        }
    }
};

// A prefix code's lengths as the stream gives them: a simple code where one
// or two symbols below 256 are used, the code lengths coded otherwise.
void WriteCode(BitWriter& bits, const PrefixCode& pc) {
    const int size = pc.size;
    int symbols[2] = {0, 0}, n = 0;
    for (int s = 0; s < size && n <= 2; ++s) {
        if (pc.length[s] != 0 || (pc.used == 1 && s == pc.only)) {
            if (n < 2) {
                symbols[n] = s;
            }
            ++n;
        }
    }
    if (n == 0) {
        n = 1;  // nothing is coded with it: one symbol, 0
    }
    if (n <= 2 && symbols[0] < 256 && symbols[1] < 256) {
        bits.Put(1, 1);
        bits.Put(uint32_t(n - 1), 1);
        if (symbols[0] < 2) {
            bits.Put(0, 1);
            bits.Put(uint32_t(symbols[0]), 1);
        } else {
            bits.Put(1, 1);
            bits.Put(uint32_t(symbols[0]), 8);
        }
        if (n == 2) {
            bits.Put(uint32_t(symbols[1]), 8);
        }
        return;
    }
    uint8_t lengths[GreenSymbols];
    std::copy_n(pc.length, size, lengths);
    if (pc.used == 1) {
        lengths[pc.only] = 1;  // one symbol of length 1: read as taking no bits
    }
    // The lengths as code-length symbols: runs of zeros as 17 and 18,
    // repeats of the length before as 16.
    struct Token {
        uint8_t symbol, extra, extraBits;
    };
    Token tokens[GreenSymbols];
    int count = 0;
    for (int i = 0; i < size;) {
        const uint8_t l = lengths[i];
        int run = 1;
        while (i + run < size && lengths[i + run] == l) {
            ++run;
        }
        i += run;
        if (l == 0) {
            while (run >= 11) {
                const int r = std::min(run, 138);
                tokens[count++] = Token{18, uint8_t(r - 11), 7};
                run -= r;
            }
            if (run >= 3) {
                tokens[count++] = Token{17, uint8_t(run - 3), 3};
                run = 0;
            }
            for (; run > 0; --run) {
                tokens[count++] = Token{0, 0, 0};
            }
        } else {
            tokens[count++] = Token{l, 0, 0};
            --run;
            while (run >= 3) {
                const int r = std::min(run, 6);
                tokens[count++] = Token{16, uint8_t(r - 3), 2};
                run -= r;
            }
            for (; run > 0; --run) {
                tokens[count++] = Token{l, 0, 0};
            }
        }
    }
    uint32_t counts[19] = {};
    for (int i = 0; i < count; ++i) {
        ++counts[tokens[i].symbol];
    }
    PrefixCode lengthCode;
    lengthCode.Build(counts, 19, 7);
    if (lengthCode.used == 1) {
        lengthCode.length[lengthCode.only] = 1;  // coded as one bit, read as none
    }
    int written = 19;
    while (written > 4 && lengthCode.length[CodeLengthOrder[written - 1]] == 0) {
        --written;
    }
    bits.Put(0, 1);
    bits.Put(uint32_t(written - 4), 4);
    for (int i = 0; i < written; ++i) {
        bits.Put(lengthCode.length[CodeLengthOrder[i]], 3);
    }
    if (lengthCode.used == 1) {
        lengthCode.length[lengthCode.only] = 0;
    }
    bits.Put(0, 1);  // every symbol's length follows
    for (int i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        lengthCode.Write(bits, t.symbol);
        if (t.extraBits != 0) {
            bits.Put(t.extra, t.extraBits);
        }
    }
}

// A copy's length or distance as its prefix code and extra bits.
void PrefixOf(uint32_t value, int& prefix, int& extraBits, uint32_t& extra) {
    const uint32_t n = value - 1;
    if (n < 4) {
        prefix = int(n);
        extraBits = 0;
        extra = 0;
        return;
    }
    int high = 31;
    while ((n >> high) == 0) {
        --high;
    }
    const uint32_t second = n >> (high - 1) & 1;
    prefix = 2 * high + int(second);
    extraBits = high - 1;
    extra = n & ((1u << extraBits) - 1);
}

// One entropy-coded image of `pixels` (green carries the value; alpha,
// red and blue as given), with copies where `copies` allows.
struct Symbol {
    uint32_t argb;    // a literal's
    uint16_t length;  // a copy's, 0 for a literal
    uint16_t lengthExtra;
    uint8_t lengthPrefix, lengthExtraBits;
    uint8_t distancePrefix;  // of AboveCode or LeftCode, which take no extra bits
};

Symbol Literal(uint32_t argb) { return Symbol{argb, 0, 0, 0, 0, 0}; }

Symbol Copy(uint32_t length, uint32_t distanceCode) {
    int prefix, extraBits, distancePrefix, distanceExtraBits;
    uint32_t extra, distanceExtra;
    PrefixOf(length, prefix, extraBits, extra);
    PrefixOf(distanceCode, distancePrefix, distanceExtraBits, distanceExtra);
    return Symbol{0, uint16_t(length), uint16_t(extra), uint8_t(prefix), uint8_t(extraBits), uint8_t(distancePrefix)};
}

// Kept from frame to frame, so that a frame allocates nothing.
std::vector<uint32_t> packedPixels;
std::vector<Symbol> frameSymbols;

// The image of `symbols`; with `greenOnly`, each literal's alpha, red and
// blue are those of a packed pixel (0xFF, 0, 0), coded in no bits.
void WriteImage(BitWriter& bits, const std::vector<Symbol>& symbols, bool meta, bool greenOnly) {
    uint32_t green[GreenSymbols] = {}, distance[DistanceCodes] = {};
    uint32_t red[256], blue[256], alpha[256];
    if (!greenOnly) {
        std::fill_n(red, 256, 0);
        std::fill_n(blue, 256, 0);
        std::fill_n(alpha, 256, 0);
    }
    for (const Symbol& s : symbols) {
        if (s.length == 0) {
            ++green[s.argb >> 8 & 0xFF];
            if (!greenOnly) {
                ++red[s.argb >> 16 & 0xFF];
                ++blue[s.argb & 0xFF];
                ++alpha[s.argb >> 24];
            }
        } else {
            ++green[256 + s.lengthPrefix];
            ++distance[s.distancePrefix];
        }
    }
    bits.Put(0, 1);  // no colour cache
    if (meta) {
        bits.Put(0, 1);  // one set of codes for the whole image
    }
    PrefixCode codes[5];
    codes[0].Build(green, GreenSymbols, MaxCodeLength);
    if (greenOnly) {
        codes[1].Single(256, 0);
        codes[2].Single(256, 0);
        codes[3].Single(256, 0xFF);
    } else {
        codes[1].Build(red, 256, MaxCodeLength);
        codes[2].Build(blue, 256, MaxCodeLength);
        codes[3].Build(alpha, 256, MaxCodeLength);
    }
    codes[4].Build(distance, DistanceCodes, MaxCodeLength);
    for (const PrefixCode& c : codes) {
        WriteCode(bits, c);
    }
    for (const Symbol& s : symbols) {
        if (s.length == 0) {
            codes[0].Write(bits, int(s.argb >> 8 & 0xFF));
            if (!greenOnly) {
                codes[1].Write(bits, int(s.argb >> 16 & 0xFF));
                codes[2].Write(bits, int(s.argb & 0xFF));
                codes[3].Write(bits, int(s.argb >> 24));
            }
        } else {
            codes[0].Write(bits, 256 + s.lengthPrefix);
            bits.Put(s.lengthExtra, s.lengthExtraBits);
            codes[4].Write(bits, s.distancePrefix);
        }
    }
}

}  // namespace

void EncodePaletteLossless(const uint8_t* indices, int width, int height, const uint32_t* palette, int colours,
                           std::vector<uint8_t>& out) {
    // Up to 8 pixels packed in one, the first in the lowest bits.
    const int pack = colours <= 2 ? 3 : colours <= 4 ? 2 : colours <= 16 ? 1 : 0;
    const int bitsPerIndex = 8 >> pack;
    const int packedWidth = (width + (1 << pack) - 1) >> pack;
    const size_t total = size_t(packedWidth) * size_t(height);
    if (packedPixels.size() < total) {
        packedPixels.resize(total);
    }
    uint32_t* packed = packedPixels.data();
    // The palette in order of its colours' values, so that the steps from
    // one colour to the next are fewer and smaller (the clear one first).
    int order[256];
    for (int i = 0; i < colours; ++i) {
        order[i] = i;
    }
    std::sort(order, order + colours, [&](int a, int b) { return palette[a] < palette[b]; });
    uint8_t place[256];
    uint32_t sorted[256];
    for (int i = 0; i < colours; ++i) {
        place[order[i]] = static_cast<uint8_t>(i);
        sorted[i] = palette[order[i]];
    }
    palette = sorted;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = indices + size_t(y) * size_t(width);
        uint32_t* to = packed + size_t(y) * size_t(packedWidth);
        for (int p = 0; p < packedWidth; ++p) {
            uint32_t value = 0;
            for (int x = p << pack, k = 0; k < (1 << pack) && x < width; ++k, ++x) {
                value |= uint32_t{place[from[x]]} << (k * bitsPerIndex);
            }
            to[p] = 0xFF000000u | value << 8;
        }
    }
    // The packed pixels as literals and copies of the pixel to the left or
    // the one above, the longer run, greedily (copies from farther back
    // gave no smaller frames).
    std::vector<Symbol>& symbols = frameSymbols;
    symbols.clear();
    for (size_t i = 0; i < total;) {
        size_t left = 0, above = 0;
        if (i >= 1) {
            while (i + left < total && left < MaxCopy && packed[i + left] == packed[i + left - 1]) {
                ++left;
            }
        }
        if (i >= size_t(packedWidth)) {
            while (i + above < total && above < MaxCopy && packed[i + above] == packed[i + above - packedWidth]) {
                ++above;
            }
        }
        const size_t run = std::max(left, above);
        if (run >= MinCopy) {
            symbols.push_back(Copy(uint32_t(run), left > above ? LeftCode : AboveCode));
            i += run;
        } else {
            symbols.push_back(Literal(packed[i]));
            ++i;
        }
    }

    BitWriter bits(out);
    bits.Put(0x2F, 8);
    bits.Put(uint32_t(width - 1), 14);
    bits.Put(uint32_t(height - 1), 14);
    bits.Put(1, 1);  // alpha used
    bits.Put(0, 3);  // version 0
    // The palette: a transform, its colours each the difference from the one before.
    bits.Put(1, 1);
    bits.Put(3, 2);
    bits.Put(uint32_t(colours - 1), 8);
    std::vector<Symbol> paletteSymbols;
    for (int i = 0; i < colours; ++i) {
        const uint32_t before = i == 0 ? 0 : palette[i - 1];
        uint32_t delta = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            delta |= (((palette[i] >> shift) - (before >> shift)) & 0xFF) << shift;
        }
        paletteSymbols.push_back(Literal(delta));
    }
    WriteImage(bits, paletteSymbols, false, false);
    bits.Put(0, 1);  // no other transform
    WriteImage(bits, symbols, true, true);
    bits.Flush();
}
