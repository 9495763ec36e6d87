// SPDX-License-Identifier: MIT
// The session inside a picture: our deflate read back by zlib and zlib's
// read by our inflate; the chunk found, or a damaged one refused; and the
// real program's screenshots, read by libpng as the picture (at every scale
// and with --aspect) and by zlib as the session, which replays to it.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontends/session/picture_session.h"
#include "frontends/web/png_writer.h"
#include "support/files.h"
#include "support/png.h"
#include "support/process.h"

namespace {

std::string ZlibInflate(const std::vector<uint8_t>& z) {
    std::string out(1 << 20, '\0');
    for (;;) {
        uLongf size = out.size();
        int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, z.data(), z.size());
        if (result == Z_BUF_ERROR && out.size() < (1u << 28)) {
            out.resize(out.size() * 4);
            continue;
        }
        EXPECT_EQ(result, Z_OK);
        out.resize(size);
        return out;
    }
}

std::vector<uint8_t> ZlibDeflate(const std::string& text, int level) {
    uLongf size = compressBound(text.size());
    std::vector<uint8_t> z(size);
    EXPECT_EQ(compress2(z.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), level), Z_OK);
    z.resize(size);
    return z;
}

// Text of the kinds the codec meets: empty, a byte, a recording's lines,
// runs longer than a match (a distance of 1 overlapping itself), noise,
// bytes far apart in how often they come, and more than a window, so that
// old places drop out of the chains.
std::vector<std::pair<const char*, std::string>> Samples() {
    std::string recording = "# m13paint 0.1.0 session, format 1\nclock 10:00:00.00\n";
    std::mt19937 random(7);
    for (int i = 0; i < 40000; ++i) {
        recording += "wait " + std::to_string(random() % 5 + 1) + "\nmove " + std::to_string(int(random() % 7) - 3) +
                     " " + std::to_string(int(random() % 7) - 3) + "\n";
    }
    std::string noise(200000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // Byte k about half as often as byte k - 1: codes that would be deeper
    // than deflate allows.
    std::string skewed(300000, '\0');
    for (char& c : skewed) {
        c = static_cast<char>(std::countr_zero(static_cast<uint32_t>(random()) | 0x80000000u));
    }
    return {
        {"empty", ""},
        {"one byte", "w"},
        {"a recording", recording},
        {"a run", std::string(100000, 'a') + "b" + std::string(300, 'a')},
        {"noise", noise},
        {"noise and its repeat far back", noise.substr(0, 40000) + recording.substr(0, 30000) + noise.substr(0, 40000)},
        {"skewed", skewed}};
}

TEST(PictureCodec, ZlibReadsOurDeflateAndWeReadZlibsAtEveryLevel) {
    for (const auto& [name, text] : Samples()) {
        SCOPED_TRACE(name);
        // Natively zlib's at its best, and the page's own.
        EXPECT_EQ(ZlibInflate(ZlibCompress(text)), text);
        std::vector<uint8_t> ours = ZlibCompressOwn(text);
        EXPECT_EQ(ZlibInflate(ours), text);
        // Stored blocks, fixed and dynamic codes.
        for (int level : {0, 1, 6, 9}) {
            std::vector<uint8_t> theirs = ZlibDeflate(text, level);
            std::string back, error;
            ASSERT_TRUE(ZlibDecompress(theirs.data(), theirs.size(), SIZE_MAX, back, error)) << level << ": " << error;
            EXPECT_TRUE(back == text) << "level " << level;
        }
    }
}

TEST(PictureCodec, ADamagedOrOverlongStreamIsRefused) {
    const std::string text = Samples()[2].second;
    const std::vector<uint8_t> z = ZlibDeflate(text, 9);
    std::string back, error;
    // Cut anywhere, or one byte changed: refused, never read as something else.
    for (size_t cut : {size_t(0), size_t(3), z.size() / 2, z.size() - 1}) {
        EXPECT_FALSE(ZlibDecompress(z.data(), cut, SIZE_MAX, back, error)) << cut;
    }
    for (size_t at : {size_t(1), size_t(40), z.size() / 3, z.size() - 2}) {
        std::vector<uint8_t> bad = z;
        bad[at] ^= 0x10;
        EXPECT_FALSE(ZlibDecompress(bad.data(), bad.size(), SIZE_MAX, back, error)) << at;
    }
    EXPECT_FALSE(ZlibDecompress(z.data(), z.size(), text.size() - 1, back, error));
    EXPECT_EQ(error, "it is larger than the limit");
    EXPECT_TRUE(ZlibDecompress(z.data(), z.size(), text.size(), back, error));
}

std::vector<uint8_t> Frame() {
    std::vector<uint8_t> frame(64000);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i % 320 ^ i / 320 * 3);
    }
    return frame;
}

