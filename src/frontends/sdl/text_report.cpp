// SPDX-License-Identifier: MIT
#include "text_report.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "../../platform/machine.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

// VGA colour order (blue bit first) to ANSI order (red bit first).
constexpr int AnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t Character(const uint8_t* page, int row, int column) { return page[row * 160 + column * 2]; }
uint8_t Attribute(const uint8_t* page, int row, int column) { return page[row * 160 + column * 2 + 1]; }

// Shows nothing: an empty glyph on a black background, or with no colours
// any empty glyph.
bool IsBlank(uint8_t character, uint8_t attribute, bool colors = true) {
    bool emptyGlyph = character == 0 || character == ' ' || character == 0xFF;
    return emptyGlyph && (!colors || (attribute & 0x70) == 0);
}

// Columns up to the last one that shows something; 0 for a blank row.
int RowLength(const uint8_t* page, int row, bool colors) {
    int length = Columns;
    while (length > 0 && IsBlank(Character(page, row, length - 1), Attribute(page, row, length - 1), colors)) {
        --length;
    }
    return length;
}

// On the page these are glyphs like any other; the host's conversion keeps
// them as tab and line ends, which would move the terminal's cursor.
const char* ControlGlyph(uint8_t character) {
    switch (character) {
        case 0x09: return "\xE2\x97\x8B";  // U+25CB white circle
        case 0x0A: return "\xE2\x97\x99";  // U+25D9 inverse white circle
        case 0x0D: return "\xE2\x99\xAA";  // U+266A eighth note
        default: return nullptr;
    }
}

void AppendColor(std::string& out, uint8_t attribute) {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    out += "\x1b[";
    out += std::to_string((foreground & 8 ? 90 : 30) + AnsiColor[foreground & 7]);
    out += ';';
    out += std::to_string(40 + AnsiColor[background]);
    out += 'm';
}

}  // namespace

bool ColorsWanted(int fd) {
    const char* noColor = std::getenv("NO_COLOR");
    return isatty(fd) == 1 && (noColor == nullptr || *noColor == '\0');
}

std::string RenderTextPage(const uint8_t* page, bool colors) {
    int rows = Rows;
    while (rows > 0 && RowLength(page, rows - 1, colors) == 0) --rows;

    std::string out, glyph;
    for (int row = 0; row < rows; ++row) {
        int length = RowLength(page, row, colors);
        int current = -1;  // no colour set on this line yet
        for (int column = 0; column < length; ++column) {
            uint8_t character = Character(page, row, column);
            uint8_t attribute = Attribute(page, row, column);
            // A blank shows only its background; keep the colour already set
            // when that background matches, rather than switch for nothing.
            bool keep = current >= 0 && IsBlank(character, attribute) && (current & 0x70) == (attribute & 0x70);
            if (colors && !keep && attribute != current) {
                AppendColor(out, attribute);
                current = attribute;
            }
            if (character == 0) {
                out += ' ';
            } else if (const char* g = ControlGlyph(character)) {
                out += g;
            } else {
                glyph.clear();
                Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&character), 1), glyph);
                out += glyph;
            }
        }
        if (current >= 0) out += "\x1b[0m";
        out += '\n';
    }
    return out;
}
