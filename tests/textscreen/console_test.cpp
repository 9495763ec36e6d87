// SPDX-License-Identifier: MIT
// The text console: cells, cursor placement in the BIOS bytes and the
// hardware cursor, scrolling at the page end and the parked cursor.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/pc.h"
#include "support/test_machine.h"
#include "textscreen/console.h"

namespace {

using Page = std::array<uint8_t, TextPageSize>;

// Two bytes a cell, the character first and then its attribute: a blank with attribute 7, which is
// what a cleared or newly scrolled-in cell must hold.
Page BlankPage() {
    Page page;
    for (int i = 0; i < TextPageSize; i += 2) {
        page[i] = 32;
        page[i + 1] = 7;
    }
    return page;
}

// Writes straight through the page bytes: a text that passes column 79 goes on in the next row,
// but nothing scrolls and nothing stops it at the page end. Tests whose text crosses the end split
// it and call ScrolledUp between the parts.
void Put(Page& page, int column, int row, std::string_view text, uint8_t attribute) {
    int pos = row * 160 + column * 2;
    for (char ch : text) {
        page[pos] = static_cast<uint8_t>(ch);
        page[pos + 1] = attribute;
        pos += 2;
    }
}

// Every row different, so a scroll shows in every cell.
Page RowPattern() {
    Page page;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Row 0 is 'A' with attribute 1 and row 24 is 'Y' with attribute 25, so a row that
            // moved without its attributes shows too.
            page[row * 160 + column * 2] = static_cast<uint8_t>('A' + row);
            page[row * 160 + column * 2 + 1] = static_cast<uint8_t>(row + 1);
        }
    }
    return page;
}

// The pattern after `count` scrolls.
Page RowPatternScrolled(int count) {
    const Page pattern = RowPattern();
    Page page = BlankPage();
    // Rows `count` to 24 land at the top, and the last `count` rows keep the blanks of BlankPage.
    // With a count of 1, 24 rows of 160 bytes are copied.
    std::memcpy(page.data(), pattern.data() + count * 160, (25 - count) * 160);
    return page;
}

// Scrolls any expected page by one row, where RowPatternScrolled only knows the untouched pattern.
// The source and target rows overlap, hence memmove.
void ScrolledUp(Page& page) {
    std::memmove(page.data(), page.data() + 160, 24 * 160);
    Put(page, 0, 24, std::string(80, ' '), 7);
}

std::string Diff(const Page& expected) {
    std::string out;
    int shown = 0;
    for (int i = 0; i < TextPageSize; ++i) {
        // `shown` goes up only for bytes that differ, so at most eight are listed. Byte 163, for
        // example, is reported as (1,1) attr: 163 % 160 / 2 is column 1, 163 / 160 is row 1, and
        // an odd byte is an attribute.
        if (expected[i] != TextPage[i] && shown++ < 8) {
            out += " (" + std::to_string(i % 160 / 2) + "," + std::to_string(i / 160) + (i % 2 ? " attr" : " char") +
                   ") expected " + std::to_string(expected[i]) + " got " + std::to_string(TextPage[i]) + ";";
        }
    }
    return out;
}

// Each test gets a newly reset machine and an initialised console. Expected pages are built apart
// from the console and compared with TextPage byte by byte, so a stray write anywhere on the page
// fails the test.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { InitTextConsole(); }

    void Fill(const Page& page) { std::memcpy(TextPage, page.data(), TextPageSize); }

    void ExpectPage(const Page& expected) {
        EXPECT_TRUE(std::memcmp(expected.data(), TextPage, TextPageSize) == 0) << Diff(expected);
    }

    // The BIOS bytes and the hardware cursor agree on (column, row).
    void ExpectCursor(int column, int row) {
        EXPECT_EQ(BiosDataArea[BiosCursorColumn], column);
        EXPECT_EQ(BiosDataArea[BiosCursorRow], row);
        // The hardware cursor counts cells, not bytes: (14, 1) is cell 94, and the parked position
        // (0, 25) is cell 2000, one past the last.
        EXPECT_EQ(HardwareCursorCell(), row * 80 + column);
    }

    // As a member it is constructed before SetUp runs, so the machine reset comes before
    // InitTextConsole.
    TestMachine machine;
};

