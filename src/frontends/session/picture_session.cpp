// SPDX-License-Identifier: MIT
#include "picture_session.h"

#include <algorithm>
#include <cstring>

#include "../bit_writer.h"
#include "../messages.h"
#include "frame_check.h"

#if !defined(__EMSCRIPTEN__)
#include <zlib.h>
#endif

namespace {

// ---- Deflate ---------------------------------------------------------------

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// The extra bits that follow a length symbol say how far the length lies above its base: 50 is
// index 17, base 43, with 7 in three bits.
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// The same for distances: 10 is symbol 6, base 9, with 1 in two bits.
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Two running sums, `a` of the bytes (from 1) and `b` of the values `a` takes. No bytes give 1;
// the one byte 97 gives a = b = 98, so 0x00620062.
uint32_t Adler32(const uint8_t* bytes, size_t size) {
    uint32_t a = 1, b = 0;
    while (size > 0) {
        // 5552 bytes keep b below 2^32 before the modulo.
        size_t n = std::min<size_t>(size, 5552);
        size -= n;
        while (n-- > 0) {
            a += *bytes++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return b << 16 | a;
}

// High byte first, the order that PNG's lengths and CRCs and zlib's closing checksum use, whatever
// the machine's own.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Reads four bytes at `p` unchecked: the caller makes sure they are there.
uint32_t GetBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Length and distance symbols, looked up once.
struct MatchCodes {
    uint8_t lengthSymbol[259];      // by length, 3..258: symbol - 257
    uint8_t distanceSymbol[32769];  // by distance 1..32768
    MatchCodes() {
        for (int s = 0; s < 29; ++s) {
            // A symbol covers the lengths from its base up to the next symbol's base: index 8
            // takes 11 and 12, index 9 takes 13 and 14.
            int top = s + 1 < 29 ? LengthBase[s + 1] : 259;
            for (int len = LengthBase[s]; len < top && len <= 258; ++len) {
                lengthSymbol[len] = static_cast<uint8_t>(s);
            }
        }
        // 258 has a symbol of its own without extra bits, though index 27 with five bits could
        // reach it too (227 + 31).
        lengthSymbol[258] = 28;
        for (int s = 0; s < 30; ++s) {
            int top = s + 1 < 30 ? DistanceBase[s + 1] : 32769;
            for (int d = DistanceBase[s]; d < top; ++d) {
                distanceSymbol[d] = static_cast<uint8_t>(s);
            }
        }
    }
};

// Filled on the first call and shared by the blocks after it.
const MatchCodes& Matches() {
    static const MatchCodes codes;
    return codes;
}

// The order in which a dynamic block gives the code lengths' own lengths.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman code lengths for `n` symbols of frequencies `freq`, none longer
// than `limit`: built by the two-queue method, and built again from halved
// frequencies while any is too long. At least two symbols are given a code,
// so that each code is complete.
void CodeLengths(std::vector<uint32_t> freq, int limit, uint8_t* lengths) {
    const int n = static_cast<int>(freq.size());
    int used = static_cast<int>(std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; }));
    // A text without matches uses no distance symbol: symbols 0 and 1 are then given a frequency
    // of 1 and get one bit each. Two leaves at least also mean that the tree below has a root to
    // join them.
    for (int i = 0; i < n && used < 2; ++i) {
        if (freq[i] == 0) {
            freq[i] = 1;
            ++used;
        }
    }
    for (;;) {
        std::vector<int> leaves;
        for (int i = 0; i < n; ++i) {
            if (freq[i] > 0) {
                leaves.push_back(i);
            }
        }
        // By rising frequency; a few hundred symbols at most, sorted in place.
        for (size_t k = 1; k < leaves.size(); ++k) {
            for (size_t j = k; j > 0 && freq[leaves[j - 1]] > freq[leaves[j]]; --j) {
                std::swap(leaves[j - 1], leaves[j]);
            }
        }
        const int m = static_cast<int>(leaves.size());
        // Nodes 0 to m - 1 are the leaves in sorted order, m to 2m - 2 the joined ones in the
        // order they are made; the last is the root, at depth 0.
        std::vector<uint64_t> weight(2 * m - 1);
        std::vector<int> parent(2 * m - 1, -1), depth(2 * m - 1, 0);
        for (int i = 0; i < m; ++i) {
            weight[i] = freq[leaves[i]];
        }
        // Leaves and joined nodes each come in rising weight: the lighter head joins.
        int leaf = 0, node = m;
        // Takes the lighter of the next leaf and the next joined node; `node >= made` means that
        // no joined node is waiting. A tie goes to the leaf, which keeps the tree flatter.
        // Frequencies 1, 1, 2, 4 join as 1+1, 2+2, 4+4 and give depths 3, 3, 2, 1.
        auto lightest = [&](int made) {
            return leaf < m && (node >= made || weight[leaf] <= weight[node]) ? leaf++ : node++;
        };
        for (int made = m; made < 2 * m - 1; ++made) {
            const int a = lightest(made), b = lightest(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        int longest = 0;
        // A parent is made after its children and so has a higher index: going down from just
        // below the root, its depth is known when a child asks for it.
        for (int i = 2 * m - 3; i >= 0; --i) {
            depth[i] = depth[parent[i]] + 1;
            longest = std::max(longest, depth[i]);
        }
        if (longest <= limit) {
            std::fill(lengths, lengths + n, 0);
            for (int i = 0; i < m; ++i) {
                lengths[leaves[i]] = static_cast<uint8_t>(depth[i]);
            }
            return;
        }
        // Halving brings the frequencies closer together and so the tree flatter. The `| 1` keeps
        // a used symbol from falling to 0 and losing its code. The loop ends, since at worst all
        // come down to 1: 286 equal symbols need 9 bits, 19 need 5, both within the limits asked
        // for.
        for (uint32_t& f : freq) {
            f = f > 0 ? (f >> 1) | 1 : 0;
        }
    }
}

// The canonical codes of `lengths`, bit-reversed as they are written.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
    uint16_t count[16] = {}, next[16] = {};
    for (int i = 0; i < n; ++i) {
        ++count[lengths[i]];
    }
    // Symbols without a code are counted at length 0 and must not push the first codes up.
    count[0] = 0;
    for (int len = 1, code = 0; len < 16; ++len) {
        // The first code of a length follows the last of the length before, one bit longer.
        // Lengths 2, 1, 3, 3 start at 0 for one bit, 10 for two and 110 for three, so the symbols
        // get 10, 0, 110, 111.
        code = (code + count[len - 1]) << 1;
        next[len] = static_cast<uint16_t>(code);
    }
    for (int i = 0; i < n; ++i) {
        codes[i] = lengths[i] != 0 ? static_cast<uint16_t>(ReversedCode(next[lengths[i]]++, lengths[i])) : 0;
    }
}

// One match or literal of the text: a literal is its byte; a match has its
// length (3 to 258) above bit 16 and its distance below.
using Token = uint32_t;
// A length of at least 3 puts a match at 0x30000 or above, so `t < 256` tells a literal from it.
// The largest distance, 32768, still fits below bit 16. Length 5 at distance 100 is 0x50064.
constexpr Token MakeMatch(int length, size_t distance) { return uint32_t(length) << 16 | uint32_t(distance); }

// `tokens` as one block with codes made for them.
void DynamicBlock(const std::vector<Token>& tokens, bool last, BitWriter& bits) {
    const MatchCodes& matches = Matches();
    std::vector<uint32_t> literalFreq(286), distanceFreq(30);
    for (Token t : tokens) {
        if (t < 256) {
            ++literalFreq[t];
        } else {
            ++literalFreq[257 + matches.lengthSymbol[t >> 16]];
            ++distanceFreq[matches.distanceSymbol[t & 0xFFFF]];
        }
    }
    literalFreq[256] = 1;  // the block's end
    // Both codes share one array: literals and lengths from 0, distances from 286.
    uint8_t lengths[286 + 30] = {};
    CodeLengths(literalFreq, 15, lengths);
    CodeLengths(distanceFreq, 15, lengths + 286);
    int literals = 286, distances = 30;
    // Unused symbols at the end are left out. The header gives the number less 257, so it can't go
    // below that; symbol 256 has a code in any case.
    while (literals > 257 && lengths[literals - 1] == 0) {
        --literals;
    }
    while (distances > 1 && lengths[286 + distances - 1] == 0) {
        --distances;
    }
    // The lengths of both codes in one run, repeats and zeros in short.
    std::vector<uint8_t> all(lengths, lengths + literals);
    all.insert(all.end(), lengths + 286, lengths + 286 + distances);
    std::vector<uint16_t> runs;  // symbol, and its extra bits above bit 8
    std::vector<uint32_t> runFreq(19);
    // A run may cross from the literal lengths into the distance lengths, as the decoder reads
    // them as one list.
    for (size_t i = 0; i < all.size();) {
        size_t same = 1;
        while (i + same < all.size() && all[i + same] == all[i]) {
            ++same;
        }
        size_t take = 1;
        uint16_t symbol = all[i];
        if (all[i] == 0 && same >= 11) {
            // Seven extra bits reach 11 + 127 = 138; what is left of a longer run is taken the
            // next time round.
            take = std::min<size_t>(same, 138);
            symbol = static_cast<uint16_t>(18 | (take - 11) << 8);
        } else if (all[i] == 0 && same >= 3) {
            // At most 10 here, as longer runs went the way above, so `take - 3` fits three bits.
            take = same;
            symbol = static_cast<uint16_t>(17 | (take - 3) << 8);
        } else if (i > 0 && all[i] == all[i - 1] && same >= 3) {
            // Symbol 16 repeats the length before it, so a run's first length goes out plainly.
            // Six lengths of 8 become an 8, then symbol 16 with 2 in its extra bits, for five
            // more.
            take = std::min<size_t>(same, 6);
            symbol = static_cast<uint16_t>(16 | (take - 3) << 8);
        }
        runs.push_back(symbol);
        ++runFreq[symbol & 0xFF];
        i += take;
    }
    uint8_t runLengths[19] = {};
    // Each of these lengths is written in three bits, so none may be above 7.
    CodeLengths(runFreq, 7, runLengths);
    int given = 19;
    // Trailing zeros in the order of CodeLengthOrder needn't be written; the header counts from 4,
    // so at least that many are.
    while (given > 4 && runLengths[CodeLengthOrder[given - 1]] == 0) {
        --given;
    }
    uint16_t literalCodes[286], distanceCodes[30], runCodes[19];
    CanonicalCodes(lengths, 286, literalCodes);
    CanonicalCodes(lengths + 286, 30, distanceCodes);
    CanonicalCodes(runLengths, 19, runCodes);

    bits.Put(last ? 1 : 0, 1);
    bits.Put(2, 2);  // codes of its own
    bits.Put(static_cast<uint32_t>(literals - 257), 5);
    bits.Put(static_cast<uint32_t>(distances - 1), 5);
    bits.Put(static_cast<uint32_t>(given - 4), 4);
    for (int i = 0; i < given; ++i) {
        bits.Put(runLengths[CodeLengthOrder[i]], 3);
    }
    // How many extra bits symbols 16, 17 and 18 carry; they must agree with the ranges the runs
    // were cut to above.
    static constexpr int RunExtra[3] = {2, 3, 7};
    for (uint16_t run : runs) {
        const int symbol = run & 0xFF;
        bits.Put(runCodes[symbol], runLengths[symbol]);
        if (symbol >= 16) {
            bits.Put(run >> 8, RunExtra[symbol - 16]);
        }
    }
    for (Token t : tokens) {
        if (t < 256) {
            bits.Put(literalCodes[t], lengths[t]);
            continue;
        }
        // Length 20 at distance 100 goes out as symbol 269 with 1 in two extra bits (20 - 19),
        // then distance symbol 13 with 3 in five (100 - 97).
        const int length = static_cast<int>(t >> 16);
        const size_t distance = t & 0xFFFF;
        const int l = matches.lengthSymbol[length];
        bits.Put(literalCodes[257 + l], lengths[257 + l]);
        if (LengthExtra[l] > 0) {
            bits.Put(static_cast<uint32_t>(length - LengthBase[l]), LengthExtra[l]);
        }
        const int d = matches.distanceSymbol[distance];
        bits.Put(distanceCodes[d], lengths[286 + d]);
        if (DistanceExtra[d] > 0) {
            bits.Put(static_cast<uint32_t>(distance - DistanceBase[d]), DistanceExtra[d]);
        }
    }
    // A reader knows the block is over by this symbol alone: no length is stored.
    bits.Put(literalCodes[256], lengths[256]);
}

constexpr int Window = 32768;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 258;
constexpr int HashBits = 15;
// How many earlier places a match is looked for at: recordings repeat
// short lines, found at once, and more costs time for little.
constexpr int ChainLimit = 24;
// A match shorter than this is passed over for a longer one a byte on.
constexpr int LazyLength = 32;
// Codes made again for each block of this many matches and literals.
constexpr size_t BlockTokens = 1 << 16;

// The top 15 bits of the product pick the chain. It reads three bytes, so the caller must have
// them; different bytes may share a hash, which is why matches are compared byte by byte.
uint32_t Hash3(const uint8_t* p) {
    return (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u >> (32 - HashBits);
}

}  // namespace

std::vector<uint8_t> ZlibCompress(std::string_view text) {
#if defined(__EMSCRIPTEN__)
    return ZlibCompressOwn(text);
#else
    // Natively zlib is at hand: its best, with codes made for the text.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    // compressBound gives the most the result can take, so compress2 has room enough; it sets
    // `size` to what it really used.
    std::vector<uint8_t> out(size);
    // zlib's lengths are uLong, 32 bits on some platforms; a longer text goes to our own coder, as
    // does one that zlib fails on.
    if (text.size() > 0xFFFFFFFFu || compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                                               static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return ZlibCompressOwn(text);
    }
    out.resize(size);
    return out;
#endif
}

// Each step looks for the longest earlier copy of the text at `i`, puts a match or a literal among
// the tokens, and enters the places passed in the chains. The tokens go out in blocks, followed by
// the checksum of the uncompressed text.
std::vector<uint8_t> ZlibCompressOwn(std::string_view text) {
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    std::vector<uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window; a multiple of 31
    out.reserve(size / 4 + 64);
    BitWriter bits(out);
    // `head` holds the newest place for each hash, -1 for none; `prev` holds for a place, modulo
    // Window, the one before it with the same hash. Following them goes from near to far.
    std::vector<int32_t> head(size_t(1) << HashBits, -1);
    std::vector<int32_t> prev(Window, -1);
    std::vector<Token> tokens;
    tokens.reserve(BlockTokens);
    // Positions past 2 GiB would overflow the chains: such text goes on in
    // literals only, which is still a whole stream.
    const size_t chained = std::min<size_t>(size, 0x7FFF0000);
    // The longest match for the text at `i` among the places chained.
    auto longest = [&](size_t i, int& bestLength, size_t& bestDistance) {
        // A length of 0 tells the caller that nothing was found.
        bestLength = 0;
        bestDistance = 0;
        // Hash3 needs three bytes, and places from `chained` on are not in the chains.
        if (i + MinMatch > chained) {
            return;
        }
        int32_t candidate = head[Hash3(in + i)];
        const size_t maxLength = std::min<size_t>(MaxMatch, size - i);
        for (int tries = 0; candidate >= 0 && tries < ChainLimit; ++tries) {
            size_t at = static_cast<size_t>(candidate);
            // No distance symbol reaches further, and the rest of the chain lies further back
            // still.
            if (i - at > Window) {
                break;
            }
            // To beat the best so far a candidate must also match at the byte after it, so one
            // look rules most others out early. The index stays inside the text, because a match
            // of maxLength ends the search.
            if (in[at + static_cast<size_t>(bestLength)] == in[i + static_cast<size_t>(bestLength)]) {
                size_t n = 0;
                // The copy may run into the text at `i` itself: a run of one byte is a match at
                // distance 1.
                while (n < maxLength && in[at + n] == in[i + n]) {
                    ++n;
                }
                // Only a longer match replaces the best, so among equals the nearest stays, whose
                // distance takes no more extra bits.
                if (static_cast<int>(n) > bestLength) {
                    bestLength = static_cast<int>(n);
                    bestDistance = i - at;
                    if (n == maxLength) {
                        break;
                    }
                }
            }
            int32_t next = prev[at % Window];
            if (next >= candidate) {
                break;  // a slot reused since
            }
            candidate = next;
        }
    };
    // Every place passed is put in the chains, for later matches.
    size_t chainedUpTo = 0;
    auto chainUpTo = [&](size_t end) {
        for (; chainedUpTo < end; ++chainedUpTo) {
            // The last two bytes start no group of three and are passed without being entered.
            if (chainedUpTo + MinMatch <= chained) {
                uint32_t h = Hash3(in + chainedUpTo);
                // The old head has to be saved as this place's link before the place becomes the
                // head, or the chain behind it is lost.
                prev[chainedUpTo % Window] = head[h];
                head[h] = static_cast<int32_t>(chainedUpTo);
            }
        }
    };
    auto put = [&](Token token) {
        tokens.push_back(token);
        // A full block is written as not the last; the one after the loop closes the stream, so it
        // is written even when it has no tokens.
        if (tokens.size() == BlockTokens) {
            DynamicBlock(tokens, false, bits);
            tokens.clear();
        }
    };
    size_t i = 0;
    while (i < size) {
        int length = 0;
        size_t distance = 0;
        longest(i, length, distance);
        // A short match waits a byte: one starting there may be longer.
        while (length >= MinMatch && length < LazyLength && i + 1 < size) {
            // Place `i` has to be in the chains before the search at `i + 1`, or a match at
            // distance 1 would be missed.
            chainUpTo(i + 1);
            int later = 0;
            size_t laterDistance = 0;
            longest(i + 1, later, laterDistance);
            // The match at `i` stays unless the later one is strictly longer. With 4 at `i` and 9
            // at `i + 1`, the byte at `i` goes out as a literal and the 9 is weighed against the
            // next byte in turn.
            if (later <= length) {
                break;
            }
            put(in[i]);
            ++i;
            length = later;
            distance = laterDistance;
        }
        if (length >= MinMatch) {
            put(MakeMatch(length, distance));
        } else {
            // Places that share a hash may agree in only one or two bytes, too few for a match:
            // one literal goes out and the search moves on by one.
            put(in[i]);
            length = 1;
        }
        i += static_cast<size_t>(length);
        chainUpTo(i);
    }
    DynamicBlock(tokens, true, bits);  // the last, empty when the text ended a block
    // The checksum begins on a whole byte, so the bits still held must go out first.
    bits.Flush();
    PutBig32(out, Adler32(in, size));
    return out;
}

// ---- Inflate ---------------------------------------------------------------

namespace {

// A canonical Huffman code for decoding: how many codes of each length, and
// the symbols in code order.
struct Huffman {
    uint16_t count[16] = {};
    uint16_t symbol[320] = {};
    // False for lengths that over-fill the code (an incomplete one is allowed,
    // as a stream of one distance code has it).
    bool Build(const uint8_t* lengths, int n) {
        std::fill(std::begin(count), std::end(count), 0);
        for (int i = 0; i < n; ++i) {
            ++count[lengths[i]];
        }
        count[0] = 0;
        // `left` counts the codes still free at each length: it doubles with each bit and loses
        // those taken. Three codes of one bit leave 2 - 3 = -1 and are refused.
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = left * 2 - count[len];
            if (left < 0) {
                return false;
            }
        }
        uint16_t offset[16] = {};
        for (int len = 1; len < 15; ++len) {
            // Where each length's symbols begin in `symbol`. Lengths 2, 1, 3, 3 give starts 0, 1,
            // 2 and the order 1, 0, 2, 3.
            offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
        }
        for (int i = 0; i < n; ++i) {
            if (lengths[i] != 0) {
                symbol[offset[lengths[i]]++] = static_cast<uint16_t>(i);
            }
        }
        return true;
    }
};

// Decodes a bare deflate stream bit by bit. The output is also the window that matches copy from,
// so `out` must be empty at the start. The block readers return false on bad data; `overrun_` and
// `tooLarge_` tell Run the rest.
class Inflater {
public:
    Inflater(const uint8_t* in, size_t size, size_t limit, std::string& out)
        : in_(in), size_(size), limit_(limit), out_(out) {}

    bool Run(std::string& error) {
        bool last = false;
        while (!last) {
            last = Bits(1) == 1;
            uint32_t type = Bits(2);
            bool ok = type == 0 ? Stored() : type == 1 ? FixedBlock() : type == 2 ? DynamicBlock() : false;
            // Bits gives 0 when the input runs out, which can pass for real data, so the flag is
            // looked at after each block too.
            if (!ok || overrun_) {
                // SessionFromPng tells the two failures apart by comparing this very text with
                // LargerThanLimit.
                error = tooLarge_ ? std::string(LargerThanLimit) : Say(Text::CompressedDataDamaged);
                return false;
            }
        }
        // Bits takes a byte only when it needs one, so whatever it still holds is padding of the
        // last byte, and `at_` is where the checksum begins.
        used_ = at_;
        return true;
    }
    size_t Used() const { return used_; }

private:
    // The next `need` bits, the first in the lowest place. A need of 0 reads nothing and gives 0,
    // which symbols without extra bits rely on.
    uint32_t Bits(int need) {
        while (count_ < need) {
            if (at_ >= size_) {
                overrun_ = true;
                return 0;
            }
            acc_ |= uint32_t(in_[at_++]) << count_;
            count_ += 8;
        }
        uint32_t v = acc_ & ((1u << need) - 1);
        acc_ >>= need;
        count_ -= need;
        return v;
    }
    // Takes a bit at a time; `first` is the first code of the current length and `index` its place
    // in `symbol`. With lengths 2, 1, 3, 3 the bits 1, 0 pass the one-bit code, then meet first =
    // 2 at index 1: symbol 0. Gives -1 when the input ends or no code fits.
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(Bits(1));
            if (overrun_) {
                return -1;
            }
            int n = h.count[len];
            if (code - n < first) {
                return h.symbol[index + (code - first)];
            }
            index += n;
            first += n;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }
    // Asked before anything is appended, so the output doesn't pass the limit even for a moment.
    bool Room(size_t n) {
        if (out_.size() + n > limit_) {
            tooLarge_ = true;
            return false;
        }
        return true;
    }
    bool Stored() {
        // Fewer than eight bits are held between reads, so only the rest of the current byte is
        // dropped.
        acc_ = 0;
        count_ = 0;  // to the byte
        if (size_ - at_ < 4) {
            return false;
        }
        uint32_t len = in_[at_] | uint32_t(in_[at_ + 1]) << 8;
        uint32_t inverse = in_[at_ + 2] | uint32_t(in_[at_ + 3]) << 8;
        at_ += 4;
        // The length comes twice, the second time inverted; the input and the room are checked
        // before a byte is copied.
        if ((len ^ 0xFFFF) != inverse || size_ - at_ < len || !Room(len)) {
            return false;
        }
        out_.append(reinterpret_cast<const char*>(in_ + at_), len);
        at_ += len;
        return true;
    }
    bool FixedBlock() {
        static const auto codes = [] {
            std::pair<Huffman, Huffman> c;
            uint8_t lengths[288];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            // Symbols 286 and 287 take part only to fill the code; Codes refuses them, as it does
            // the two five-bit distance codes left without a symbol.
            std::fill(lengths + 280, lengths + 288, 8);
            c.first.Build(lengths, 288);
            std::fill(lengths, lengths + 30, 5);
            c.second.Build(lengths, 30);
            return c;
        }();
        return Codes(codes.first, codes.second);
    }
    bool DynamicBlock() {
        static constexpr uint8_t Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        int literals = static_cast<int>(Bits(5)) + 257;
        int distances = static_cast<int>(Bits(5)) + 1;
        int lengthCodes = static_cast<int>(Bits(4)) + 4;
        // Five bits could say up to 288 and 32, more than there are symbols that mean something.
        // With this check 286 + 30 = 316 lengths fit the array.
        if (literals > 286 || distances > 30) {
            return false;
        }
        uint8_t lengths[320] = {};
        for (int i = 0; i < lengthCodes; ++i) {
            lengths[Order[i]] = static_cast<uint8_t>(Bits(3));
        }
        Huffman lengthCode;
        if (!lengthCode.Build(lengths, 19)) {
            return false;
        }
        std::fill(std::begin(lengths), std::end(lengths), 0);
        int n = 0;
        while (n < literals + distances) {
            int sym = Decode(lengthCode);
            if (sym < 0) {
                return false;
            }
            if (sym < 16) {
                lengths[n++] = static_cast<uint8_t>(sym);
                continue;
            }
            uint8_t value = 0;
            int repeat;
            if (sym == 16) {
                // There is no length before the first to repeat.
                if (n == 0) {
                    return false;
                }
                value = lengths[n - 1];
                repeat = 3 + static_cast<int>(Bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(Bits(3));
            } else {
                repeat = 11 + static_cast<int>(Bits(7));
            }
            // A repeat may cross from the literals into the distances, but not go past the end of
            // both.
            if (n + repeat > literals + distances) {
                return false;
            }
            while (repeat-- > 0) {
                lengths[n++] = value;
            }
        }
        if (lengths[256] == 0) {
            return false;  // no end of block
        }
        Huffman lit, dist;
        // The distance lengths follow right after the literals given, not at a fixed place as in
        // the encoder's array.
        return lit.Build(lengths, literals) && dist.Build(lengths + literals, distances) && Codes(lit, dist);
    }
    bool Codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            int sym = Decode(lit);
            if (sym < 0) {
                return false;
            }
            if (sym < 256) {
                if (!Room(1)) {
                    return false;
                }
                out_.push_back(static_cast<char>(sym));
                continue;
            }
            if (sym == 256) {
                return true;
            }
            sym -= 257;
            if (sym >= 29) {
                return false;
            }
            size_t len = LengthBase[sym] + Bits(LengthExtra[sym]);
            int d = Decode(dist);
            if (d < 0 || d >= 30) {
                return false;
            }
            size_t distance = DistanceBase[d] + Bits(DistanceExtra[d]);
            // A distance can't reach back before the first byte written. The overrun is checked
            // here because the extra bits may have come back as 0.
            if (overrun_ || distance > out_.size() || !Room(len)) {
                return false;
            }
            size_t from = out_.size() - distance;
            if (distance >= len) {
                out_.append(out_, from, len);
            } else {
                // The copy reads bytes it has just written, so it goes one by one: after "ab",
                // length 5 at distance 2 adds "ababa".
                for (size_t k = 0; k < len; ++k) {
                    out_.push_back(out_[from + k]);
                }
            }
        }
    }

