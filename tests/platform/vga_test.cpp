// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Checks the default palette, the DAC's read sequence, the retrace bit, video mode sets and the
// state a new machine starts in. The palette tests look at the constant table directly, three
// bytes to an entry in red, green, blue order. The others build a TestMachine first, since the VGA
// and BIOS calls work on state outside the test's own objects. A status read also moves the
// machine's clock, so the number of reads affects what the retrace tests see.
std::array<uint8_t, 3> Entry(const uint8_t* palette, int n) {
    return {palette[n * 3], palette[n * 3 + 1], palette[n * 3 + 2]};
}

TEST(DefaultPalette, BlackAndWhiteEntriesAreExactlyTheDocumentedOnes) {
    for (int n = 0; n < 256; ++n) {
        auto rgb = Entry(DefaultVgaPalette, n);
        bool black = rgb == std::array<uint8_t, 3>{0, 0, 0};
        bool white = rgb == std::array<uint8_t, 3>{63, 63, 63};
        // Comparing two booleans checks both directions: a black entry anywhere else, such as 17,
        // fails just as a missing one does.
        EXPECT_EQ(black, n == 0 || n == 16 || n >= 248) << "entry " << n;
        EXPECT_EQ(white, n == 15 || n == 31) << "entry " << n;
        for (uint8_t c : rgb) {
            EXPECT_LE(c, 63) << "entry " << n;
        }
    }
}

