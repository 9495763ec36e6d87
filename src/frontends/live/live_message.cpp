// SPDX-License-Identifier: MIT
#include "live_message.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The sealed text's first byte: the version over its flags.
constexpr uint8_t Version = 1;
// The flags share the first byte's low four bits with the version above them: a whole message in
// compact form starts 1 << 4 | 1 | 2 = 0x13, a compact part 0x11.
constexpr uint8_t CompactFlag = 1, DeflatedFlag = 2;
constexpr size_t TagBytes = 16;

// The compact form's ops (docs/headless-script.md).
enum Op : uint8_t { Line = 0, Wait = 1, MoveBy = 3, Press = 4, Release = 7, Key = 10, Check = 11, Step = 16 };

// Seven bits a byte, the lowest first, with the top bit set on a byte that another follows: 300
// becomes 0xAC 0x02, and 0 still takes one byte.
void Varint(std::string& out, uint64_t v) {
    for (; v >= 0x80; v >>= 7) out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    out.push_back(static_cast<char>(v));
}
// Folds the sign into the lowest bit so that small moves either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3. Number's bound keeps the differences passed here far from overflowing when
// doubled.
void Zigzag(std::string& out, int64_t v) { Varint(out, v < 0 ? static_cast<uint64_t>(-2 * v - 1) : 2 * v); }

// A number as the compact form takes one: 0, or up to ten digits with an
// optional minus and no leading zero, below 2^31 either way.
std::optional<int64_t> Number(std::string_view text) {
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    const size_t digits = text.size() - at;
    // "-0" and "007" are refused because their value alone would not give back the same bytes;
    // CompactForm then keeps such a line as it is.
    if (digits == 0 || digits > 10 || (text[at] == '0' && (digits > 1 || at == 1))) {
        return std::nullopt;
    }
    int64_t v = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        v = v * 10 + (text[at] - '0');
    }
    // Ten digits cannot overflow 64 bits, so one test after the loop is enough. It looks at the
    // size before the sign, so -2^31 is refused as well.
    if (v >= (int64_t{1} << 31)) return std::nullopt;
    return text[0] == '-' ? -v : v;
}

// "WORD A B" split at single spaces: false unless it is `word` and exactly
// two more words.
bool TwoAfter(std::string_view line, std::string_view word, std::string_view& a, std::string_view& b) {
    if (line.size() <= word.size() || !line.starts_with(word) || line[word.size()] != ' ') return false;
    line.remove_prefix(word.size() + 1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    a = line.substr(0, space);
    b = line.substr(space + 1);
    return !a.empty() && !b.empty() && b.find(' ') == std::string_view::npos;
}

bool MoveTo(std::string_view line, int64_t& x, int64_t& y) {
    std::string_view a, b;
    if (!TwoAfter(line, "move", a, b)) return false;
    auto nx = Number(a), ny = Number(b);
    if (!nx || !ny) return false;
    x = *nx;
    y = *ny;
    return true;
}

// The index is added to Press or Release, so this order is part of the format: "press middle" is 4
// + 2 = 6, "release left" is 7.
int ButtonIndex(std::string_view name) { return name == "left" ? 0 : name == "right" ? 1 : name == "middle" ? 2 : -1; }

// Raw deflate, as the page's deflate-raw streams read it.
bool Deflate(std::string_view in, std::string& out) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // The bound covers the worst case for this input, which lets a single call with Z_FINISH
    // complete the stream.
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return done == Z_STREAM_END;
}

}  // namespace

std::string Base64url(std::string_view bytes) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (unsigned char c : bytes) {
        bits = (bits << 8) | c;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out.push_back(Digits[(bits >> held) & 63]);
        }
    }
    // Two or four bits may be left over; they are filled with zeros on the right. The single byte
    // 0xFF gives "_w", and 16 bytes give 22 characters.
    if (held > 0) out.push_back(Digits[(bits << (6 - held)) & 63]);
    return out;
}

bool RandomBytes(size_t count, std::string& out) {
    out.assign(count, '\0');
    return RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) == 1;
}

