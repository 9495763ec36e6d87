// SPDX-License-Identifier: MIT
// The software pointer: the arrow's picture, drawing and erasing at the
// edges, motion and clamping, the retrace wait of a redraw, button waits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "input/mouse.h"
#include "input/pointer.h"
#include "platform/machine.h"
#include "support/surface_compare.h"
#include "support/test_machine.h"

namespace {

// The arrow as drawn: X outline, o fill, . transparent.
const char* const ArrowRows[16] = {
    "XX..............", "XoX.............", "XooX............", "XoooX...........",
    "XooooX..........", "XoooooX.........", "XooooooX........", "XoooooooX.......",
    "XooooooooX......", "XoooooooooX.....", "XoooooooXXXX....", "XooXXXooX.......",
    "XXX..XooX.......", "X.....XooX......", "......XooX......", ".......XXX......",
};

// The default palette's darkest and brightest entries.
constexpr ColorIndex Dark = 16;
constexpr ColorIndex Bright = 15;

using Surface = std::vector<uint8_t>;

// A background with neither pointer colour, so every drawn pixel shows.
Surface Background() {
    Surface s(SurfaceSize);
    for (uint32_t i = 0; i < SurfaceSize; ++i) {
        // Values stay within 100..149, clear of both pointer colours and of the guard byte. One
        // pixel to the right adds 7 and one row down adds 41, modulo 50, so a patch restored one
        // place off does not match.
        s[i] = static_cast<uint8_t>(100 + (i * 7 + i / 320) % 50);
    }
    return s;
}

// The background with the visible part of the arrow drawn at (x, y).
Surface WithArrow(Surface s, int x, int y) {
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            // Clips at the right and bottom edges. The left and top need no test, because x and y
            // are not negative in these tests.
            if (x + c > 319 || y + r > 199) continue;
            const char code = ArrowRows[r][c];
            if (code == '.') continue;
            s[(y + r) * 320 + x + c] = code == 'X' ? Dark : Bright;
        }
    }
    return s;
}

// The target sits between two guard zones, so a write that runs off the
// surface's end (row 200) or before its start shows too.
constexpr uint32_t Guard = 4096;
// 165 lies outside the background's 100..149 and is neither pointer colour, so a stray write of
// those values shows.
constexpr uint8_t GuardByte = 0xA5;

// Holds a machine and a guarded draw target. The pointer's own state lives in globals, so SetUp
// puts it back before a test begins.
class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMouseModule();
        InitGraphics();
        InitPointerModule();
        // InitPointer below turns this on again; clearing it first lets a test see that it does.
        PointerShown = false;
        MotionX = MotionY = 0;
        SetBackground();
        InitPointer();
    }

    void SetBackground() {
        // The first assign allocates the vector, so target() is valid only from here on, and the
        // draw target has to be set after it.
        memory.assign(Guard + SurfaceSize + Guard, GuardByte);
        const Surface background = Background();
        std::memcpy(target(), background.data(), SurfaceSize);
        SetDrawTarget(target());
    }

    uint8_t* target() { return memory.data() + Guard; }

    // The picture and both guard zones are checked together. A failing ASSERT leaves this helper
    // but not the test that called it.
    void ExpectTarget(const Surface& expected) {
        EXPECT_TRUE(SamePicture(target(), expected));
        for (uint32_t i = 0; i < Guard; ++i) {
            ASSERT_EQ(memory[i], GuardByte) << "written before the surface, byte " << i;
            ASSERT_EQ(memory[Guard + SurfaceSize + i], GuardByte) << "written past the surface, byte " << i;
        }
    }

    TestMachine machine;
    std::vector<uint8_t> memory;
};

