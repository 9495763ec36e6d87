// SPDX-License-Identifier: MIT
// The framed banner of each tool and the cycle of NextTool.
#include <gtest/gtest.h>

#include <string>

#include "app/lifecycle.h"
#include "app/tools.h"
#include "graphics/text.h"
#include "support/surface_compare.h"
#include "support/test_machine.h"

namespace {

struct BannerCase {
    uint16_t tool;
    const char* name;
    int16_t left;    // box's left column
    uint16_t width;  // box's width; it is always 16 rows high, from row 92
};

// Box width (n + 1) * 8 for the text " name ", left (320 - width) / 2.
const BannerCase BannerCases[] = {
    {1, "Trac\202 al\202atoire de points", 48, 224},
    {2, "Dessin al\202atoire de lignes", 44, 232},
    {3, "Dessin al\202atoire de cercles", 40, 240},
    {4, "Dessin al\202atoire de disques", 40, 240},
    {5, "Dessin al\202atoire de rectangles", 28, 264},
    {6, "Dessin a. de rectangles pleins", 28, 264},
    {7, "Outil gomme", 104, 112},
    {8, "Trac\202 de point", 92, 136},
    {9, "Dessin de ligne", 88, 144},
    {10, "Dessin de cercle", 84, 152},
    {11, "Dessin de disque", 84, 152},
    {12, "Dessin de rectangle", 72, 176},
    {13, "Dessin de rectangles plein", 44, 232},
};

TEST(ToolBanner, EachToolsBoxFrameAndTextInPlace) {
    TestMachine machine;
    InitModules();
    Picture actual;
    for (const BannerCase& c : BannerCases) {
        SCOPED_TRACE(c.name);
        // A picture to draw on that is none of the banner's colours.
        actual = BlankPicture(200);
        Picture expected = actual;

        SetDrawTarget(expected.data());
        for (int y = 92; y < 108; ++y) {
            for (int x = c.left; x < c.left + c.width; ++x) {
                const bool edge = y == 92 || y == 107 || x == c.left || x == c.left + c.width - 1;
                expected[y * 320 + x] = edge ? 14 : 1;
            }
        }
        // The text's first (blank) cell 4 pixels inside the box, on row 96.
        DrawText(static_cast<int16_t>(c.left + 4), 96, std::string(" ") + c.name + " ", 15);

        ToolSettings.CurrentTool = c.tool;
        SetDrawTarget(actual.data());
        DrawToolBanner();
        EXPECT_TRUE(SamePicture(actual, expected));
        EXPECT_EQ(ToolName(c.tool), c.name);
    }
}

}  // namespace
