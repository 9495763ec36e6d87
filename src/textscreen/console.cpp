// SPDX-License-Identifier: MIT
#include "console.h"

#include <cstring>

#include "../platform/pc.h"

uint8_t DefaultTextAttribute = 7;

constexpr StateVariable ConsoleVariables[] = {M13_STATE(DefaultTextAttribute)};
const StateList ConsoleState = ConsoleVariables;

namespace {

constexpr uint16_t Columns = 80;
constexpr uint16_t Rows = 25;
constexpr uint16_t RowBytes = Columns * 2;
constexpr uint16_t PageEnd = TextPageSize;  // 4000, one past the last cell
constexpr uint8_t BlankCharacter = 32;
constexpr uint8_t BlankAttribute = 7;

constexpr uint8_t CursorHighRegister = 0x0E;
constexpr uint8_t CursorLowRegister = 0x0F;

void FillBlank(uint16_t offset, uint16_t cells) {
    for (uint16_t i = 0; i < cells; ++i) {
        TextPage[offset + i * 2] = BlankCharacter;
        TextPage[offset + i * 2 + 1] = BlankAttribute;
    }
}

// The cursor as a byte offset, from the BIOS bytes. The console itself never
// leaves a position past the parked one at the page end; any other position
// past it is taken as parked, so no write can land outside the page.
uint16_t CursorOffset() {
    const uint16_t offset =
        static_cast<uint16_t>(BiosDataArea[BiosCursorRow] * RowBytes + BiosDataArea[BiosCursorColumn] * 2);
    return offset > PageEnd ? PageEnd : offset;
}

void SetHardwareCursor(uint16_t cell) {
    VgaWriteCrtc(static_cast<uint16_t>((cell >> 8) << 8 | CursorHighRegister));
    VgaWriteCrtc(static_cast<uint16_t>((cell & 0xFF) << 8 | CursorLowRegister));
}

void WriteCells(uint16_t& pos, std::string_view text, uint8_t attribute) {
    for (const char ch : text) {
        TextPage[pos] = static_cast<uint8_t>(ch);
        TextPage[pos + 1] = attribute;
        pos = static_cast<uint16_t>(pos + 2);
    }
}

// Writes the text from the cursor, scrolling whenever it runs past the page
// end, and returns the offset right after it. The first test is strict, so a
// text that ends exactly at the page end parks the cursor there unscrolled;
// the repeats are not, so a full last row is always scrolled away.
uint16_t WriteAttributed(std::string_view text, uint8_t attribute) {
    uint16_t pos = CursorOffset();
    if (2 * text.size() + pos > PageEnd) {
        do {
            const uint16_t n = static_cast<uint16_t>((PageEnd - pos) / 2);
            WriteCells(pos, text.substr(0, n), attribute);
            ScrollTextUp();
            pos = static_cast<uint16_t>(pos - RowBytes);
            text.remove_prefix(n);
        } while (2 * text.size() + pos >= PageEnd);
    }
    WriteCells(pos, text, attribute);
    return pos;
}

}  // namespace

void InitTextConsole() { DefaultTextAttribute = 7; }

void ClearTextScreen() {
    FillBlank(0, Columns * Rows);
    SetTextCursor(0, 0);
}

void SetTextCursor(uint8_t column, uint8_t row) {
    BiosDataArea[BiosCursorColumn] = column;
    BiosDataArea[BiosCursorRow] = row;
    SetHardwareCursor(static_cast<uint16_t>(row * Columns + column));
}

void SetTextCursorOffset(uint16_t offset) {
    SetHardwareCursor(offset / 2);
    BiosDataArea[BiosCursorColumn] = static_cast<uint8_t>((offset % RowBytes) / 2);
    BiosDataArea[BiosCursorRow] = static_cast<uint8_t>(offset / RowBytes);
}

void ScrollTextUp() {
    std::memmove(&TextPage[0], &TextPage[RowBytes], (Rows - 1) * RowBytes);
    FillBlank((Rows - 1) * RowBytes, Columns);
}

void NewTextLine() {
    uint16_t row = static_cast<uint16_t>(BiosDataArea[BiosCursorRow] + 1);
    // From the parked cursor (row 25) the next row is past the page too:
    // scroll once and stay on the last row, as for row 24.
    if (row >= Rows) {
        ScrollTextUp();
        row = Rows - 1;
    }
    SetTextCursor(0, static_cast<uint8_t>(row));
}

void EndTextLine(uint16_t offset) {
    uint16_t column = (offset % RowBytes) / 2;
    uint16_t row = offset / RowBytes;
    if (column != 0) {
        column = 0;
        row = static_cast<uint16_t>(row + 1);
        if (row >= Rows) {
            ScrollTextUp();
            row = Rows - 1;
        }
    }
    SetTextCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void WriteText(std::string_view text) { SetTextCursorOffset(WriteAttributed(text, DefaultTextAttribute)); }

void WriteTextLine(std::string_view text) {
    if (text.empty()) {
        NewTextLine();
        return;
    }
    EndTextLine(WriteAttributed(text, DefaultTextAttribute));
}

void WriteTextLineAttr(std::string_view text, uint8_t attribute) { EndTextLine(WriteAttributed(text, attribute)); }

void WriteNumberAttr(int32_t value, uint8_t attribute) {
    // Digits from the magnitude as unsigned, so the most negative value works.
    char digits[12];
    int length = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[sizeof digits - 1 - length] = static_cast<char>('0' + magnitude % 10);
        ++length;
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        digits[sizeof digits - 1 - length] = '-';
        ++length;
    }
    SetTextCursorOffset(
        WriteAttributed(std::string_view(&digits[sizeof digits - length], static_cast<size_t>(length)), attribute));
}
