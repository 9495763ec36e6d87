// SPDX-License-Identifier: MIT
// The ROM font as built from the console font: which glyphs are blank, that
// é is e with an accent, that box-drawing glyphs join at the cell edges.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rom_font.h"

namespace {

const uint8_t* Glyph(int code) { return RomFontData + 8 * code; }

bool HasInk(int code) {
    for (int r = 0; r < 8; ++r)
        if (Glyph(code)[r] != 0) return true;
    return false;
}

// The cells of one column, top row in bit 7, so it reads like a row.
uint8_t Column(int code, int x) {
    uint8_t bits = 0;
    for (int r = 0; r < 8; ++r)
        if (Glyph(code)[r] & (0x80 >> x)) bits |= static_cast<uint8_t>(0x80 >> r);
    return bits;
}

TEST(RomFont, OnlyNulSpaceAndNonBreakingSpaceAreBlank) {
    for (int code = 0; code < 256; ++code) {
        const bool blank = code == 0 || code == 32 || code == 255;
        EXPECT_EQ(HasInk(code), !blank) << "code " << code;
    }
}

TEST(RomFont, EAcuteIsEWithAnAccentAbove) {
    const int e = 'e', eAcute = 130;
    int top = 0;  // first row of e's body
    while (top < 8 && Glyph(e)[top] == 0) ++top;
    ASSERT_GT(top, 0) << "e leaves no room above it for an accent";
    for (int r = top; r < 8; ++r) EXPECT_EQ(Glyph(eAcute)[r], Glyph(e)[r]) << "row " << r;
    bool accent = false;
    for (int r = 0; r < top; ++r) accent = accent || Glyph(eAcute)[r] != 0;
    EXPECT_TRUE(accent);
}

TEST(RomFont, SingleLinesCrossTheWholeCell) {
    int row = -1;
    for (int r = 0; r < 8; ++r)
        if (Glyph(196)[r] == 0xFF) row = r;
    ASSERT_GE(row, 0) << "196 has no row from edge to edge";
    int col = -1;
    for (int x = 0; x < 8; ++x)
        if (Column(179, x) == 0xFF) col = x;
    ASSERT_GE(col, 0) << "179 has no column from top to bottom";
    EXPECT_EQ(Glyph(197)[row], 0xFF);
    EXPECT_EQ(Column(197, col), 0xFF);
}

// Each box-drawing glyph with its arms: 0 none, 1 single, 2 double. Where an
// arm leaves the cell, the edge must look exactly like the straight line of
// that weight (179/186 at the top and bottom, 196/205 at the sides), and be
// blank where there is no arm; then any two glyphs that should meet do. (The
// console font has no double lines: it draws them as single ones.)
struct Box {
    int code, up, down, left, right;
};
const Box kBoxes[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0}, {184, 0, 1, 2, 0},
    {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0}, {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0},
    {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1}, {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1},
    {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2}, {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2},
    {203, 0, 2, 2, 2}, {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2}, {214, 0, 2, 0, 1},
    {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

TEST(RomFont, BoxDrawingArmsMeetTheEdgesLikeTheStraightLines) {
    const uint8_t vertical[3] = {0, Glyph(179)[0], Glyph(186)[0]};
    const uint8_t horizontal[3] = {0, Column(196, 0), Column(205, 0)};
    // The straight lines themselves: uniform along their length.
    ASSERT_NE(vertical[1], 0);
    ASSERT_NE(horizontal[1], 0);
    ASSERT_NE(vertical[2], 0);
    ASSERT_NE(horizontal[2], 0);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(Glyph(179)[r], vertical[1]);
        EXPECT_EQ(Glyph(186)[r], vertical[2]);
        EXPECT_EQ(Column(196, r), horizontal[1]);
        EXPECT_EQ(Column(205, r), horizontal[2]);
    }
    for (const Box& b : kBoxes) {
        SCOPED_TRACE(b.code);
        EXPECT_EQ(Glyph(b.code)[0], vertical[b.up]) << "top edge";
        EXPECT_EQ(Glyph(b.code)[7], vertical[b.down]) << "bottom edge";
        EXPECT_EQ(Column(b.code, 0), horizontal[b.left]) << "left edge";
        EXPECT_EQ(Column(b.code, 7), horizontal[b.right]) << "right edge";
    }
}

TEST(RomFont, BlocksFillTheirPartOfTheCell) {
    struct Block {
        int code;
        uint8_t rows[8];
    };
    const Block blocks[] = {
        {219, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {220, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {221, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
        {222, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
        {223, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Block& b : blocks)
        for (int r = 0; r < 8; ++r) EXPECT_EQ(Glyph(b.code)[r], b.rows[r]) << "code " << b.code << " row " << r;
}

}  // namespace
