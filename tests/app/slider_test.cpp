// SPDX-License-Identifier: MIT
// The editor's two mappings between a limit and the pointer's row, the bar
// and the label line.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "app/lifecycle.h"
#include "graphics/text.h"
#include "input/pointer.h"
#include "support/surface_compare.h"
#include "support/test_machine.h"

namespace {

// Opens the slider with SetUpSlider, moves it by writing PointerY, and checks what UpdateSlider
// returns and draws. The limits, the pointer and the draw target are globals, so the range must be
// set before SetUpSlider, and the target must point at the picture under test whenever the slider
// draws. Expected pictures are built with the same text routines, plus a bar painted pixel by
// pixel.
class Slider : public testing::Test {
protected:
    void SetUp() override {
        InitModules();
        SetDrawTarget(picture.data());
        SliderRange = 199;
    }
    void Range(uint16_t minimum, uint16_t maximum) {
        ParameterMinimum = minimum;
        ParameterMaximum = maximum;
    }
    TestMachine machine;
    Picture picture = BlankPicture(200);
};

// Both divisions round down, which is why a value can drift. For 100 in 2..320 the row is 19900 /
// 199 steps of 320, that is 62, and reading back gives 2 + 62 * 318 / 199 = 2 + 99 = 101. PointerX
// is set to 77 to show that opening moves the row alone.
TEST_F(Slider, OpeningOnAValuePlacesTheRowAndReadsItBack) {
    struct Case {
        uint16_t minimum, maximum, value;
        uint16_t row;       // value * 199 div maximum
        uint16_t readBack;  // minimum + row * (maximum - minimum) div 199
    };
    const Case cases[] = {
        {2, 320, 100, 62, 101},  // lines and both rectangle tools gain one
        {1, 400, 100, 49, 99},   // the eraser loses one
        {1, 200, 40, 39, 40},    // circles keep their value
        {2, 200, 40, 39, 40},    // discs too
        {2, 320, 2, 1, 3},       // even the minimum drifts up by one
        {2, 320, 320, 199, 320}, {1, 400, 400, 199, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
        Range(c.minimum, c.maximum);
        PointerX = 77;
        SetUpSlider(0, 0, "X = ", c.value);
        EXPECT_EQ(PointerY, c.row);
        EXPECT_EQ(PointerX, 77);
        EXPECT_EQ(UpdateSlider(), c.readBack);
    }
}

// The ends are exact whatever the rounding: row 0 adds nothing to the minimum, and row 199 adds
// the full span.
TEST_F(Slider, TopRowGivesTheMinimumAndBottomRowTheMaximum) {
    struct Case {
        uint16_t minimum, maximum;
    };
    const Case ranges[] = {{2, 320}, {1, 200}, {2, 200}, {1, 400}};
    for (const Case& c : ranges) {
        Range(c.minimum, c.maximum);
        SetUpSlider(0, 0, "X = ", c.minimum);
        PointerY = 0;
        EXPECT_EQ(UpdateSlider(), c.minimum);
        PointerY = 199;
        EXPECT_EQ(UpdateSlider(), c.maximum);
    }
}

// Columns 2 to 21: rows 10 to 10 + h - 1 yellow, the rest of 10..159 blue.
Picture BarOver(const Picture& before, int yellowRows) {
    Picture expected = before;
    for (int y = 10; y < 160; ++y) {
        for (int x = 2; x < 22; ++x) {
            // With yellowRows 0 no row is yellow; with 150 the limit is row 160, so the whole bar
            // is.
            expected[y * 320 + x] = y < 10 + yellowRows ? 14 : 1;
        }
    }
    return expected;
}

// The bar as SetUpSlider leaves it: all light green.
Picture GreenBarOver(const Picture& before) {
    Picture expected = before;
    for (int y = 10; y < 160; ++y) {
        for (int x = 2; x < 22; ++x) {
            expected[y * 320 + x] = 10;
        }
    }
    return expected;
}

TEST_F(Slider, BarIsLightGreenUntilTheFirstUpdateThenSplitAtTheRow) {
    Range(2, 320);
    SetUpSlider(0, 0, "Longueur max ligne = ", 100);
    Picture expected = BlankPicture(200);
    SetDrawTarget(expected.data());
    DrawTextOpaque(0, 0, "Longueur max ligne = 100 pixels", 15, 0);
    DrawText(-1, 184, "Modifiez cette valeur en bougeant votre souris de bas en haut", 15);
    EXPECT_TRUE(SamePicture(picture, GreenBarOver(expected)));
    // Back to the picture under test, or the updates below would draw into the expected one.
    SetDrawTarget(picture.data());

    struct Case {
        uint16_t row;
        int yellowRows;  // row * 150 div 199
    };
    // Rounded down as well: row 62 gives 9300 / 199 = 46, row 1 gives 0 and row 198 gives 149, so
    // only row 199 fills the bar.
    const Case cases[] = {{62, 46}, {0, 0}, {199, 150}, {1, 0}, {2, 1}, {198, 149}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PointerY = c.row;
        const Picture before = picture;
        UpdateSlider();
        // Only the value digits and the bar change.
        Picture afterUpdate = BarOver(before, c.yellowRows);
        // The top 8 rows hold the label line and are copied from the actual picture, so this test
        // does not judge the digits. All other pixels outside the bar must be as they were before
        // the update.
        for (int i = 0; i < 8 * 320; ++i) {
            afterUpdate[i] = picture[i];
        }
        EXPECT_TRUE(SamePicture(picture, afterUpdate));
    }
}

TEST_F(Slider, LabelLineAndHintAndValueDigits) {
    struct Case {
        const char* label;
        uint16_t maximum;
        uint16_t value;
        const char* line;
    };
    // Values are padded with blanks to three places, so 7 takes the same room as 100.
    const Case cases[] = {
        {"Rayon cercle max = ", 200, 40, "Rayon cercle max =  40 pixels"},
        {"Rayon cercle max = ", 200, 7, "Rayon cercle max =   7 pixels"},
        // 40 characters: row 0 exactly.
        {"Largeur max rectangle plein = ", 320, 100, "Largeur max rectangle plein = 100 pixels"},
        {"N = ", 20000, 12345, "N = 12345 pixels"},  // longer numbers in full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Range(1, c.maximum);
        picture = BlankPicture(200);
        // Set again after the assignment, because the new picture may have other storage than the
        // one before.
        SetDrawTarget(picture.data());
        SetUpSlider(0, 0, c.label, c.value);

        Picture expected = BlankPicture(200);
        SetDrawTarget(expected.data());
        DrawTextOpaque(0, 0, c.line, 15, 0);
        // The hint is centred as two lines of 8-pixel characters: 39 of them start at (320 - 312)
        // / 2 = 4, and 21 at (320 - 168) / 2 = 76.
        DrawText(4, 184, "Modifiez cette valeur en bougeant votre", 15);
        DrawText(76, 192, "souris de bas en haut", 15);
        EXPECT_TRUE(SamePicture(picture, GreenBarOver(expected)));
        // The digits begin right after the label: 19 characters put them at column 152.
        EXPECT_EQ(ValueTextX, 8 * static_cast<int>(std::string_view(c.label).size()));
        EXPECT_EQ(ValueTextY, 0);
        EXPECT_EQ(SliderBarX, 2);
        EXPECT_EQ(SliderBarY, 10);
    }

    // UpdateSlider rewrites only the digits, at the recorded place.
    Range(1, 200);
    picture = BlankPicture(200);
    SetDrawTarget(picture.data());
    SetUpSlider(0, 0, "Rayon cercle max = ", 40);
    // The bottom row turns the padded 40 into 200, so all three digit places are rewritten and the
    // bar becomes yellow throughout.
    PointerY = 199;
    UpdateSlider();
    Picture expected = BlankPicture(200);
    SetDrawTarget(expected.data());
    DrawTextOpaque(0, 0, "Rayon cercle max = 200 pixels", 15, 0);
    DrawText(4, 184, "Modifiez cette valeur en bougeant votre", 15);
    DrawText(76, 192, "souris de bas en haut", 15);
    expected = BarOver(expected, 150);
    EXPECT_TRUE(SamePicture(picture, expected));
}

}  // namespace