TEST(PictureSession, TheChunkIsFoundAndAnythingElseSaysWhy) {
    const std::vector<uint8_t> frame = Frame(), dac(768, 21);
    const std::string recording = "# m13paint 0.1.0 session, format 1\nwait 1\n";
    PngChoices with;
    with.session = recording;
    const std::vector<uint8_t> png = EncodeIndexedPng(frame.data(), dac.data(), with);
    std::string found, why;
    ASSERT_EQ(SessionFromPng(png.data(), png.size(), SIZE_MAX, found, why), PictureSession::Found) << why;
    EXPECT_EQ(found, recording);

    const std::vector<uint8_t> plain = EncodeIndexedPng(frame.data(), dac.data());
    EXPECT_EQ(SessionFromPng(plain.data(), plain.size(), SIZE_MAX, found, why), PictureSession::NoSession);
    const std::string text = "wait 1\n";
    EXPECT_EQ(SessionFromPng(reinterpret_cast<const uint8_t*>(text.data()), text.size(), SIZE_MAX, found, why),
              PictureSession::NotPng);

    // The chunk is the last before IEND (12 bytes): its data starts after
    // the keyword's stem.
    const size_t iend = png.size() - 12;
    const size_t chunk = iend - (SessionChunkData(recording).size() + 12);
    struct Damage {
        const char* name;
        size_t at;
        uint8_t flip;
        const char* why;
    };
    const Damage damages[] = {
        {"a byte of the stream", iend - 8, 0x01, "its session chunk is damaged"},
        {"the chunk's CRC", iend - 1, 0x01, "its session chunk is damaged"},
        {"a newer version", chunk + 8 + SessionKeywordStem.size(), '1' ^ '2', "its session is of a newer kind"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bad = png;
        bad[d.at] ^= d.flip;
        if (std::string(d.name) == "a newer version") {
            // A whole chunk of a newer version: its CRC made right again.
            uint32_t crc = static_cast<uint32_t>(crc32(0, bad.data() + chunk + 4, static_cast<uInt>(iend - chunk - 8)));
            for (int i = 0; i < 4; ++i) {
                bad[iend - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            }
        }
        EXPECT_EQ(SessionFromPng(bad.data(), bad.size(), SIZE_MAX, found, why), PictureSession::Damaged);
        EXPECT_TRUE(why.starts_with(d.why)) << why;
    }
}

// The frame row by row as the picture shows it: the size, and each pixel
// the frame's at the row and column it covers, with libpng's reading.
void ExpectScaled(const Png& png, const std::vector<uint8_t>& frame, int scale, bool aspect) {
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.width, 320u * scale);
    ASSERT_EQ(png.height, (aspect ? 240u : 200u) * scale);
    ASSERT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE);
    std::vector<int> rows(200);
    for (uint32_t y = 0; y < png.height; ++y) {
        const uint32_t source = y * 200 / png.height;
        ++rows[source];
        for (uint32_t x = 0; x < png.width; ++x) {
            ASSERT_EQ(png.pixels[y * png.width + x], frame[source * 320 + x / scale]) << x << "," << y;
        }
    }
    // Each frame row as tall as the next to within one.
    auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_LE(*high - *low, 1);
    EXPECT_GE(*low, scale);
}

TEST(PictureSession, ThePageWritesEveryScaleAndTheAspectAsTheNativeDumpsDo) {
    const std::vector<uint8_t> frame = Frame(), dac(768, 40);
    for (int scale : {1, 2, 5, 8}) {
        for (bool aspect : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (aspect ? " 4:3" : ""));
            PngChoices choices;
            choices.scale = scale;
            choices.aspect = aspect;
            ExpectScaled(DecodePng(EncodeIndexedPng(frame.data(), dac.data(), choices)), frame, scale, aspect);
        }
    }
}

// ---- The program's own pictures ---------------------------------------------

const char* const Drawing =
    "clock 10:00:00.00\nwait 2\nmove -60 -50\nwait 3\npress left\nwait 3\nmove 0 20\nwait 3\nrelease left\n"
    "wait 80\nkey space\nwait 5\nmove 30 0\nwait 2\nkey enter\nwait 40\n";