TEST_F(ConsoleTest, MemoryReportCellByCell) {
    Fill(RowPattern());
    // Away from the corner, so that ClearTextScreen has to bring the cursor home itself.
    SetTextCursor(40, 12);
    ClearTextScreen();
    Page expected = BlankPage();
    ExpectPage(expected);
    ExpectCursor(0, 0);

    const std::string first =
        "Pas assez de m\202moire libre pour cr\202"
        "er un double buffer !";
    // Each octal escape is one byte and so takes one cell; the size confirms it before the cells
    // are compared.
    ASSERT_EQ(first.size(), 56u);
    WriteTextLineAttr(first, 78);
    Put(expected, 0, 0, first, 78);
    ExpectPage(expected);
    ExpectCursor(0, 1);

    // The attribute belongs to the one call: after the line written with 78, plain text is back to
    // 7.
    WriteText("(il manque ");
    Put(expected, 0, 1, "(il manque ", 7);
    ExpectPage(expected);
    ExpectCursor(11, 1);

    WriteNumberAttr(512, 10);
    Put(expected, 11, 1, "512", 10);
    ExpectPage(expected);
    ExpectCursor(14, 1);

    WriteTextLine(" octets)");
    Put(expected, 14, 1, " octets)", 7);
    ExpectPage(expected);
    ExpectCursor(0, 2);

    NewTextLine();
    ExpectPage(expected);
    ExpectCursor(0, 3);
}

TEST_F(ConsoleTest, WriteNumberAttrGivesDecimalText) {
    struct Case {
        int32_t value;
        const char* text;
    };
    // The smallest value is written as a subtraction because 2147483648 does not fit an int. It is
    // the case where negating the number to get its digits would overflow.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {-512, "-512"},
        {100000, "100000"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ClearTextScreen();
        SetTextCursor(5, 2);
        WriteNumberAttr(k.value, 10);
        Page expected = BlankPage();
        Put(expected, 5, 2, k.text, 10);
        ExpectPage(expected);
        // The sign takes a cell of its own: "-512" from column 5 leaves the cursor at column 9.
        ExpectCursor(5 + static_cast<int>(std::strlen(k.text)), 2);
    }
}

// Filling the last column already moves the cursor to the next row, so WriteText and WriteTextLine
// must end in the same place here.
TEST_F(ConsoleTest, FullRowEndsAtStartOfNextRow) {
    const std::string row(80, '#');
    Page expected = BlankPage();
    Put(expected, 0, 3, row, 7);

    SetTextCursor(0, 3);
    WriteText(row);
    ExpectPage(expected);
    ExpectCursor(0, 4);

    // No empty line after a line that ends at the row's end.
    ClearTextScreen();
    SetTextCursor(0, 3);
    WriteTextLine(row);
    ExpectPage(expected);
    ExpectCursor(0, 4);
}

TEST_F(ConsoleTest, TextRunsOnIntoNextRowAndLineEnds) {
    SetTextCursor(75, 6);
    WriteTextLine("abcdefgh");
    Page expected = BlankPage();
    // Columns 75 to 79 take five characters; the other three start row 7, and ending the line then
    // leads to row 8.
    Put(expected, 75, 6, "abcde", 7);
    Put(expected, 0, 7, "fgh", 7);
    ExpectPage(expected);
    ExpectCursor(0, 8);
}

TEST_F(ConsoleTest, EmptyLineWriters) {
    struct Case {
        bool attr;  // WriteTextLineAttr, else WriteTextLine
        int column;
        int wantColumn, wantRow;
    };
    // All start on row 5. At column 0 the two writers differ: WriteTextLine still ends the line,
    // while WriteTextLineAttr takes the cursor as already being at the start of a line. From
    // column 33 both go to row 6.
    const Case cases[] = {
        {false, 0, 0, 6},
        {false, 33, 0, 6},
        {true, 0, 0, 5},  // no special case: stays put
        {true, 33, 0, 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.attr ? "WriteTextLineAttr" : "WriteTextLine") + " from column " +
                     std::to_string(k.column));
        ClearTextScreen();
        SetTextCursor(static_cast<uint8_t>(k.column), 5);
        if (k.attr) {
            WriteTextLineAttr("", 78);
        } else {
            WriteTextLine("");
        }
        ExpectPage(BlankPage());
        ExpectCursor(k.wantColumn, k.wantRow);
    }
}

