// SPDX-License-Identifier: MIT
// The ROM font against its sources: every glyph that m13paint-draw draws is
// the console font's glyph of that code page 437 character, or the one named
// in assets/font_overrides.txt. The font is read here with a reader of our
// own and the code page through the C library's converter, not through the
// generator's table, so a slip in either shows.
#include <gtest/gtest.h>
#include <iconv.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

using Glyph = std::array<uint8_t, 8>;

// The console font: code point -> glyph, from its Unicode table (the first
// glyph that claims a code point; sequences after FFFE are not single ones).
std::map<uint32_t, Glyph> ReadConsoleFont(const char* path) {
    // An empty map stands for a file that cannot be opened or is not the expected font; the
    // caller's size check catches it.
    std::map<uint32_t, Glyph> font;
    std::vector<uint8_t> d;
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) return font;
    uint8_t chunk[4096];
    int n = 0;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0) d.insert(d.end(), chunk, chunk + n);
    gzclose(f);
    // The length test comes first so that the four header bytes can be read. The rest asks for the
    // two magic bytes of a version 1 PSF, glyphs 8 rows high, and the mode bit of value 2, without
    // which there is no Unicode table.
    if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] != 8 || (d[2] & 2) == 0) return font;
    const size_t count = (d[2] & 1) ? 512 : 256;
    // The table follows the bitmaps: with 512 glyphs it starts at 4 + 8 * 512 = 4100. Reaching an
    // entry there implies that the bitmaps are whole, so the glyph copy below stays in range.
    size_t at = 4 + 8 * count;
    for (size_t g = 0; g < count; ++g) {
        bool sequence = false;
        while (at + 1 < d.size()) {
            const uint32_t u = d[at] | d[at + 1] << 8;
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) sequence = true;
            // The flag holds until this glyph's FFFF, so code points inside sequences are consumed
            // but not recorded; a code point claimed earlier keeps its first glyph.
            if (sequence || font.count(u) != 0) continue;
            Glyph glyph;
            for (size_t r = 0; r < 8; ++r) glyph[r] = d[4 + 8 * g + r];
            font[u] = glyph;
        }
    }
    return font;
}

// Code page 437 through iconv; its codes 1-31 and 127 are control codes
// there, so their graphic meanings are listed here.
uint32_t CodePoint(int code) {
    static const uint32_t graphic[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                         0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                         0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                         0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    // Code 0 yields 0, which also means a failed conversion, so the test starts at code 1.
    if (code < 32) return graphic[code];
    if (code == 127) return 0x2302;
    // Naming the byte order keeps iconv from writing a byte order mark, so one character fills the
    // four bytes of out exactly.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in = static_cast<char>(code);
    uint8_t out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = 4;
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return 0;
    // Joined byte by byte, whatever the host's own order: code 0xDB comes back as 88 25 00 00,
    // which is U+2588.
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
}

// assets/font_overrides.txt, read plainly: our glyphs, and the code points
// the corrections name.
struct Overrides {
    std::map<int, Glyph> ours;
    std::map<int, uint32_t> from;
};

Overrides ReadOverrides(const char* path) {
    Overrides o;
    std::ifstream in(path);
    std::string line;
    int code = -1, row = 8;
    while (std::getline(in, line)) {
        if (line.rfind("code ", 0) == 0) {
            code = std::stoi(line.substr(5));
            const size_t from = line.find(" from U+");
            if (from != std::string::npos) {
                // The marker is 8 characters long and four hex digits are read after it: "code 16
                // x from U+25B6" stores 0x25B6 under 16. Setting row to 8 keeps later lines from
                // being taken as a bitmap.
                o.from[code] = static_cast<uint32_t>(std::stoul(line.substr(from + 8, 4), nullptr, 16));
                row = 8;
            } else {
                o.ours[code] = Glyph{};
                row = 0;
            }
        } else if (row < 8 && line.size() >= 8) {
            // Bit 7 is the leftmost pixel: a '#' in column 2 sets 0x80 >> 2 = 0x20.
            for (int c = 0; c < 8; ++c)
                if (line[c] == '#') o.ours[code][row] |= static_cast<uint8_t>(0x80 >> c);
            // Shorter lines do not count as rows; after the eighth row the reader ignores lines
            // until the next header.
            ++row;
        }
    }
    return o;
}

// All 256 codes drawn opaque by m13paint-draw, 32 a line on every other text
// row, and cut back into glyphs.
std::vector<Glyph> DrawnGlyphs() {
    std::ostringstream script;
    // The ground differs from the ink (15) and the paper (0) used below, so a pixel the text fails
    // to cover is noticed.
    script << "clear 1\n";
    for (int line = 0; line < 8; ++line) {
        script << "opaque 0 " << 16 * line << " 15 0 ";
        for (int k = 0; k < 32; ++k) {
            char hex[8];
            // Codes go in as escapes, so that a newline or a zero byte cannot break the script
            // line: code 10 becomes \x0a.
            std::snprintf(hex, sizeof hex, "\\x%02x", 32 * line + k);
            script << hex;
        }
        script << '\n';
    }
    script << "dump\n";
    ScratchDir dir;
    const ProcessResult run = RunProcess(M13_DRAW_BINARY, {.input = dir.Write("script.txt", script.str())});
    const std::string& out = run.out;
    std::vector<Glyph> glyphs;
    // 64000 is 320 * 200, one byte a pixel. A failed run returns no glyphs, which the caller
    // checks before indexing.
    if (run.status != 0 || out.size() != 64000) return glyphs;
    for (int code = 0; code < 256; ++code) {
        Glyph g{};
        const int left = 8 * (code % 32), top = 16 * (code / 32);
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                const uint8_t pixel = static_cast<uint8_t>(out[static_cast<size_t>((top + r) * 320 + left + b)]);
                if (pixel == 15)
                    g[r] |= static_cast<uint8_t>(0x80 >> b);
                else
                    EXPECT_EQ(pixel, 0) << "code " << code << " paints outside ink and paper";
            }
        glyphs.push_back(g);
    }
    return glyphs;
}

