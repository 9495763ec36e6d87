// Turns font8x8.txt into the ROM font table. The text holds 256 glyphs in
// code order; each starts with a line "code N" (anything after N is a
// comment) followed by eight rows of eight '#' (ink) or '.' (paper). Lines
// starting with ';' and blank lines are ignored. Anything else is an error:
// a half-read font must never reach the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

static int Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what.c_str());
    return 2;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: m13-fontgen FONT.txt OUT.cpp\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) return Fail(argv[1], 0, "cannot read the font");
    unsigned char table[256][8] = {};
    int glyph = -1, row = 8, lineNo = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.rfind("code ", 0) == 0) {
            if (row != 8) return Fail(argv[1], lineNo, "glyph has fewer than 8 rows");
            char* end = nullptr;
            long code = std::strtol(line.c_str() + 5, &end, 0);
            if (end == line.c_str() + 5 || code != glyph + 1)
                return Fail(argv[1], lineNo, "expected code " + std::to_string(glyph + 1));
            glyph = static_cast<int>(code);
            row = 0;
            continue;
        }
        if (glyph < 0 || row == 8) return Fail(argv[1], lineNo, "row outside a glyph");
        if (line.size() != 8) return Fail(argv[1], lineNo, "a row has 8 cells");
        unsigned char bits = 0;
        for (int c = 0; c < 8; ++c) {
            if (line[c] == '#') bits |= static_cast<unsigned char>(0x80 >> c);
            else if (line[c] != '.') return Fail(argv[1], lineNo, "cells are '#' or '.'");
        }
        table[glyph][row++] = bits;
    }
    if (glyph != 255 || row != 8) return Fail(argv[1], lineNo, "the font needs all 256 glyphs");

    std::ofstream out(argv[2]);
    out << "// Made from font8x8.txt; edit that file, not this one.\n"
           "#include <cstdint>\n"
           "extern const uint8_t RomFontData[2048];\n"
           "const uint8_t RomFontData[2048] = {\n";
    for (int g = 0; g < 256; ++g) {
        out << "   ";
        for (int r = 0; r < 8; ++r) out << ' ' << static_cast<int>(table[g][r]) << ',';
        out << "  // " << g << '\n';
    }
    out << "};\n";
    return out ? 0 : 2;
}