// The drawing above is the reference: X must be 0x6F, o 0xDE and a dot 0. The totals, 43 and 62,
// guard the reference itself against an accidental edit and leave 151 transparent cells.
TEST_F(PointerTest, PictureIsTheArrow) {
    int outline = 0;
    int fill = 0;
    for (int i = 0; i < 256; ++i) {
        const char code = ArrowRows[i / 16][i % 16];
        const uint8_t expected = code == 'X' ? 0x6F : code == 'o' ? 0xDE : 0x00;
        ASSERT_EQ(PointerPicture[i], expected) << "row " << i / 16 << " column " << i % 16;
        outline += code == 'X';
        fill += code == 'o';
    }
    EXPECT_EQ(outline, 43);
    EXPECT_EQ(fill, 62);
}

// Opacity is a full mask, 0xFF where the picture is non-zero. The colours are the palette's
// extremes, so Dark goes with the outline and Bright with the rest.
TEST_F(PointerTest, PictureTakesDefaultPaletteExtremes) {
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(PointerOpacity[i], PointerPicture[i] != 0 ? 0xFF : 0x00) << i;
        // Transparent cells get the bright colour too; they are never drawn.
        EXPECT_EQ(PointerColors[i], PointerPicture[i] == 0x6F ? Dark : Bright) << i;
    }
}

// Setting PointerShown does not put the arrow on the surface: the background is still untouched
// until ShowPointer is called.
TEST_F(PointerTest, InitPointerStartsAtCentreShownAndDrawsNothing) {
    EXPECT_EQ(PointerX, 160);
    EXPECT_EQ(PointerY, 100);
    EXPECT_TRUE(PointerShown);
    EXPECT_EQ(ButtonCount, 3);
    ExpectTarget(Background());

    ShowPointer();
    ExpectTarget(WithArrow(Background(), 160, 100));

    // The slot starts at the centre, so a restore without a save goes there.
    PointerX = 7;
    PointerY = 9;
    RestorePointerPosition();
    EXPECT_EQ(PointerX, 160);
    EXPECT_EQ(PointerY, 100);
}

// The arrow is 16 by 16, so x = 304 and y = 184 are the last places where it fits whole. At 305
// one column is lost, and at (319, 199) a single pixel remains.
TEST_F(PointerTest, ShowDrawsVisiblePartAndHideRestoresExactly) {
    struct Case {
        uint16_t x, y;
    };
    const Case cases[] = {
        {0, 0}, {304, 0}, {305, 40}, {318, 60}, {319, 80}, {20, 183}, {20, 184}, {50, 199}, {304, 184}, {319, 199},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("at (" + std::to_string(k.x) + ", " + std::to_string(k.y) + ")");
        // A fresh surface for each case, so that a failed restore does not carry over into the
        // next one.
        SetBackground();
        PointerX = k.x;
        PointerY = k.y;
        ShowPointer();
        ExpectTarget(WithArrow(Background(), k.x, k.y));
        HidePointer();
        ExpectTarget(Background());
    }
}

TEST_F(PointerTest, PollMovesShownArrowAfterOneRetrace) {
    ShowPointer();
    // Counted from here, so retraces begun earlier do not matter.
    const uint64_t retraces = machine.RetracesBegun();
    MouseAddMotion(25, -30);
    PollMouse();
    EXPECT_EQ(MotionX, 25);
    EXPECT_EQ(MotionY, -30);
    EXPECT_EQ(PointerX, 185);
    EXPECT_EQ(PointerY, 70);
    // Exactly one wait for a redraw, although the old arrow is erased and a new one drawn.
    EXPECT_EQ(machine.RetracesBegun(), retraces + 1);
    ExpectTarget(WithArrow(Background(), 185, 70));

    // Onto the bottom-right corner: the arrow is cut there and the old one
    // is gone without trace.
    MouseAddMotion(1000, 1000);
    PollMouse();
    EXPECT_EQ(PointerX, 319);
    EXPECT_EQ(PointerY, 199);
    ExpectTarget(WithArrow(Background(), 319, 199));
    // Hiding after two moves shows that the pixels kept for the restore are those of the last
    // position, not of an earlier one.
    HidePointer();
    ExpectTarget(Background());
}