TEST(PictureSession, AScreenshotCarriesTheSessionThatReplaysToItAtEveryScale) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFile(dir.path() + "/s.txt", std::string(Drawing) + "screenshot raw\nscreenshot p.png\n"));
    struct Case {
        const char* options;
        int scale;
        bool aspect;
    };
    for (const Case& c : {Case{"", 1, false}, Case{"--png-scale 3", 3, false}, Case{"--aspect", 1, true},
                          Case{"--png-scale=5 --aspect", 5, true}}) {
        SCOPED_TRACE(c.options);
        RunOptions how;
        how.args = SplitWords(std::string("--headless --script s.txt ") + c.options);
        ProcessResult run = RunIn(dir, M13_BINARY, how);
        ASSERT_EQ(run.status, 3) << run.err;
        const std::vector<uint8_t> frame = ReadBytes(dir.path() + "/raw");
        const std::vector<uint8_t> file = ReadBytes(dir.path() + "/p.png");
        ExpectScaled(DecodePng(file), frame, c.scale, c.aspect);
        PngSessionChunk chunks = ReadSessionChunk(file);
        // The screen's pixels 1.2 times taller; the 4:3 picture's square.
        EXPECT_EQ(chunks.across * 5, chunks.down * (c.aspect ? 5 : 6));
        EXPECT_EQ(chunks.keyword, "m13paint session 1");
        ASSERT_TRUE(chunks.text.starts_with("# m13paint ")) << chunks.text;
        EXPECT_NE(chunks.text.find("\nkey enter\n"), std::string::npos);

        // The picture replays as its session, to a check of the picture
        // itself, and a screenshot added at its end is the same frame.
        ASSERT_TRUE(WriteFile(dir.path() + "/again.txt", chunks.text + "screenshot again\n"));
        RunOptions replay;
        replay.args = {"--headless", "--allow-dumps", "--script", "again.txt"};
        ProcessResult replayed = RunIn(dir, M13_BINARY, replay);
        EXPECT_EQ(replayed.status, 3) << replayed.err;
        EXPECT_EQ(ReadBytes(dir.path() + "/again"), frame);
        // And the PNG itself is taken as the script it carries.
        replay.args = {"--headless", "--script", "p.png"};
        replayed = RunIn(dir, M13_BINARY, replay);
        EXPECT_EQ(replayed.status, 3) << replayed.err;
        EXPECT_EQ(replayed.err.find("differs"), std::string::npos) << replayed.err;
    }
}

TEST(PictureSession, APictureWithoutASessionOrWithADamagedOneOrAnotherKindOfFileIsRefusedInOneLine) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFile(dir.path() + "/s.txt", std::string(Drawing) + "screenshot p.png\n"));
    RunOptions how;
    how.args = {"--headless", "--script", "s.txt"};
    ASSERT_EQ(RunIn(dir, M13_BINARY, how).status, 3);
    std::vector<uint8_t> good = ReadBytes(dir.path() + "/p.png");
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() - 20] ^= 0x40;  // inside the session chunk, before IEND
    const std::vector<uint8_t> frame = Frame(), dac(768, 1);
    const std::vector<uint8_t> plain = EncodeIndexedPng(frame.data(), dac.data());
    ASSERT_TRUE(WriteFile(dir.path() + "/damaged.png", std::string(damaged.begin(), damaged.end())));
    ASSERT_TRUE(WriteFile(dir.path() + "/plain.png", std::string(plain.begin(), plain.end())));
    // Another kind of picture: the start of a JPEG file.
    static const char jpeg[] = "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01";
    ASSERT_TRUE(WriteFile(dir.path() + "/photo.jpg", std::string(jpeg, sizeof jpeg - 1)));
    struct Case {
        const char* file;
        const char* line;
    };
    for (const Case& c : {Case{"plain.png", "m13paint: plain.png: not a recording or a picture with a session"},
                          Case{"photo.jpg", "m13paint: photo.jpg: not a recording or a picture with a session"},
                          Case{"damaged.png",
                               "m13paint: damaged.png: not a recording or a picture with a session (its session "
                               "chunk is damaged)"}}) {
        for (const char* mode : {"--script", "--replay", "--continue"}) {
            SCOPED_TRACE(std::string(c.file) + " " + mode);
            RunOptions refused;
            refused.args = {mode, c.file};
            refused.env = {"XDG_DATA_HOME=" + dir.path(), "SDL_VIDEODRIVER=dummy"};
            ProcessResult run = RunIn(dir, M13_BINARY, refused);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, std::string(c.line) + "\n");
        }
    }
}

}  // namespace