TEST(DefaultPalette, TextColoursAndGreyRamp) {
    // Adding 8 to an index adds 21 to each channel, as entry 1 (0, 0, 42) becomes entry 9 (21, 21,
    // 63). Entry 6 is the exception: its green is 21, not 42, which makes it brown.
    const uint8_t text[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                 {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                 {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(Entry(DefaultVgaPalette, n), (std::array<uint8_t, 3>{text[n][0], text[n][1], text[n][2]})) << n;
        EXPECT_EQ(Entry(DefaultVgaPalette, 16 + n), (std::array<uint8_t, 3>{grey[n], grey[n], grey[n]})) << 16 + n;
    }
}

TEST(DefaultPalette, EachHueRunWalksTheWheelOnItsLevels) {
    struct Run {
        int first;
        uint8_t l[5];
    };
    // Runs are 24 entries long, so these nine fill 32 to 247, up to the black entries from 248 on.
    const Run runs[] = {{32, {0, 16, 31, 47, 63}}, {56, {31, 39, 47, 55, 63}},  {80, {45, 49, 54, 58, 63}},
                        {104, {0, 7, 14, 21, 28}}, {128, {14, 17, 21, 24, 28}}, {152, {20, 22, 24, 26, 28}},
                        {176, {0, 4, 8, 12, 16}},  {200, {8, 10, 12, 14, 16}},  {224, {11, 12, 13, 15, 16}}};
    for (const Run& r : runs) {
        const uint8_t* L = r.l;
        using C = std::array<uint8_t, 3>;
        // Blue, the step after it, magenta, red, yellow, green, cyan, and the last step back to blue.
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 0), (C{L[0], L[0], L[4]})) << r.first;
        // The wheel's corners lie four entries apart. In the first run, entry 32 is (0, 0, 63), 33
        // is (16, 0, 63) and 36 is (63, 0, 63).
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 1), (C{L[1], L[0], L[4]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 4), (C{L[4], L[0], L[4]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 8), (C{L[4], L[0], L[0]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 12), (C{L[4], L[4], L[0]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 16), (C{L[0], L[4], L[0]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 20), (C{L[0], L[4], L[4]})) << r.first;
        EXPECT_EQ(Entry(DefaultVgaPalette, r.first + 23), (C{L[0], L[1], L[4]})) << r.first;
    }
}

TEST(Dac, ReadsRedGreenBlueThenMovesToTheNextEntryAndWraps) {
    TestMachine machine;
    BiosSetVideoMode(0x13);
    VgaWriteDacPixelMask(0xFF);
    VgaWriteDacReadIndex(14);
    uint8_t got[6];
    for (uint8_t& v : got) {
        v = VgaReadDacData();
    }
    const uint8_t want[6] = {63, 63, 21, 63, 63, 63};  // yellow, then white
    EXPECT_EQ(0, std::memcmp(got, want, 6));

    // A new read index starts again at red, even mid-entry.
    VgaWriteDacReadIndex(9);
    EXPECT_EQ(VgaReadDacData(), 21);
    // The read above left entry 9 with green next. If the component were not reset too, the three
    // reads below would give entry 1's green and blue and entry 2's red: 0, 42, 0.
    VgaWriteDacReadIndex(1);
    EXPECT_EQ(VgaReadDacData(), 0);
    EXPECT_EQ(VgaReadDacData(), 0);
    EXPECT_EQ(VgaReadDacData(), 42);
}

TEST(Dac, PaletteWrapsFromEntry255ToEntry1) {
    TestMachine machine;
    VgaWriteDacReadIndex(255);
    // Both entries are black, so their zeros would not reveal a wrong wrap; the blue of entry 1 is
    // the first value that can.
    for (int i = 0; i < 6; ++i) {
        VgaReadDacData();  // entries 255 and 0
    }
    EXPECT_EQ(VgaReadDacData(), 0);
    EXPECT_EQ(VgaReadDacData(), 0);
    EXPECT_EQ(VgaReadDacData(), 42);  // entry 1: blue
}

TEST(RetraceBit, IsSetOnlyDuringARetraceAndEachReadPassesTimeToItsNextChange) {
    constexpr uint64_t P = RetracePeriod, L = RetraceLength;
    struct Case {
        uint64_t t;
        uint8_t bit;
        uint64_t next;
    };
    const Case cases[] = {
        {0, 0, P},  // there is no retrace 0
        {L - 1, 0, P},
        {P - 1, 0, P},
        {P, VerticalRetraceBit, P + L},
        {P + L - 1, VerticalRetraceBit, P + L},
        {P + L, 0, 2 * P},
        {7 * P + 10, VerticalRetraceBit, 7 * P + L},
        {7 * P + L + 10, 0, 8 * P},
    };
    for (const Case& c : cases) {
        TestMachine machine;
        if (c.t > 0) {
            machine.PassTime(c.t);
        }
        EXPECT_EQ(VgaReadInputStatus(), c.bit) << "t = " << c.t;
        // The bit describes the time before the jump: a read at P + L - 1 returns it set, yet
        // leaves the clock at P + L, where it is clear.
        EXPECT_EQ(machine.Now(), c.next) << "t = " << c.t;
    }
}

TEST(RetraceBit, TheTwoPhaseWaitEndsInTheNextRetrace) {
    TestMachine machine;
    auto waitRetrace = [] {
        while (VgaReadInputStatus() & VerticalRetraceBit) {
        }
        while (!(VgaReadInputStatus() & VerticalRetraceBit)) {
        }
    };
    waitRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 1u);
    waitRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 2u);
    // Called while a retrace is under way, it still waits for the next one.
    machine.PassTime(5 * RetracePeriod + 100);
    // PassTime takes a point in time, not a duration, so the clock now stands inside retrace 5.
    // The first loop reads the bit set, then clear at the retrace's end, which moves the clock to
    // 6 * RetracePeriod; the second loop then sees retrace 6.
    waitRetrace();
    EXPECT_EQ(machine.RetracesBegun(), 6u);
}

TEST(VideoModes, Mode13ClearsTheFrameAndLoadsThePaletteMode3BlanksTheTextPage) {
    TestMachine machine;
    EXPECT_EQ(CurrentVideoMode(), 0x03);
    std::memset(VideoSurface, 0x5A, sizeof VideoSurface);
    BiosSetVideoMode(0x13);
    EXPECT_EQ(CurrentVideoMode(), 0x13);
    for (uint32_t i = 0; i < VideoWindowSize; ++i) {
        ASSERT_EQ(VideoSurface[i], 0) << i;
    }
    EXPECT_EQ(0, std::memcmp(DacPalette(), DefaultVgaPalette, 768));

    std::memset(TextPage, 0x41, sizeof TextPage);
    BiosDataArea[BiosCursorColumn] = 12;
    BiosDataArea[BiosCursorRow] = 3;
    // The low byte selects the CRTC register and the high byte is its value; 0x0E holds the upper
    // half of the cursor cell and 0x0F the lower.
    VgaWriteCrtc(0x0E | 0x01 << 8);
    VgaWriteCrtc(0x0F | 0x23 << 8);
    EXPECT_EQ(HardwareCursorCell(), 0x0123);
    BiosSetVideoMode(0x03);
    for (uint16_t i = 0; i < TextPageSize; i += 2) {
        ASSERT_EQ(TextPage[i], ' ') << i;
        ASSERT_EQ(TextPage[i + 1], 7) << i;
    }
    EXPECT_EQ(BiosDataArea[BiosCursorColumn], 0);
    EXPECT_EQ(BiosDataArea[BiosCursorRow], 0);
    EXPECT_EQ(HardwareCursorCell(), 0);
    // The starting mode 3 is not in the list, which holds just the two modes set here.
    EXPECT_EQ(machine.modes, (std::vector<uint8_t>{0x13, 0x03}));
}

TEST(VideoModes, TheCursorCellComesFromTheTwoCrtcRegistersOnly) {
    TestMachine machine;
    // 1999 is 0x07CF, the last cell of an 80 by 25 page. The low half goes first here, unlike in
    // the test above, so the order of the two writes must not matter.
    VgaWriteCrtc(0x0F | (1999 & 0xFF) << 8);
    VgaWriteCrtc(0x0E | (1999 >> 8) << 8);
    VgaWriteCrtc(0x0A | 0xFF << 8);  // the cursor's shape, not its place
    EXPECT_EQ(HardwareCursorCell(), 1999);
}

TEST(MachineResetTest, PutsEveryDeviceBackToItsStartState) {
    MachineConfig config;
    config.heapBytes = 200000;
    {
        // The inner block ends this machine before the second is built, because both would use the
        // same device state.
        TestMachine first(config);
        BiosSetVideoMode(0x13);
        std::memset(VideoSurface, 9, sizeof VideoSurface);
        KeyboardPush('x', 0x2D);
        MouseAddMotion(5, 5);
        MouseSetButton(0, true);
        VgaWriteCrtc(0x0F | 0x55 << 8);
        ASSERT_NE(DosAllocate(1000), nullptr);
    }
    TestMachine second(config);
    EXPECT_EQ(CurrentVideoMode(), 0x03);
    EXPECT_EQ(VideoSurface[0], 0);
    EXPECT_EQ(VideoSurface[VideoWindowSize - 1], 0);
    EXPECT_EQ(TextPage[0], ' ');
    EXPECT_EQ(TextPage[TextPageSize - 1], 7);
    EXPECT_EQ(HardwareCursorCell(), 0);
    EXPECT_EQ(0, std::memcmp(DacPalette(), DefaultVgaPalette, 768));
    // Equal head and tail mean an empty key buffer, so the pushed 'x' is gone.
    EXPECT_EQ(BiosReadWord(BiosKeyboardHead), BiosReadWord(BiosKeyboardTail));
    EXPECT_EQ(MouseButtonsHeld(), 0);
    int16_t dx = 1, dy = 1;
    MouseReadMotion(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(DosFreeHeap(), 200000u);
    EXPECT_EQ(second.RetracesBegun(), 0u);
}

}  // namespace
