// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>
#include <vector>

#include "canvas.h"
#include "graphics/surface.h"
#include "platform/pc.h"
#include "support/test_machine.h"

namespace {

// These tests exercise the lowest drawing layer: runs of bytes, whole-surface copies, byte
// transfers to and from the draw target, presenting to the video window, mode switches and the
// retrace wait. Drawing goes to the current draw target, which constructing a Canvas redirects to
// that canvas, so the canvas must exist before the call under test. The hardware tests build a
// TestMachine first and then read back what it recorded.
constexpr ColorIndex Ink = 7;

struct RunCase {
    const char* name;
    // Held as a callable so that the drawing happens only once the loop has set up a canvas for
    // it.
    std::function<void()> draw;
    Pixels expected;
};

TEST(Surface, RunsWriteExactlyTheBytesTheyName) {
    // A pixel's offset is y * 320 + x, and a run simply continues through memory. Five bytes from
    // (318, 5) occupy offsets 1918 to 1922: the last two columns of row 5, then columns 0 to 2 of
    // row 6. These calls get in-range arguments here; clipping is tested with the shapes.
    const RunCase cases[] = {
        {"pixel at the top left", [] { PutPixel(0, 0, Ink); }, {{0, 0}}},
        {"pixel at the bottom right", [] { PutPixel(319, 199, Ink); }, {{319, 199}}},
        {"pixel by offset, the last byte", [] { PutPixelAt(63999, Ink); }, {{319, 199}}},
        {"span of 0", [] { DrawHorizontalSpan(10, 3, 0, Ink); }, {}},
        {"span of 1", [] { DrawHorizontalSpan(10, 3, 1, Ink); }, Row(3, 10, 10)},
        {"span of 2", [] { DrawHorizontalSpan(10, 3, 2, Ink); }, Row(3, 10, 11)},
        {"span of 3", [] { DrawHorizontalSpan(10, 3, 3, Ink); }, Row(3, 10, 12)},
        {"span of 4", [] { DrawHorizontalSpan(10, 3, 4, Ink); }, Row(3, 10, 13)},
        {"span of 5", [] { DrawHorizontalSpan(11, 3, 5, Ink); }, Row(3, 11, 15)},
        {"span of a whole row", [] { DrawHorizontalSpan(0, 199, 320, Ink); }, Row(199, 0, 319)},
        // A run of bytes, not of one row's pixels.
        {"span past its row's end", [] { DrawHorizontalSpan(318, 5, 5, Ink); }, Row(5, 318, 319) + Row(6, 0, 2)},
        {"span by offset, to the last byte", [] { FillSpanAt(63995, 5, Ink); }, Row(199, 315, 319)},
        {"span by offset of 0", [] { FillSpanAt(100, 0, Ink); }, {}},
        {"vertical span", [] { DrawVerticalSpan(7, 195, 5, Ink); }, Column(7, 195, 199)},
        {"vertical span of 0", [] { DrawVerticalSpan(7, 195, 0, Ink); }, {}},
        {"vertical span of the whole height", [] { DrawVerticalSpan(319, 0, 200, Ink); }, Column(319, 0, 199)},
        {"box", [] { FillBox(5, 6, 3, 2, Ink); }, Box(5, 6, 7, 7)},
        {"box in the bottom right corner", [] { FillBox(300, 190, 20, 10, Ink); }, Box(300, 190, 319, 199)},
        {"box of full rows", [] { FillBox(0, 10, 320, 3, Ink); }, Box(0, 10, 319, 12)},
        {"box of height 0", [] { FillBox(5, 6, 3, 0, Ink); }, {}},
        {"box of width 0", [] { FillBox(5, 6, 0, 3, Ink); }, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the draw call, which would otherwise write to an earlier target.
        Canvas canvas;
        c.draw();
        EXPECT_TRUE(canvas.Shows(c.expected, Ink));
    }
}

TEST(Surface, WholeSurfaceOperationsTouch64000Bytes) {
    Canvas canvas;
    ClearSurface(9);
    EXPECT_TRUE(canvas.Shows(std::vector<uint8_t>(SurfaceSize, 9)));

    std::vector<uint8_t> picture(SurfaceSize);
    // The byte counter wraps after 255, so neighbouring bytes differ and a copy shifted by one
    // byte or one row cannot match.
    std::iota(picture.begin(), picture.end(), uint8_t{0});
    Canvas copy;
    CopySurface(picture.data(), copy.surface());
    EXPECT_TRUE(copy.Shows(picture));
}

TEST(Surface, ByteCopiesMoveExactlyCountBytes) {
    Canvas canvas;
    const std::array<uint8_t, 5> source{1, 2, 3, 4, 5};
    // Offset 318 with 5 bytes crosses from row 0 into row 1, which shows that the copy works on
    // offsets and ignores rows.
    WriteTargetBytes(318, 5, source.data());
    std::vector<uint8_t> expected(SurfaceSize, 0);
    std::copy(source.begin(), source.end(), expected.begin() + 318);
    EXPECT_TRUE(canvas.Shows(expected));

    // Reading back: exactly count bytes land in the caller's memory.
    std::array<uint8_t, 9> out;
    // A filler value absent from the source makes untouched bytes recognisable.
    out.fill(0xEE);
    // Offsets 319 to 321 hold 2, 3 and 4 from the write above. Landing them at index 2 leaves
    // filler on both sides to reveal a copy that runs over.
    ReadTargetBytes(319, 3, out.data() + 2);
    EXPECT_EQ(out, (std::array<uint8_t, 9>{0xEE, 0xEE, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
    // A count of 0 must move nothing. Target byte 0 holds 0, so even one copied byte would replace
    // the filler.
    ReadTargetBytes(0, 0, out.data());
    EXPECT_EQ(out[0], 0xEE);
    WriteTargetBytes(0, 0, source.data());
    EXPECT_TRUE(canvas.Shows(expected));
}

TEST(Surface, SnapshotRoundTripRestoresThePicture) {
    Canvas back;
    Canvas snapshot;
    // Constructing this second canvas moves the draw target to it, hence the explicit
    // SetDrawTarget to the first one below.
    SetDrawTarget(back.surface());
    FillBox(10, 10, 50, 40, 3);
    PutPixel(319, 199, 4);
    const std::vector<uint8_t> before(back.surface(), back.surface() + SurfaceSize);

    CopySurface(back.surface(), snapshot.surface());
    // Overwrites the whole picture, so the comparison passes only if the copy back restores every
    // byte.
    FillBox(0, 0, 320, 200, 12);
    CopySurface(snapshot.surface(), back.surface());
    EXPECT_TRUE(back.Shows(before));
    EXPECT_TRUE(snapshot.Shows(before));
}

TEST(Surface, PresentCopiesThePictureNotTheWholeWindow) {
    // Marks the whole window, including the part beyond the 64,000 picture bytes, so that an
    // overlong copy becomes visible.
    std::fill(VideoSurface, VideoSurface + VideoWindowSize, uint8_t{0x33});
    Canvas back;
    for (int i = 0; i < SurfaceSize; ++i) {
        // Multiplying by 7 and keeping the low byte runs through all 256 values before repeating,
        // so misplaced bytes do not match their neighbours.
        back.surface()[i] = static_cast<uint8_t>(i * 7);
    }
    PresentBackBuffer();
    EXPECT_TRUE(std::equal(back.surface(), back.surface() + SurfaceSize, VideoSurface));
    EXPECT_TRUE(
        std::all_of(VideoSurface + SurfaceSize, VideoSurface + VideoWindowSize, [](uint8_t b) { return b == 0x33; }));
    EXPECT_TRUE(back.GuardsIntact());
}

TEST(Surface, InitGraphicsTargetsTheVideoFrame) {
    // Points the draw target away from video memory first; without it the check could pass on a
    // target that was already right.
    Canvas canvas;
    InitGraphics();
    EXPECT_EQ(DrawTarget, VideoSurface);
}

TEST(Surface, ModeSwitchesGoThroughTheVideoBios) {
    TestMachine machine;
    SetGraphicsMode();
    SetTextMode();
    // Mode 0x13 is the 320 by 200 graphics mode with 256 colours and 0x03 is colour text. The
    // comparison also fixes their order and rules out extra switches.
    EXPECT_EQ(machine.modes, (std::vector<uint8_t>{0x13, 0x03}));
}

TEST(Surface, RetraceWaitReturnsAtTheStartOfARetrace) {
    TestMachine machine;
    WaitVerticalRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 1u);
    // Called right after, between retraces: the next one.
    WaitVerticalRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 2u);
}

TEST(Surface, RetraceWaitDuringARetraceWaitsForTheNextOne) {
    TestMachine machine;
    // Moves the clock just past the start of the first retrace. A wait that merely checked for a
    // retrace in progress would return at once with the count still at 1.
    machine.PassTime(RetracePeriod + 10);
    // Retrace 1 is under way.
    WaitVerticalRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 2u);
}

}  // namespace