// Turns each line into an op, or a wait and the move after it into one. Moves are differences from
// the last position, which starts at 0, 0 on every call: the first move of a part is therefore
// coded from 0, 0 too, not from where the message before it ended. A line that would not come back
// byte for byte from an op is kept whole under Line.
std::optional<std::string> CompactForm(std::string_view text) {
    if (text.empty() || text.back() != '\n') return std::nullopt;
    std::vector<std::string_view> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::string out;
    out.reserve(text.size() / 4);
    int64_t px = 0, py = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // The test below may fill these from the next line's move and still fail; px and py change
        // only once a move is really written.
        int64_t x = 0, y = 0;
        // A wait of one retrace and a move of at most a step each way: one byte.
        if (line == "wait 1" && i + 1 < lines.size() && MoveTo(lines[i + 1], x, y) && std::llabs(x - px) <= 1 &&
            std::llabs(y - py) <= 1) {
            // The nine steps take the values 16 to 24: one right and one up (1, -1) is 16 + 3 * 2
            // + 0 = 22.
            out.push_back(static_cast<char>(Step + 3 * (x - px + 1) + (y - py + 1)));
            px = x;
            py = y;
            ++i;
            continue;
        }
        std::string_view a, b;
        std::optional<int64_t> n;
        if (line.starts_with("wait ") && (n = Number(line.substr(5))) && *n >= 0) {
            out.push_back(Wait);
            Varint(out, static_cast<uint64_t>(*n));
        } else if (MoveTo(line, x, y)) {
            out.push_back(MoveBy);
            Zigzag(out, x - px);
            Zigzag(out, y - py);
            px = x;
            py = y;
        } else if (line.starts_with("press ") && ButtonIndex(line.substr(6)) >= 0) {
            out.push_back(static_cast<char>(Press + ButtonIndex(line.substr(6))));
        } else if (line.starts_with("release ") && ButtonIndex(line.substr(8)) >= 0) {
            out.push_back(static_cast<char>(Release + ButtonIndex(line.substr(8))));
        } else if (TwoAfter(line, "key", a, b) && Number(a) && *Number(a) >= 0 && *Number(a) < 256 && Number(b) &&
                   *Number(b) >= 0 && *Number(b) < 256) {
            out.push_back(Key);
            out.push_back(static_cast<char>(*Number(a)));
            out.push_back(static_cast<char>(*Number(b)));
        } else if (line.size() == 16 && line.starts_with("check 0x") &&
                   line.find_first_not_of("0123456789abcdef", 8) == std::string_view::npos) {
            out.push_back(Check);
            // Copied to a string because strtoul needs a terminator, which a view into the text
            // lacks. Only lowercase digits get here, since the value cannot tell which case was
            // written.
            const uint32_t v = static_cast<uint32_t>(std::strtoul(std::string(line.substr(8)).c_str(), nullptr, 16));
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
        } else {
            out.push_back(Line);
            // The length stands in for the line's end, which is not stored.
            Varint(out, line.size());
            out.append(line);
        }
    }
    return out;
}

// GCM needs a nonce never used before with the same key, and keeping to that is the caller's part:
// LiveConnection::Write raises its counter before each call, so a failed one uses up its number
// too.
std::string SealLiveMessage(std::string_view key, LiveKind kind, const uint8_t (&nonce)[LiveNonceBytes], uint64_t from,
                            uint64_t runsTo, std::string_view text) {
    if (key.size() != LiveKeyBytes) return "";
    // A part may carry no text, when only `runsTo` has moved on; it then goes without the compact
    // flag.
    std::optional<std::string> small = text.empty() ? std::nullopt : CompactForm(text);
    std::string body = small ? std::move(*small) : std::string(text);
    uint8_t flags = small ? CompactFlag : 0;
    if (kind == LiveKind::Whole) {
        std::string deflated;
        if (!Deflate(body, deflated)) return "";
        body = std::move(deflated);
        flags |= DeflatedFlag;
    }
    std::string plain(1, static_cast<char>(Version << 4 | flags));
    // `from` counts bytes of the recording's text, not of its compact form.
    Varint(plain, from);
    Varint(plain, runsTo);
    plain += body;

    // The head the relay and the viewer read: the kind, and the nonce or its counter.
    const uint8_t kindByte = static_cast<uint8_t>(kind);
    std::string out(1, static_cast<char>(kindByte));
    // A part shows only the counter's four bytes, so its reader must have kept the prefix from the
    // connection's whole message, which the sender sends first. The head is 13 bytes for a whole
    // message and 5 for a part.
    const size_t nonceShown = kind == LiveKind::Whole ? 0 : LivePrefixBytes;
    out.append(reinterpret_cast<const char*>(nonce) + nonceShown, LiveNonceBytes - nonceShown);
    const size_t head = out.size();
    // Sized in full before `sealed` points into it, as growing the string later could move its
    // bytes. GCM's output is as long as its input, and the tag follows it.
    out.resize(head + plain.size() + TagBytes);

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    auto* sealed = reinterpret_cast<unsigned char*>(out.data() + head);
    int written = 0, last = 0;
    // The kind is sealed in as additional data: a part cannot pass for a whole one.
    if (!cipher ||
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           nonce) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &written, &kindByte, 1) != 1 ||
        EVP_EncryptUpdate(cipher.get(), sealed, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(cipher.get(), sealed + written, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, sealed + plain.size()) != 1) {
        return "";
    }
    return out;
}
