// SPDX-License-Identifier: MIT
// Builds the ROM font table from a console font and a list of overrides.
//
//   m13-fontgen FONT.psf[.gz] OVERRIDES.txt OUT.cpp
//
// FONT is a PSF (version 1, 8 x 8 cells) with a Unicode table. Each code page
// 437 code is looked up through its Unicode code point, codes 1-31 and 127 by
// their graphic meanings (smiley, notes, arrows, house); code 0 stays blank.
// OVERRIDES.txt (its header tells the form) gives our own glyphs for the
// codes the font lacks, and the right code point where the font's table
// files a code's glyph under another one. Every code must come from exactly
// one place: a glyph of ours that would hide the font's, a correction of a
// code the font does not have, a code in neither, or a malformed input stops
// the build, so a half-made font never reaches it.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// The Unicode code point of each code page 437 code.
constexpr uint16_t Cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "m13-fontgen: %s: %s\n", where.c_str(), what.c_str());
    return 2;
}

// The whole file, unpacked when it is gzip'd (zlib reads a plain file as is).
bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t chunk[4096];
    int n = 0;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

struct Psf {
    std::vector<uint8_t> glyphs;      // 8 bytes a glyph
    std::map<uint16_t, int> glyphOf;  // code point -> first glyph that claims it
};

// PSF version 1: magic 36 04, a mode byte (bit 0: 512 glyphs, bit 1: a
// Unicode table follows), the cell height; then the glyphs; then, for each
// glyph, its code points as 16-bit little-endian words up to FFFF, with FFFE
// starting the multi-character sequences, which we skip.
bool ParsePsf(const std::vector<uint8_t>& bytes, Psf& psf, std::string& error) {
    if (bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04) {
        error = "not a version 1 PSF font";
        return false;
    }
    const int mode = bytes[2], height = bytes[3];
    if (height != 8) {
        error = "cells are " + std::to_string(height) + " rows high, not 8";
        return false;
    }
    if ((mode & 2) == 0) {
        error = "the font has no Unicode table";
        return false;
    }
    const size_t count = (mode & 1) ? 512 : 256;
    size_t at = 4 + 8 * count;
    if (bytes.size() < at) {
        error = "the glyphs are cut short";
        return false;
    }
    psf.glyphs.assign(bytes.begin() + 4, bytes.begin() + static_cast<long>(at));
    for (size_t g = 0; g < count; ++g) {
        bool sequences = false;
        for (;;) {
            if (at + 2 > bytes.size()) {
                error = "the Unicode table is cut short at glyph " + std::to_string(g);
                return false;
            }
            const uint16_t u = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE)
                sequences = true;
            else if (!sequences)
                psf.glyphOf.emplace(u, static_cast<int>(g));
        }
    }
    return true;
}

// What the ROM font takes from elsewhere than the font's table, by code:
// our own glyph, or the font's glyph filed under another code point.
struct Override {
    std::vector<uint8_t> rows;  // our glyph; empty when taken from the font
    uint16_t from = 0;          // the code point the font files it under
};

bool ReadOverrides(const char* path, std::map<int, Override>& own, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read it";
        return false;
    }
    int glyph = -1, row = 8, lineNo = 0;
    std::string line;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("code ", 0) == 0) {
            if (row != 8) return fail("the glyph before has fewer than 8 rows");
            char* end = nullptr;
            const long code = std::strtol(line.c_str() + 5, &end, 10);
            if (end == line.c_str() + 5 || code < 0 || code > 255) return fail("a code is 0 to 255");
            if (code <= glyph) return fail("codes go up, each once");
            glyph = static_cast<int>(code);
            Override& o = own[glyph];
            const size_t from = line.find(" from U+");
            if (from == std::string::npos) {
                o.rows.assign(8, 0);
                row = 0;
                continue;
            }
            const char* hex = line.c_str() + from + 8;
            const unsigned long u = std::strtoul(hex, &end, 16);
            if (end != hex + 4 || u == 0 || u >= 0xFFFE) return fail("'from U+' takes four hex digits");
            o.from = static_cast<uint16_t>(u);
            continue;
        }
        if (glyph < 0 || row == 8) return fail("a row outside a glyph");
        if (line.size() != 8) return fail("a row has 8 cells");
        uint8_t bits = 0;
        for (int c = 0; c < 8; ++c) {
            if (line[c] == '#')
                bits |= static_cast<uint8_t>(0x80 >> c);
            else if (line[c] != '.')
                return fail("cells are '#' or '.'");
        }
        own[glyph].rows[static_cast<size_t>(row++)] = bits;
    }
    if (row != 8) return fail("the last glyph has fewer than 8 rows");
    return true;
}

std::string Hex(uint16_t u) {
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", u);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: m13-fontgen FONT.psf[.gz] OVERRIDES.txt OUT.cpp\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFile(argv[1], bytes)) return Fail(argv[1], "cannot read the font");
    Psf psf;
    std::string error;
    if (!ParsePsf(bytes, psf, error)) return Fail(argv[1], error);
    std::map<int, Override> own;
    if (!ReadOverrides(argv[2], own, error)) return Fail(argv[2], error);
    if (own.count(0) != 0) return Fail(argv[2], "code 0 stays blank");

    uint8_t table[256][8] = {};
    std::string from[256];  // where each glyph came from, for the reader of the table
    for (int code = 1; code < 256; ++code) {
        const std::string name = "code " + std::to_string(code) + " (" + Hex(Cp437[code]) + ")";
        const auto found = psf.glyphOf.find(Cp437[code]);
        const auto over = own.find(code);
        const uint8_t* rows = nullptr;
        if (over == own.end()) {
            if (found == psf.glyphOf.end()) return Fail(argv[1], name + " is in neither the font nor " + argv[2]);
            rows = &psf.glyphs[8 * static_cast<size_t>(found->second)];
            from[code] = Hex(Cp437[code]);
        } else if (over->second.from == 0) {
            // Our glyph only where the font has none, so it never hides one.
            if (found != psf.glyphOf.end()) return Fail(argv[2], name + " is in the font; our glyph would hide it");
            rows = over->second.rows.data();
            from[code] = "ours";
        } else {
            // Another code point only where the font's table gives this one
            // a glyph that the list says is wrong.
            if (found == psf.glyphOf.end()) return Fail(argv[2], name + " is not in the font's table to correct");
            const auto other = psf.glyphOf.find(over->second.from);
            if (other == psf.glyphOf.end()) return Fail(argv[2], name + ": the font has no " + Hex(over->second.from));
            rows = &psf.glyphs[8 * static_cast<size_t>(other->second)];
            from[code] = "filed under " + Hex(over->second.from);
        }
        for (int r = 0; r < 8; ++r) table[code][r] = rows[r];
    }

    std::ofstream out(argv[3]);
    out << "// Made by m13-fontgen from the console font and assets/font_overrides.txt.\n"
           "#include <cstdint>\n"
           "extern const uint8_t RomFontData[2048];\n"
           "const uint8_t RomFontData[2048] = {\n";
    for (int g = 0; g < 256; ++g) {
        out << "   ";
        for (int r = 0; r < 8; ++r) out << ' ' << static_cast<int>(table[g][r]) << ',';
        out << "  // " << g << (from[g].empty() ? "" : " " + from[g]) << '\n';
    }
    out << "};\n";
    out.close();
    if (!out) {
        std::remove(argv[3]);
        return Fail(argv[3], "cannot write the table");
    }
    return 0;
}