TEST_F(ConsoleTest, NewTextLineScrollsOnlyFromLastRow) {
    Fill(RowPattern());
    SetTextCursor(50, 10);
    NewTextLine();
    ExpectPage(RowPattern());
    ExpectCursor(0, 11);

    SetTextCursor(12, 24);
    NewTextLine();
    ExpectPage(RowPatternScrolled(1));
    ExpectCursor(0, 24);
}

// Unlike NewTextLine, this moves the rows alone; the cursor keeps its place on the screen, not its
// place in the text.
TEST_F(ConsoleTest, ScrollTextUpMovesRowsAndLeavesCursor) {
    Fill(RowPattern());
    SetTextCursor(9, 4);
    ScrollTextUp();
    ExpectPage(RowPatternScrolled(1));
    ExpectCursor(9, 4);
}

TEST_F(ConsoleTest, TextPastPageEndScrolls) {
    Fill(RowPattern());
    SetTextCursor(70, 24);
    WriteText("0123456789abcdefghij");
    Page expected = RowPattern();
    // The expectation follows the order of the writes: ten characters fill columns 70 to 79, the
    // page scrolls with them on it, and the rest starts the new last row.
    Put(expected, 70, 24, "0123456789", 7);
    ScrolledUp(expected);
    Put(expected, 0, 24, "abcdefghij", 7);
    ExpectPage(expected);
    ExpectCursor(10, 24);
}

TEST_F(ConsoleTest, LongTextScrollsOncePerRow) {
    // 255 characters from (0, 24): three full rows scroll up, 15 characters
    // follow, and ending the line scrolls once more.
    std::string text;
    // The characters repeat after 90, not after 80, so neighbouring rows of the text differ and a
    // swapped or repeated row shows.
    for (int i = 0; i < 255; ++i) text += static_cast<char>('!' + i % 90);
    Fill(RowPattern());
    SetTextCursor(0, 24);
    WriteTextLineAttr(text, 10);
    // The first 80 characters are written on row 24 and then scrolled four times, which leaves
    // them on row 20.
    Page expected = RowPatternScrolled(4);
    Put(expected, 0, 20, text.substr(0, 80), 10);
    Put(expected, 0, 21, text.substr(80, 80), 10);
    Put(expected, 0, 22, text.substr(160, 80), 10);
    Put(expected, 0, 23, text.substr(240), 10);
    ExpectPage(expected);
    ExpectCursor(0, 24);
}

// The text passes the page end once, and its remainder of 80 fills row 24 again. That brings a
// second scroll and leaves the cursor on row 24, whereas a text that only just reaches the page
// end parks it.
TEST_F(ConsoleTest, RemainderOfExactlyOneRowScrollsAgain) {
    const std::string text = std::string(80, 'a') + std::string(80, 'b');
    Fill(RowPattern());
    SetTextCursor(0, 24);
    WriteText(text);
    Page expected = RowPatternScrolled(2);
    Put(expected, 0, 22, std::string(80, 'a'), 7);
    Put(expected, 0, 23, std::string(80, 'b'), 7);
    ExpectPage(expected);
    ExpectCursor(0, 24);
}

TEST_F(ConsoleTest, TextEndingAtPageEndParksTheCursor) {
    Fill(RowPattern());
    SetTextCursor(70, 24);
    WriteText("0123456789");
    Page expected = RowPattern();
    Put(expected, 70, 24, "0123456789", 7);
    ExpectPage(expected);
    ExpectCursor(0, 25);  // hardware cursor at cell 2000, off the page

    // Empty texts leave it parked and write nothing.
    WriteText("");
    WriteTextLineAttr("", 78);
    ExpectPage(expected);
    ExpectCursor(0, 25);

    // The next text scrolls once and starts row 24.
    WriteText("xyz");
    ScrolledUp(expected);
    Put(expected, 0, 24, "xyz", 7);
    ExpectPage(expected);
    ExpectCursor(3, 24);
}

