// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "canvas.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "platform/pc.h"

namespace {

// Draws strings with DrawText and DrawTextOpaque on a Canvas and compares the result with a
// picture painted separately from a made-up font. The fixture points the global RomFont at its own
// table before a test and puts the old pointer back afterwards. Layout cases state by hand which
// lines a call should give and where, and Expected turns those lines into pixels. Font
// initialisation is checked on its own, without the fixture.
constexpr ColorIndex Ink = 15;
// Must differ from Ink, or the opaque cases could not tell set bits from clear ones.
constexpr ColorIndex Paper = 1;

// A font in which every glyph differs from every other one, the blank
// included, so a character drawn in the wrong place, or a blank drawn where
// it should be dropped, shows.
class TextTest : public testing::Test {
public:
    // Public because LayoutCase, outside the fixture, holds a vector of these. The position is the
    // top left pixel of the first character.
    struct Line {
        std::string text;
        int left, top;
    };

protected:
    void SetUp() override {
        for (int c = 0; c < 256; ++c) {
            for (int r = 0; r < 8; ++r) {
                // Eight bytes a glyph, top row first. The sum keeps its low byte: code 40, row 1
                // gives 280 + 29 + 1 = 310, stored as 54.
                font_[static_cast<size_t>(8 * c + r)] = static_cast<uint8_t>(c * 7 + r * 29 + 1);
            }
            // The code itself in the top row guarantees that no two glyphs are equal.
            font_[static_cast<size_t>(8 * c)] = static_cast<uint8_t>(c);
        }
        // RomFont is global and outlives the fixture's table, so the old pointer is kept for
        // TearDown.
        savedFont_ = RomFont;
        // Points into the fixture, so a test that edits font_ later changes the glyphs without
        // setting the pointer again.
        RomFont = font_.data();
    }
    void TearDown() override { RomFont = savedFont_; }

    // The picture of the given lines, each cell painted from the font: set
    // bits in ink, clear bits in paper when opaque.
    std::vector<uint8_t> Expected(const Canvas& canvas, const std::vector<Line>& lines, bool opaque) const {
        std::vector<uint8_t> picture = canvas.With({}, 0);
        for (const Line& line : lines) {
            for (size_t k = 0; k < line.text.size(); ++k) {
                const uint8_t code = static_cast<uint8_t>(line.text[k]);
                for (int r = 0; r < 8; ++r) {
                    for (int b = 0; b < 8; ++b) {
                        // Bit 7 is the leftmost pixel of the cell.
                        const bool set = (font_[8 * code + r] & (0x80 >> b)) != 0;
                        const int x = line.left + 8 * static_cast<int>(k) + b;
                        // A row-major offset. The at() calls below stop a cell beyond the
                        // picture's end, but a column past the right edge would land in the next
                        // row, so the lines of a case must fit the width themselves.
                        const size_t at = static_cast<size_t>((line.top + r) * ScreenWidth + x);
                        if (set) {
                            picture.at(at) = Ink;
                        } else if (opaque) {
                            picture.at(at) = Paper;
                        }
                    }
                }
            }
        }
        return picture;
    }