// The position is held to 0..319 by 0..199, while MotionX and MotionY keep the unclamped amounts.
// 300 + 19 just reaches 319; 300 + 20 is held there.
TEST_F(PointerTest, PollClampsToTheScreen) {
    struct Case {
        uint16_t x, y;
        int32_t dx, dy;
        uint16_t wantX, wantY;
    };
    // PointerX and PointerY are unsigned, so a sum such as 10 - 11 has to be caught below zero
    // before it is stored. The last rows try the ends of the signed 16-bit range.
    const Case cases[] = {
        {10, 10, -11, -10, 0, 0},     {10, 10, -10, -11, 0, 0},       {300, 150, 19, 49, 319, 199},
        {300, 150, 20, 50, 319, 199}, {0, 0, 32767, 32767, 319, 199}, {319, 199, -32768, -32768, 0, 0},
        {100, 100, 5, -100, 105, 0},
    };
    // Hidden, so the cases are about the arithmetic alone, without drawing.
    PointerShown = false;
    for (const Case& k : cases) {
        SCOPED_TRACE("from (" + std::to_string(k.x) + ", " + std::to_string(k.y) + ") by (" + std::to_string(k.dx) +
                     ", " + std::to_string(k.dy) + ")");
        PointerX = k.x;
        PointerY = k.y;
        MouseAddMotion(k.dx, k.dy);
        PollMouse();
        EXPECT_EQ(MotionX, k.dx);
        EXPECT_EQ(MotionY, k.dy);
        EXPECT_EQ(PointerX, k.wantX);
        EXPECT_EQ(PointerY, k.wantY);
    }
}

// A redraw depends on a changed position, not on motion: at (319, 0) a movement of (12, -7) is
// reported but leaves the pointer in place, so there is no retrace wait.
TEST_F(PointerTest, MotionAgainstEdgeNeitherDrawsNorWaits) {
    PointerX = 319;
    PointerY = 0;
    ShowPointer();
    const Surface shown = WithArrow(Background(), 319, 0);
    const uint64_t retraces = machine.RetracesBegun();
    MouseAddMotion(12, -7);
    PollMouse();
    EXPECT_EQ(MotionX, 12);
    EXPECT_EQ(MotionY, -7);
    EXPECT_EQ(PointerX, 319);
    EXPECT_EQ(PointerY, 0);
    EXPECT_EQ(machine.RetracesBegun(), retraces);
    ExpectTarget(shown);
}

TEST_F(PointerTest, PollWithoutMotionUpdatesButtonsOnly) {
    ShowPointer();
    const Surface shown = WithArrow(Background(), 160, 100);
    // Stale values on purpose: a poll without motion has to write 0 over them.
    MotionX = 4;
    MotionY = 4;
    struct Case {
        bool left, right, middle;
    };
    const Case cases[] = {{true, false, false}, {false, true, true}, {false, false, false}};
    for (const Case& k : cases) {
        // MouseSetButton numbers the buttons 0, 1, 2 for left, right, middle, whereas
        // WaitButtonRelease takes 1, 2, 3.
        MouseSetButton(0, k.left);
        MouseSetButton(1, k.right);
        MouseSetButton(2, k.middle);
        const uint64_t retraces = machine.RetracesBegun();
        PollMouse();
        EXPECT_EQ(LeftButtonDown, k.left);
        EXPECT_EQ(RightButtonDown, k.right);
        EXPECT_EQ(MiddleButtonDown, k.middle);
        EXPECT_EQ(MotionX, 0);
        EXPECT_EQ(MotionY, 0);
        EXPECT_EQ(machine.RetracesBegun(), retraces);
    }
    ExpectTarget(shown);
}

