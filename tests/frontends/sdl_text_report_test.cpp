// SPDX-License-Identifier: MIT
// The text page as the terminal shows it after the window has gone.
#include <gtest/gtest.h>

#include <string>

#include "frontends/sdl/text_report.h"

namespace {

struct Page {
    uint8_t bytes[4000];
    Page() {
        for (int i = 0; i < 4000; i += 2) {
            bytes[i] = ' ';
            bytes[i + 1] = 7;
        }
    }
    // Writes from (column, row) on, running into the next row as the console does.
    void Write(int column, int row, const std::string& text, uint8_t attribute) {
        int at = row * 160 + column * 2;
        for (char c : text) {
            bytes[at] = static_cast<uint8_t>(c);
            bytes[at + 1] = attribute;
            at += 2;
        }
    }
};

TEST(TextReport, BlankPageGivesNothing) {
    Page page;
    EXPECT_EQ(RenderTextPage(page.bytes), "");
    // Blanks in other foreground colours, NUL and 255 show nothing either.
    page.Write(0, 0, std::string("\0 \xFF", 3), 0x0A);
    page.Write(70, 24, "   ", 0x8F);
    EXPECT_EQ(RenderTextPage(page.bytes), "");
}

TEST(TextReport, TheMemoryReportInItsColours) {
    Page page;
    page.Write(0, 0, "Pas assez de m\202moire libre pour cr\202er un double buffer !", 78);
    page.Write(0, 1, "(il manque ", 7);
    page.Write(11, 1, "512", 10);
    page.Write(14, 1, " octets)", 7);
    EXPECT_EQ(RenderTextPage(page.bytes),
              "\x1b[93;41mPas assez de m\303\251moire libre pour cr\303\251er un double buffer !\x1b[0m\n"
              "\x1b[37;40m(il manque \x1b[92;40m512 \x1b[37;40moctets)\x1b[0m\n");
}

TEST(TextReport, RowsKeepWhatShowsAndDropTrailingBlanks) {
    Page page;
    page.Write(2, 1, "a", 0x01);                 // blue: dark foreground colours map to ANSI order
    page.Write(4, 1, "b", 0x0C);                 // light red
    page.Write(0, 3, "  ", 0x60);                // a brown background shows even without a glyph
    page.Write(78, 4, "xy", 0x1E);               // up to the last column
    page.Write(0, 5, "\x01\x09\x0A\x0D", 0x07);  // control codes are glyphs on the page, not line ends
    std::string out = RenderTextPage(page.bytes);
    EXPECT_EQ(out,
              "\n"
              "\x1b[37;40m  \x1b[34;40ma \x1b[91;40mb\x1b[0m\n"
              "\n"
              "\x1b[30;43m  \x1b[0m\n"
              "\x1b[37;40m" +
                  std::string(78, ' ') +
                  "\x1b[93;44mxy\x1b[0m\n"
                  "\x1b[37;40m\xE2\x98\xBA\xE2\x97\x8B\xE2\x97\x99\xE2\x99\xAA\x1b[0m\n");
}

TEST(TextReport, BlanksBetweenWordsKeepTheColourSet) {
    Page page;
    page.Write(0, 0, "ab", 0x0A);
    page.Write(2, 0, "  ", 0x07);  // black-on-black blanks: no switch needed
    page.Write(4, 0, "cd", 0x0A);
    EXPECT_EQ(RenderTextPage(page.bytes), "\x1b[92;40mab  cd\x1b[0m\n");
}

}  // namespace

// Into a pipe or a file, or with NO_COLOR: the same text, no escapes, and a
// coloured blank is only a blank.
TEST(TextReport, WithoutColoursOnlyTheText) {
    Page page;
    page.Write(0, 0, "Pas assez de m\202moire", 78);
    page.Write(0, 1, "(il manque ", 7);
    page.Write(11, 1, "512", 10);
    page.Write(0, 3, "  ", 0x60);
    EXPECT_EQ(RenderTextPage(page.bytes, false), "Pas assez de m\xC3\xA9moire\n(il manque 512\n");
}