    std::array<uint8_t, 2048> font_{};
    const uint8_t* savedFont_ = nullptr;
};

TEST_F(TextTest, GlyphBitsGoLeftToRightAndRowsTopToBottom) {
    font_.fill(0);
    font_[8 * 'L'] = 0x80;      // top row, leftmost pixel
    // With the cell at (16, 24), byte 7 is row 31, and bits 1 and 0 are columns 22 and 23.
    font_[8 * 'L' + 7] = 0x03;  // bottom row, the two rightmost pixels
    {
        Canvas canvas;
        DrawText(16, 24, "L", Ink);
        EXPECT_TRUE(canvas.Shows({{16, 24}, {22, 31}, {23, 31}}, Ink));
    }
    {
        Canvas canvas;
        DrawTextOpaque(16, 24, "L", Ink, Paper);
        // The corners are inclusive: 16..23 by 24..31 is one 8 by 8 cell, paper first and the
        // three ink pixels on top.
        std::vector<uint8_t> expected = canvas.With(Box(16, 24, 23, 31), Paper);
        for (const Pixel& p : {Pixel{16, 24}, Pixel{22, 31}, Pixel{23, 31}}) {
            expected[static_cast<size_t>(p.y * ScreenWidth + p.x)] = Ink;
        }
        EXPECT_TRUE(canvas.Shows(expected));
    }
}

TEST_F(TextTest, TransparentBlankChangesNothingOpaqueBlankIsPaper) {
    for (int r = 0; r < 8; ++r) {
        // The fixture's blank has bits set and would draw ink here, so it is cleared first.
        font_[8 * ' ' + r] = 0;
    }
    {
        Canvas canvas;
        DrawText(0, 0, " ", Ink);
        EXPECT_TRUE(canvas.Shows({}, Ink));
    }
    {
        Canvas canvas;
        DrawTextOpaque(0, 0, " ", Ink, Paper);
        EXPECT_TRUE(canvas.Shows(Box(0, 0, 7, 7), Paper));
    }
}

// One call and its outcome. An x of -1 asks for centring, a y of -1 for the default row; no lines
// means that nothing is drawn.
struct LayoutCase {
    const char* name;
    int16_t x, y;
    std::string text;
    std::vector<TextTest::Line> lines;  // what is drawn, line by line
};

// A line holds (320 - x) / 8 characters, or 40 when centred. Text that is longer breaks at the
// last blank among those characters, the first one excepted, and that blank is dropped; without
// one the line is cut at its capacity. At x = 296 the capacity is 3, so "ab cd ef" gives three
// lines of two characters.
TEST_F(TextTest, LayoutCentresWrapsAndPlacesLines) {
    const std::string a40(40, 'a');
    const std::string b100(100, 'b');
    const std::string q40(40, 'q');
    // Its 40th character is the blank after "votre", so the first line has 39 characters and
    // starts at (320 - 8 * 39) / 2 = 4.
    const std::string hint = "Modifiez cette valeur en bougeant votre souris de bas en haut";
    // The centred default rows fit a count of full lines, not of lines drawn: 100 characters fill
    // 2, so (200 - 16) / 2 = 92, and 255 fill 6, so (200 - 48) / 2 = 76. With x given, the row
    // stays 96 whatever the length.
    const LayoutCase cases[] = {
        {"empty, centred on the default row", -1, -1, "", {}},
        {"empty, at a position", 0, 0, "", {}},
        {"empty, far off", 400, 300, "", {}},
        {"centred, 40 characters: one line over the whole width", -1, 10, a40, {{a40, 0, 10}}},
        {"centred, 41 characters: wrapped", -1, 10, a40 + "c", {{a40, 0, 10}, {"c", 156, 18}}},
        {"x = 0: 40 characters fit", 0, 30, a40, {{a40, 0, 30}}},
        {"x = 8: capacity 39", 8, 30, a40, {{std::string(39, 'a'), 8, 30}, {"a", 8, 38}}},
        {"a word longer than the line is cut", 288, 0, "abcdefg", {{"abcd", 288, 0}, {"efg", 288, 8}}},
        {"two blanks, capacity 4: the next line starts with one",
         288,
         0,
         "aaa  bbb",
         {{"aaa", 288, 0}, {" bbb", 288, 8}}},
        {"two blanks, capacity 5: this line ends with one", 280, 0, "aaa  bbb", {{"aaa ", 280, 0}, {"bbb", 280, 8}}},
        {"a blank after the 40th character is not looked at",
         -1,
         0,
         std::string(10, 'x') + " " + std::string(29, 'y') + " zzz",
         {{std::string(10, 'x'), 120, 0}, {std::string(29, 'y') + " zzz", 28, 8}}},
        {"no blank before it: the 40 characters, the blank after them dropped",
         -1,
         0,
         std::string(40, 'y') + " zz",
         {{std::string(40, 'y'), 0, 0}, {"zz", 152, 8}}},
        {"the first character is never the break", 304, 0, " abc", {{" a", 304, 0}, {"bc", 304, 8}}},
        {"breaks at each blank, dropping it", 296, 0, "ab cd ef", {{"ab", 296, 0}, {"cd", 296, 8}, {"ef", 296, 16}}},
        {"the editor's hint",
         -1,
         184,
         hint,
         {{"Modifiez cette valeur en bougeant votre", 4, 184}, {"souris de bas en haut", 76, 192}}},
        {"a banner: centred on the default row", -1, -1, "Disques", {{"Disques", 132, 96}}},
        {"100 characters centred: the default row from the length",
         -1,
         -1,
         b100,
         {{b100.substr(0, 40), 0, 92}, {b100.substr(40, 40), 0, 100}, {b100.substr(80), 80, 108}}},
        {"100 characters at a position: row 96",
         0,
         -1,
         b100,
         {{b100.substr(0, 40), 0, 96}, {b100.substr(40, 40), 0, 104}, {b100.substr(80), 0, 112}}},
        {"255 characters centred: row 76",
         -1,
         -1,
         std::string(255, 'q'),
         {{q40, 0, 76},
          {q40, 0, 84},
          {q40, 0, 92},
          {q40, 0, 100},
          {q40, 0, 108},
          {q40, 0, 116},
          {std::string(15, 'q'), 100, 124}}},
        {"every code is a glyph, 130 included",
         0,
         0,
         std::string("\x00\x0d\x82\xff", 4),
         {{std::string("\x00\x0d\x82\xff", 4), 0, 0}}},
        // Beyond what the program draws: nothing may land outside the surface.
        {"x past 312: no character fits", 313, 0, "abc", {}},
        {"the last line that fits the bottom", 312, 184, "abc", {{"a", 312, 184}, {"b", 312, 192}}},
        {"lines past the bottom are not drawn", 0, 196, "abc", {}},
        {"far below", 0, 32767, "abc", {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("transparent");
            Canvas canvas;
            DrawText(c.x, c.y, c.text, Ink);
            // Both modes are held to the same list of lines, so the layout may not depend on the
            // mode.
            EXPECT_TRUE(canvas.Shows(Expected(canvas, c.lines, false)));
        }
        {
            SCOPED_TRACE("opaque");
            Canvas canvas;
            DrawTextOpaque(c.x, c.y, c.text, Ink, Paper);
            EXPECT_TRUE(canvas.Shows(Expected(canvas, c.lines, true)));
        }
    }
}

// Compares addresses, not glyphs. A plain TEST, since the fixture would have replaced RomFont
// first.
TEST(Font, InitFontTakesTheBiosTable) {
    InitFont();
    EXPECT_EQ(RomFont, BiosGetRomFont());
}

}  // namespace