    const uint8_t* in_;
    size_t size_;
    size_t limit_;
    std::string& out_;
    size_t at_ = 0;
    size_t used_ = 0;
    // The low `count_` bits of `acc_` are those read from the input but not yet used.
    uint32_t acc_ = 0;
    int count_ = 0;
    bool overrun_ = false;
    bool tooLarge_ = false;
};

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// On false, `out` may hold the part decoded so far; the caller must not take it for the text.
bool ZlibDecompress(const uint8_t* z, size_t size, size_t limit, std::string& out, std::string& error) {
    out.clear();
    // Deflate with a window of at most 32 KiB, no preset dictionary, and a
    // header that is a multiple of 31.
    if (size < 6 || (z[0] & 0x0F) != 8 || (z[0] >> 4) > 7 || (z[1] & 0x20) != 0 ||
        (uint32_t(z[0]) << 8 | z[1]) % 31 != 0) {
        error = Say(Text::CompressedDataDamaged);
        return false;
    }
    // Room for the most it can hold, taken only as it is written: never a
    // copy of all of it to grow. Deflate makes at most 258 bytes of two bits.
    out.reserve(size < limit / 1032 ? size * 1032 : limit);
    // The two header bytes are passed over here and added again to find the checksum's place.
    Inflater inflater(z + 2, size - 2, limit, out);
    if (!inflater.Run(error)) {
        return false;
    }
    size_t end = 2 + inflater.Used();
    // The checksum is of the decoded text, so it also finds damage that still decodes. Used() is
    // at most size - 2, so `size - end` doesn't wrap.
    if (size - end < 4 || GetBig32(z + end) != Adler32(reinterpret_cast<const uint8_t*>(out.data()), out.size())) {
        error = Say(Text::CompressedDataDamaged);
        return false;
    }
    // The reserve was a guess from above: 10 MB of text in a reserve of 30 MB has the rest given
    // back, in one of 15 MB it stays.
    if (out.capacity() - out.size() > out.size()) {
        out.shrink_to_fit();
    }
    return true;
}