// The position moves by the full motion, 160 - 60 and 100 + 45, so an arrow shown later appears in
// the right place.
TEST_F(PointerTest, HiddenPointerFollowsMouseWithoutDrawing) {
    PointerShown = false;
    const uint64_t retraces = machine.RetracesBegun();
    MouseAddMotion(-60, 45);
    PollMouse();
    EXPECT_EQ(PointerX, 100);
    EXPECT_EQ(PointerY, 145);
    EXPECT_EQ(machine.RetracesBegun(), retraces);
    ExpectTarget(Background());
}

TEST_F(PointerTest, MotionBeforeInitNeverReachesFirstPoll) {
    MouseAddMotion(30, 40);
    // A second InitPointer discards the waiting motion; the movement after it is read normally.
    InitPointer();
    PollMouse();
    EXPECT_EQ(MotionX, 0);
    EXPECT_EQ(MotionY, 0);
    EXPECT_EQ(PointerX, 160);
    EXPECT_EQ(PointerY, 100);

    MouseAddMotion(-3, 2);
    PollMouse();
    EXPECT_EQ(MotionX, -3);
    EXPECT_EQ(MotionY, 2);
}

// Saving does not stack: the second save replaces the first, and one restore brings back (33, 44).
TEST_F(PointerTest, SaveAndRestoreKeepOneSlot) {
    PointerX = 11;
    PointerY = 22;
    SavePointerPosition();
    PointerX = 33;
    PointerY = 44;
    SavePointerPosition();  // overwrites the first
    PointerX = 0;
    PointerY = 0;
    RestorePointerPosition();
    EXPECT_EQ(PointerX, 33);
    EXPECT_EQ(PointerY, 44);
    ExpectTarget(Background());
}

TEST_F(PointerTest, WaitButtonReleaseForButtonAlreadyUpQueriesOnce) {
    for (uint8_t button = 1; button <= 3; ++button) {
        // Set although no button is held, so the flag cleared below must have been refreshed by
        // the wait itself.
        LeftButtonDown = RightButtonDown = MiddleButtonDown = true;
        const uint64_t polls = machine.polls;
        WaitButtonRelease(button);
        EXPECT_EQ(machine.polls, polls + 1) << int{button};
        // The awaited button's flag alone is cleared; the other two keep their stale value.
        EXPECT_EQ(LeftButtonDown, button != 1);
        EXPECT_EQ(RightButtonDown, button != 2);
        EXPECT_EQ(MiddleButtonDown, button != 3);
    }
}

TEST_F(PointerTest, WaitButtonReleaseWaitsForTheButton) {
    MouseSetButton(1, true);
    MouseSetButton(0, true);  // another button held stays held, and unwaited
    // The wait brings this flag up to date on its own, with no PollMouse call.
    RightButtonDown = true;
    machine.AtRetrace(3, [] { MouseSetButton(1, false); });
    WaitButtonRelease(2);
    EXPECT_EQ(machine.RetracesBegun(), 3u);
    EXPECT_FALSE(RightButtonDown);
    // Bit 0 is the left button, still held after the wait for the right one has ended.
    EXPECT_EQ(MouseButtonsHeld(), 1);
}

// A button numbered above ButtonCount returns at once, with no query and its flag untouched. With
// 2, button 3 is skipped; with 0, even button 1 is; with 255, button 3 is waited for until its
// release at the second retrace.
TEST_F(PointerTest, WaitForMiddleButtonFollowsButtonCount) {
    MouseSetButton(2, true);
    MiddleButtonDown = true;

    ButtonCount = 2;  // a two-button mouse has no middle button to wait for
    uint64_t polls = machine.polls;
    WaitButtonRelease(3);
    EXPECT_EQ(machine.polls, polls);
    EXPECT_TRUE(MiddleButtonDown);

    ButtonCount = 0;
    WaitButtonRelease(1);
    EXPECT_EQ(machine.polls, polls);

    ButtonCount = 255;
    machine.AtRetrace(2, [] { MouseSetButton(2, false); });
    WaitButtonRelease(3);
    EXPECT_EQ(machine.RetracesBegun(), 2u);
    EXPECT_FALSE(MiddleButtonDown);
}

}  // namespace