std::string Rows(const Glyph& g) {
    std::string s;
    for (uint8_t row : g) {
        s += '\n';
        for (int b = 0; b < 8; ++b) s += (row & (0x80 >> b)) ? '#' : '.';
    }
    return s;
}

TEST(FontSource, DrawnGlyphsAreTheConsoleFontsOrTheOverridesOnes) {
    const std::map<uint32_t, Glyph> font = ReadConsoleFont(M13_CONSOLE_FONT);
    ASSERT_GT(font.size(), 256u) << "cannot read " << M13_CONSOLE_FONT;
    const Overrides over = ReadOverrides(M13_FONT_OVERRIDES);
    const std::vector<Glyph> drawn = DrawnGlyphs();
    // Must stop here on a short table: the checks below index drawn by code, up to 255.
    ASSERT_EQ(drawn.size(), 256u) << "m13paint-draw did not draw the table";

    EXPECT_EQ(drawn[0], Glyph{}) << "code 0 is blank";
    int fromFont = 0;
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const uint32_t u = CodePoint(code);
        ASSERT_NE(u, 0u);
        const auto own = font.find(u);
        if (over.ours.count(code) != 0) {
            EXPECT_EQ(own, font.end()) << "our glyph hides the font's";
            EXPECT_EQ(drawn[static_cast<size_t>(code)], over.ours.at(code));
            continue;
        }
        ASSERT_NE(own, font.end()) << "the font lacks U+" << std::hex << u;
        ++fromFont;
        Glyph expected = own->second;
        if (over.from.count(code) != 0) {
            const auto other = font.find(over.from.at(code));
            ASSERT_NE(other, font.end());
            EXPECT_NE(other->second, own->second) << "a correction that changes nothing";
            expected = other->second;
        }
        EXPECT_EQ(drawn[static_cast<size_t>(code)], expected)
            << "drawn:" << Rows(drawn[static_cast<size_t>(code)]) << "\nexpected:" << Rows(expected);
    }
    // All but the seven codes the font has no glyph for.
    EXPECT_EQ(fromFont, 248);
    EXPECT_EQ(over.ours.size(), 7u);
}

// The generator refuses what would make a wrong table, and leaves no table.
TEST(FontSource, GeneratorRefusesOverridesThatHideOrMissAGlyph) {
    const std::string real = ReadFile(M13_FONT_OVERRIDES);
    ASSERT_NE(real.find("code 16 "), std::string::npos);
    // The real list from code 17 on, the part the cases share; what they put before or after it
    // for codes 15 and 16 is what should be refused.
    const std::string tail = real.substr(real.find("code 17 "));
    // A header of 10 characters, then eight rows of 9 with their newlines: substr(10) leaves the
    // rows alone, and dropping the last 9 characters leaves seven rows.
    const std::string a = "code 16 x\n########\n........\n........\n........\n........\n........\n........\n........\n";
    struct Case {
        const char* what;
        std::string overrides;
        const char* message;
    };
    const Case cases[] = {
        {"a glyph of ours for a code the font has", "code 15 x\n" + a.substr(10) + a + tail,
         "code 15 (U+263C) is in the font; our glyph would hide it"},
        {"a code in neither", tail, "code 16 (U+25BA) is in neither"},
        {"a correction of a code the font lacks", "code 16 x from U+25B6\n" + tail,
         "code 16 (U+25BA) is not in the font's table to correct"},
        {"a correction to a code point the font lacks", "code 15 x from U+25C5\n" + a + tail,
         "code 15 (U+263C): the font has no U+25C5"},
        {"a glyph cut short", a.substr(0, a.size() - 9) + tail, "the glyph before has fewer than 8 rows"},
        {"codes out of order", tail + a, "codes go up, each once"},
    };
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "fontgen_refuses";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the generator opens it.
        std::ofstream((dir / "overrides.txt").string()) << c.overrides;
        const ProcessResult run = RunProcess(
            M13_FONTGEN, {.args = {M13_CONSOLE_FONT, (dir / "overrides.txt").string(), (dir / "out.cpp").string()}});
        EXPECT_EQ(run.status, 2);
        const std::string said = run.out + run.err;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
    }
    // The real list passes, and a font that is not a PSF is refused.
    std::ofstream((dir / "overrides.txt").string()) << real;
    const ProcessResult good = RunProcess(
        M13_FONTGEN, {.args = {M13_CONSOLE_FONT, (dir / "overrides.txt").string(), (dir / "out.cpp").string()}});
    // Shows that the refusals above came from the edited lists, not from the paths or the font.
    EXPECT_EQ(good.status, 0) << good.err;
    // Without this the table from the good run would still be there and fail the last check.
    std::filesystem::remove(dir / "out.cpp");
    const ProcessResult notPsf = RunProcess(
        M13_FONTGEN,
        {.args = {(dir / "overrides.txt").string(), (dir / "overrides.txt").string(), (dir / "out.cpp").string()}});
    EXPECT_EQ(notPsf.status, 2);
    const std::string said = notPsf.out + notPsf.err;
    EXPECT_NE(said.find("not a version 1 PSF font"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
    std::filesystem::remove_all(dir);
}

}  // namespace