// `data` must not lie inside `png`, whose buffer may move as it grows.
void AppendPngChunk(std::vector<uint8_t>& png, std::string_view type, const uint8_t* data, size_t size) {
    PutBig32(png, static_cast<uint32_t>(size));
    // An index and not a pointer, for the same reason.
    size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data, data + size);
    // The CRC covers the type and the data, not the length.
    PutBig32(png, Crc32(0, png.data() + start, png.size() - start));
}

std::vector<uint8_t> SessionChunkData(std::string_view recording) {
    std::vector<uint8_t> data(SessionKeyword.begin(), SessionKeyword.end());
    data.push_back(0);  // the keyword's end
    data.push_back(0);  // compression method: zlib
    std::vector<uint8_t> z = ZlibCompress(recording);
    data.insert(data.end(), z.begin(), z.end());
    return data;
}

bool LooksLikePng(const uint8_t* bytes, size_t size) {
    return size >= sizeof Signature && std::memcmp(bytes, Signature, sizeof Signature) == 0;
}

// Walks the chunks from the signature on; the first one whose keyword begins with our stem decides
// the result. Without such a chunk, `recording` and `error` are left as they were.
PictureSession SessionFromPng(const uint8_t* png, size_t size, size_t limit, std::string& recording,
                              std::string& error) {
    if (!LooksLikePng(png, size)) {
        return PictureSession::NotPng;
    }
    size_t at = sizeof Signature;
    // A chunk without data takes 12 bytes: length, type and CRC of four each. `at` doesn't pass
    // `size`, so the subtraction doesn't wrap.
    while (size - at >= 12) {
        uint32_t length = GetBig32(png + at);
        const uint8_t* type = png + at + 4;
        if (length > size - at - 12) {
            break;  // cut short: no chunk of ours past here
        }
        const uint8_t* data = type + 4;
        const bool ours = std::memcmp(type, "zTXt", 4) == 0 && length > SessionKeywordStem.size() &&
                          std::memcmp(data, SessionKeywordStem.data(), SessionKeywordStem.size()) == 0;
        if (ours) {
            // The stored CRC comes right after the data; the four more bytes are the type.
            if (Crc32(0, type, size_t(length) + 4) != GetBig32(data + length)) {
                error = Say(Text::SessionChunkDamaged);
                return PictureSession::Damaged;
            }
            const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, length));
            // The keyword's end and the method byte after it must both lie inside the chunk.
            if (end == nullptr || static_cast<size_t>(end - data) + 2 > length) {
                error = Say(Text::SessionChunkDamaged);
                return PictureSession::Damaged;
            }
            std::string_view keyword(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
            // The stem fits but the whole does not: a recording of another format, reported by its
            // keyword and not as damage to the bytes.
            if (keyword != SessionKeyword) {
                error = Say(Text::SessionOfNewerKind, {keyword});
                return PictureSession::Damaged;
            }
            if (end[1] != 0) {
                error = Say(Text::SessionChunkDamaged);
                return PictureSession::Damaged;
            }
            const uint8_t* z = end + 2;
            if (!ZlibDecompress(z, length - static_cast<size_t>(z - data), limit, recording, error)) {
                // Must be found out before `error` is wrapped in the longer message below.
                const bool tooLarge = error == LargerThanLimit;
                // A part of a recording must not pass for one, and its memory may be large.
                recording.clear();
                recording.shrink_to_fit();
                error = Say(Text::SessionChunkFault, {error});
                return tooLarge ? PictureSession::TooLarge : PictureSession::Damaged;
            }
            return PictureSession::Found;
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        // Stays within `size`, as the length was checked above.
        at += size_t(length) + 12;
    }
    return PictureSession::NoSession;
}