// The line's end adds nothing after a full last row: no scroll happens until something more is
// written.
TEST_F(ConsoleTest, LineEndingAtPageEndStaysParked) {
    SetTextCursor(70, 24);
    WriteTextLine("0123456789");
    ExpectCursor(0, 25);
    Page expected = BlankPage();
    Put(expected, 70, 24, "0123456789", 7);
    ExpectPage(expected);
}

TEST_F(ConsoleTest, NewLineFromParkedCursorStaysOnPage) {
    // From the parked cursor a new line scrolls once and goes to row 24.
    for (bool empty_line : {false, true}) {
        SCOPED_TRACE(empty_line ? "WriteTextLine of an empty text" : "NewTextLine");
        Fill(RowPattern());
        // Filling the page does not move the cursor, so it has to be parked again for each of the
        // two writers.
        SetTextCursor(0, 25);
        if (empty_line) {
            WriteTextLine("");
        } else {
            NewTextLine();
        }
        ExpectPage(RowPatternScrolled(1));
        ExpectCursor(0, 24);
    }
}

TEST_F(ConsoleTest, CursorBeyondPageActsAsParked) {
    struct Case {
        uint8_t column, row;
    };
    // Taken as row * 160 + column * 2, these give bytes 4002, 4160, 41310 and 4240, all past the
    // page's 4000. The last has a valid row and gets there by its column alone.
    const Case cases[] = {{1, 25}, {0, 26}, {255, 255}, {200, 24}};
    for (const Case& k : cases) {
        SCOPED_TRACE("cursor bytes (" + std::to_string(k.column) + ", " + std::to_string(k.row) + ")");
        Fill(RowPattern());
        BiosDataArea[BiosCursorColumn] = k.column;
        BiosDataArea[BiosCursorRow] = k.row;
        WriteText("xyz");
        Page expected = RowPatternScrolled(1);
        Put(expected, 0, 24, "xyz", 7);
        ExpectPage(expected);
        ExpectCursor(3, 24);
    }
}

TEST_F(ConsoleTest, ColumnPastRowEndRunsOnInsideThePage) {
    // Column 100 of row 2 is byte 520, the cell at (20, 3): still on the page.
    BiosDataArea[BiosCursorColumn] = 100;
    BiosDataArea[BiosCursorRow] = 2;
    WriteText("ab");
    Page expected = BlankPage();
    Put(expected, 20, 3, "ab", 7);
    ExpectPage(expected);
    ExpectCursor(22, 3);
}

TEST_F(ConsoleTest, ControlCodesAreStoredAsCells) {
    SetTextCursor(4, 4);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // All nine bytes take a cell, so the cursor goes from column 4 to 13.
    const std::string text("a\r\nb\tc\x1b\0z", 9);
    WriteText(text);
    Page expected = BlankPage();
    Put(expected, 4, 4, text, 7);
    ExpectPage(expected);
    ExpectCursor(13, 4);
}

TEST_F(ConsoleTest, CursorFollowsTheBiosBytes) {
    // Writes start wherever the BIOS bytes say, whoever set them.
    BiosDataArea[BiosCursorColumn] = 30;
    BiosDataArea[BiosCursorRow] = 7;
    WriteText("q");
    ExpectCursor(31, 7);

    struct Case {
        uint16_t offset;
        int column, row;
    };
    // Offsets are in bytes: 3998 is 24 * 160 + 158, the last cell (79, 24), and 4000 is the parked
    // position.
    const Case cases[] = {{0, 0, 0}, {158, 79, 0}, {160, 0, 1}, {3998, 79, 24}, {4000, 0, 25}};
    for (const Case& k : cases) {
        SetTextCursorOffset(k.offset);
        ExpectCursor(k.column, k.row);
    }
    SetTextCursor(79, 24);
    ExpectCursor(79, 24);
}

}  // namespace
