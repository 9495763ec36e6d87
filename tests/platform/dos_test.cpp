// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

// Checks the DOS side of the machine: a heap of configured size, a clock driven by virtual time,
// text conversion, and output and exit. A test builds a TestMachine from a MachineConfig and then
// calls the Dos functions, which act on that machine without being passed it. The heap size and
// the starting time have to be in the configuration before the machine is built.
MachineConfig WithHeap(uint32_t bytes) {
    MachineConfig config;
    config.heapBytes = bytes;
    return config;
}

TEST(DosHeap, AllocationTakesFromTheFreeTotalAndReleaseGivesItBack) {
    TestMachine machine(WithHeap(128000));
    EXPECT_EQ(DosFreeHeap(), 128000u);
    uint8_t* a = DosAllocate(64000);
    uint8_t* b = DosAllocate(64000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(DosFreeHeap(), 0u);
    std::memset(a, 1, 64000);  // real memory, each block its own
    std::memset(b, 2, 64000);
    // The last byte of the first block survives the filling of the second, so the two do not
    // overlap there.
    EXPECT_EQ(a[63999], 1);
    EXPECT_EQ(DosAllocate(1), nullptr);
    // Released in the opposite order to allocation; the free total grows by the size of the block.
    DosRelease(b);
    EXPECT_EQ(DosFreeHeap(), 64000u);
    DosRelease(a);
    EXPECT_EQ(DosFreeHeap(), 128000u);
}

// After the first block 63999 bytes remain, one too few for the second. The refusal gives nullptr
// and leaves the total alone.
TEST(DosHeap, ABlockThatDoesNotFitIsRefusedAndCostsNothing) {
    TestMachine machine(WithHeap(127999));
    ASSERT_NE(DosAllocate(64000), nullptr);
    EXPECT_EQ(DosAllocate(64000), nullptr);
    EXPECT_EQ(DosFreeHeap(), 63999u);

    // Built while the first machine still exists; from here on the calls are answered by the newer
    // one.
    TestMachine empty(WithHeap(0));
    EXPECT_EQ(DosFreeHeap(), 0u);
    EXPECT_EQ(DosAllocate(1), nullptr);
}

TEST(DosHeap, ReleasingSomethingThatIsNotABlockChangesNothing) {
    TestMachine machine(WithHeap(1000));
    uint8_t* a = DosAllocate(100);
    uint8_t stranger = 0;
    DosRelease(&stranger);
    DosRelease(nullptr);
    EXPECT_EQ(DosFreeHeap(), 900u);
    DosRelease(a);
    // Must not credit the 100 bytes again, which would make 1100.
    DosRelease(a);  // a second release of the same block
    EXPECT_EQ(DosFreeHeap(), 1000u);
}

// Fractions round down to hundredths: one and a half seconds gives 1 s 50, and one tick short of a
// hundredth gives no change. From 12:59:59.99 a hundredth more carries through to 13:00.
TEST(DosTimeOfDay, IsTheConfiguredClockPlusTheVirtualTimeElapsed) {
    struct Case {
        DosTime start;
        uint64_t ticks;
        DosTime want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
        {{10, 0, 0, 0}, TicksPerSecond * 3 / 2, {10, 0, 1, 50}},
        {{10, 0, 0, 0}, TicksPerSecond / 100 - 1, {10, 0, 0, 0}},
        {{12, 59, 59, 99}, TicksPerSecond / 100, {13, 0, 0, 0}},
        {{23, 59, 59, 99}, TicksPerSecond / 100, {0, 0, 0, 0}},  // past midnight
        {{1, 2, 3, 4}, TicksPerSecond * 3600, {2, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        MachineConfig config;
        config.clock = c.start;
        TestMachine machine(config);
        // The hour-long case passes a great many retraces, so the limit is lifted.
        machine.limitRetraces = UINT64_MAX;
        machine.PassTime(c.ticks);
        DosTime t = DosGetTime();
        EXPECT_EQ(t.hours, c.want.hours) << c.ticks;
        EXPECT_EQ(t.minutes, c.want.minutes) << c.ticks;
        EXPECT_EQ(t.seconds, c.want.seconds) << c.ticks;
        EXPECT_EQ(t.hundredths, c.want.hundredths) << c.ticks;
    }
}

TEST(Cp437, BecomesUtf8WithLineEndsKept) {
    struct Case {
        std::string in, out;
    };
    // Octal escapes end after three digits. A hexadecimal one would take the following e as
    // another digit.
    const Case cases[] = {
        {"Entr\202e", "Entr\303\251e"},
        {"ligne\r\n\tsuite\n", "ligne\r\n\tsuite\n"},
        {"\x01\x08\x1B", "\xE2\x98\xBA\xE2\x97\x98\xE2\x86\x90"},  // graphics below 32
        {"\x7F", "\xE2\x8C\x82"},
        {"\x80\x9F\xA0", "\xC3\x87\xC6\x92\xC3\xA1"},
        {"\xB0\xC4\xDB", "\xE2\x96\x91\xE2\x94\x80\xE2\x96\x88"},
        {"\xE1\xE3\xFE\xFF", "\xC3\x9F\xCF\x80\xE2\x96\xA0\xC2\xA0"},
        {" ~", " ~"},
    };
    for (const Case& c : cases) {
        std::string out;
        Cp437ToUtf8(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // The conversion appends to its output, so text already there stays.
    std::string out = "kept ";
    Cp437ToUtf8("\x82", out);
    EXPECT_EQ(out, "kept \xC3\xA9");
}

// The e acute leaves as the two UTF-8 bytes 303 251, with the line end unchanged.
TEST(DosServices, WriteGoesToStandardOutputAndExitEndsTheRun) {
    TestMachine machine;
    testing::internal::CaptureStdout();
    DosWrite("Aucune souris n'est connect\202e\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Aucune souris n'est connect\303\251e\r\n");
    try {
        DosExit(8);
        // Reached only if DosExit returns; on the test machine it throws TestExit, which carries
        // the exit code.
        FAIL() << "DosExit returned";
    } catch (const TestExit& e) {
        EXPECT_EQ(e.code, 8);
    }
}

}  // namespace