PictureSize ScaledPictureSize(int scale, bool aspect) {
    // With `aspect` the 200 lines are stretched to 240, so 320 across shows as 4:3.
    return PictureSize{320u * static_cast<uint32_t>(scale), (aspect ? 240u : 200u) * static_cast<uint32_t>(scale)};
}

void ScaledPictureRow(const uint8_t* frame, int scale, bool aspect, uint32_t y, uint8_t* row) {
    const uint32_t height = ScaledPictureSize(scale, aspect).height;
    // The division comes before the last factor and gives a whole line. At scale 1 with `aspect`,
    // y = 5 gives 1000 / 240 = 4 and y = 6 gives 5: six rows show five lines, one of them twice.
    // `y` must be below the height.
    const uint8_t* source = frame + size_t(y) * 200 / height * 320;
    if (scale == 1) {
        std::memcpy(row, source, 320);
        return;
    }
    // A plain loop: a call for a few bytes each costs more than the bytes.
    for (int x = 0; x < 320; ++x) {
        for (int k = 0; k < scale; ++k) {
            // `row` needs 320 * scale bytes.
            row[x * scale + k] = source[x];
        }
    }
}

std::vector<uint8_t> PixelAspectData(bool aspect) {
    // Pixels per unit across, then down; unit 0: only their ratio counts.
    std::vector<uint8_t> data;
    // A stretched picture already has square pixels. An unstretched one has pixels 1/6 wide and
    // 1/5 high, so 320 by 200 shows as 53.3 by 40, which is 4:3.
    PutBig32(data, aspect ? 1 : 6);
    PutBig32(data, aspect ? 1 : 5);
    data.push_back(0);
    return data;
}
