// SPDX-License-Identifier: MIT
// Pictures and recordings as someone may send them: a picture's session is
// a recording, header line or not, so its dump lines write nothing unless
// allowed; and however small the file, what it unpacks to is read within
// the limit of its kind, compressed by gzip, inside a PNG, or both.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "frontends/session/picture_session.h"
#include "frontends/session/script_reading.h"
#include "support/files.h"
#include "support/process.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, which gets an #if of its own: a preprocessor that lacks it
// could not parse the call, even after a defined() check on the same line.
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// One line long, so whatever follows it in a session is counted one line further down.
const std::string Header = "# m13paint 0.1.0 session, format 1\n";

// `text` as gzip, or as a zlib stream, made by zlib a megabyte at a time.
std::string Squeeze(const std::string& lead, const std::string& piece, size_t pieces, bool gzip) {
    // The zeroed struct gives zlib its default allocators. Since `piece` is fed again for each
    // repeat, the unpacked text is never held whole here, however large it would be.
    z_stream z{};
    // Window bits of 15 ask for a zlib wrapper, and 16 more, 31, for a gzip one. Level 1 is the
    // fastest, and repeated lines still shrink well.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    std::vector<Bytef> buffer(1 << 16);
    auto feed = [&](const std::string& text, int flush) {
        // zlib's next_in may be a pointer to non-const, hence the cast; deflate only reads through
        // it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        // A buffer filled to the end may mean that more output is waiting, so deflate is called
        // again until it leaves room. By then it has taken all of `text`, which must stay alive
        // until that point.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(lead, Z_NO_FLUSH);
    for (size_t i = 0; i < pieces; ++i) {
        feed(piece, Z_NO_FLUSH);
    }
    // No new input, but Z_FINISH makes deflate write out what it still holds and the stream's
    // trailer; without it the result would be cut short.
    feed("", Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A 1 x 1 PNG carrying a session of `lead` and `pieces` times `piece`.
std::string SessionPng(const std::string& lead, const std::string& piece = "", size_t pieces = 0) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width 1 and height 1 as big-endian words, 8 bits a pixel, colour type 3 (palette), then the
    // default compression, filter and no interlace.
    const uint8_t header[13] = {0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0};
    AppendPngChunk(png, "IHDR", header, sizeof header);
    // Colour type 3 requires a palette ahead of the pixels; one black entry covers the single
    // index used.
    const uint8_t palette[3] = {0, 0, 0};
    AppendPngChunk(png, "PLTE", palette, sizeof palette);
    // The one row unpacks to two bytes: its filter type, 0, and the pixel's palette index, 0.
    const std::string pixels = Squeeze(std::string(2, '\0'), "", 0, false);
    AppendPngChunk(png, "IDAT", reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size());
    std::string chunk(SessionKeyword);
    chunk += std::string(2, '\0');  // the keyword's end, zlib
    // A zTXt chunk holds a zlib stream, so gzip stays false here even when the whole picture is
    // gzipped afterwards.
    chunk += Squeeze(lead, piece, pieces, false);
    AppendPngChunk(png, "zTXt", reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    AppendPngChunk(png, "IEND", nullptr, 0);
    return std::string(png.begin(), png.end());
}

std::string Gzip(const std::string& bytes) { return Squeeze(bytes, "", 0, true); }

ProcessResult Headless(const ScratchDir& dir, const std::string& file, bool allowDumps, long memoryLimit = -1) {
    RunOptions how;
    how.args = {"--headless", "--script", file};
    if (allowDumps) {
        // Goes in right after --headless, so that --script is still followed directly by its file.
        how.args.insert(how.args.begin() + 1, "--allow-dumps");
    }
    how.memoryLimit = memoryLimit;
    return RunIn(dir, M13_BINARY, how);
}

TEST(SentPicture, ItsSessionIsARecordingWhoseDumpsWriteOnlyWhenAllowedHeaderLineOrNot) {
    // No key ends the program, so a run that gets through these lines stops with status 3, the
    // script over and the program still running.
    const std::string lines = "wait 2\nscreenshot victim\n";
    struct Case {
        const char* file;
        std::string bytes;
        int line;  // of the screenshot
    };
    const Case cases[] = {{"evil.png", SessionPng(lines), 2},
                          {"evil.png.gz", Gzip(SessionPng(lines)), 2},
                          {"headed.png", SessionPng(Header + lines), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        dir.Write(c.file, c.bytes);
        // The name exists beforehand, so an unwanted write would show as changed contents; a check
        // for new names alone would miss it.
        dir.Write("victim", "mine");
        ProcessResult run = Headless(dir, c.file, false);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "m13paint: " + std::string(c.file) + ":" + std::to_string(c.line) +
                               ": a recording writes no files, and this one would write victim; --allow-dumps lets "
                               "it, for a file you trust\n");
        EXPECT_TRUE(ReadFile(dir.path() + "/victim") == "mine") << "the file it names is left as it was";
        EXPECT_TRUE(run.files.empty());
        run = Headless(dir, c.file, true);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(ReadFile(dir.path() + "/victim").size(), 64000u) << "allowed, the frame is written";
    }
}

// 256 MiB of waits in a few hundred kilobytes: on the way in, each is
// refused as soon as it passes its limit, in far less room than it would
// take whole.
TEST(SentPicture, ASessionPastTheLimitIsRefusedWithinLittleMemoryPlainGzippedOrInAPicture) {
    if (Sanitized) {
        GTEST_SKIP() << "an address space limit and the sanitizer's shadow memory exclude each other";
    }
    // Whole lines of 7 bytes, added until the text reaches 1 MiB: 149797 lines, 1048579 bytes. 256
    // such pieces therefore come to slightly more than 256 MiB.
    const std::string waits = [] {
        std::string text;
        while (text.size() < (1u << 20)) {
            text += "wait 1\n";
        }
        return text;
    }();
    const size_t pieces = 256;
    const std::string past = " MiB, the most read of a recording\n";
    struct Case {
        const char* file;
        std::string bytes;
        std::string says;
    };
    const Case cases[] = {
        {"big.png", SessionPng(Header, waits, pieces), ": its session is larger than 32" + past},
        {"big.png.gz", Gzip(SessionPng(Header, waits, pieces)), ": its session is larger than 32" + past},
        {"noheader.png", SessionPng("", waits, pieces), ": its session is larger than 32" + past},
        {"big.m13s.gz", Squeeze(Header, waits, pieces, true), ": larger than 32" + past},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The file as sent is far below the 32 MiB limit, so only its unpacked size can be the
        // reason for the refusal.
        ASSERT_LT(c.bytes.size(), 4u << 20);
        ScratchDir dir;
        dir.Write(c.file, c.bytes);
        // 128 MiB of address space is half of what the session unpacks to, so a reader that
        // unpacked it all before checking could not reach the expected message.
        const ProcessResult run = Headless(dir, c.file, true, 128L << 20);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "m13paint: " + std::string(c.file) + c.says);
        EXPECT_TRUE(run.files.empty());
    }
}

// Each limit to the byte: a file of its kind at the limit runs, one byte
// more is refused, whatever wraps it.
TEST(SentPicture, EachKindIsReadUpToItsLimitAndNoFurther) {
    // Returns exactly `size` bytes, which must exceed the lead and the wait line together. The
    // filler is comment lines, so the script still does just one wait.
    auto padded = [](const std::string& lead, uint64_t size) {
        std::string text = lead + "wait 1\n";
        const std::string pad = "# padding, as a long session's lines are\n";
        while (text.size() + pad.size() < size) {
            text += pad;
        }
        // The loop leaves 1 to 41 bytes to fill, 41 being the length of `pad`, so the subtraction
        // cannot wrap. With 41 left this adds 40 '#' and a line break; with 1 left, the line break
        // alone.
        text += std::string(size - text.size() - 1, '#') + "\n";
        return text;
    };
    struct Case {
        const char* file;
        std::string lead;
        uint64_t limit;
        const char* kind;
        bool picture;
    };
    // The picture has no header line and is still held to the recording limit, as its session
    // counts as a recording either way.
    const Case cases[] = {
        {"s.txt", "", MaxScriptBytes, "script", false},
        {"r.m13s", Header, MaxRecordingBytes, "recording", false},
        {"p.png", "", MaxRecordingBytes, "recording", true},
    };
    for (const Case& c : cases) {
        for (const uint64_t size : {c.limit, c.limit + 1}) {
            SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(size));
            const std::string text = padded(c.lead, size);
            ASSERT_EQ(text.size(), size);
            ScratchDir dir;
            // For a picture, `size` is the length of the unpacked session; the PNG around it is
            // much smaller.
            dir.Write(c.file, c.picture ? SessionPng(text) : text);
            const ProcessResult run = Headless(dir, c.file, false);
            if (size == c.limit) {
                EXPECT_EQ(run.status, 3) << run.err;
            } else {
                EXPECT_EQ(run.status, 2);
                // The shift turns bytes into the MiB of the message: 33554432 >> 20 is 32.
                EXPECT_EQ(run.err, "m13paint: " + std::string(c.file) +
                                       (c.picture ? ": its session is larger than " : ": larger than ") +
                                       std::to_string(c.limit >> 20) + " MiB, the most read of a " + c.kind + "\n");
            }
        }
    }
}

}  // namespace
