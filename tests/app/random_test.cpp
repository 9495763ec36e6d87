// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "app/random.h"
#include "support/test_machine.h"

namespace {

// Checks the generator against fixed numbers: single steps from given seeds, a run of draws, and
// seeding from the test machine's clock. RandomSeed is a global that outlives each test, so every
// test sets it before it calls Random or Randomize.
struct RandomCase {
    uint32_t seed;
    uint16_t n;
    uint16_t result;
    uint32_t nextSeed;
};

// Worked out by hand from seed * 134775813 + 1 (mod 2^32), then (seed * n) >> 32.
constexpr RandomCase RandomCases[] = {
    {0x00000000, 256, 0, 0x00000001},       {0x00000000, 0, 0, 0x00000001},  // an empty range still advances the seed
    {0x00000001, 256, 8, 0x08088406},       {0xFFFFFFFF, 256, 247, 0xF7F77BFC},  // the product wraps at 32 bits
    {0xFFFFFFFF, 65535, 63478, 0xF7F77BFC}, {0x075BCD15, 320, 173, 0x8B31D56A},     {0x80000000, 2, 1, 0x80000001},
    {0x12345678, 200, 158, 0xCB5B9059},     {0xDEADBEEF, 65535, 24399, 0x5F4FF6AC},
};

TEST(Random, StepsTheSeedThenScalesItIntoTheRange) {
    for (const RandomCase& c : RandomCases) {
        RandomSeed = c.seed;
        EXPECT_EQ(Random(c.n), c.result) << "seed " << std::hex << c.seed << " n " << std::dec << c.n;
        EXPECT_EQ(RandomSeed, c.nextSeed) << "seed " << std::hex << c.seed;
    }
}

// Each draw starts from the seed the last one left. Seed 0 steps to 1, which scales to 0; 1 steps
// to 0x08088406, and that times 100, shifted right by 32, is 3.
TEST(Random, SequenceFromZero) {
    RandomSeed = 0;
    const uint16_t expected[] = {0, 3, 86, 20, 27, 67};
    for (uint16_t value : expected) {
        EXPECT_EQ(Random(100), value);
    }
}

TEST(Random, RandomizeTakesTheTimeOfDay) {
    struct Case {
        DosTime clock;
        uint32_t seed;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0x00000000},
        {{10, 20, 30, 40}, 0x1E280A14},  // seconds and hundredths high, hours and minutes low
        {{23, 59, 59, 99}, 0x3B63173B},
    };
    for (const Case& c : cases) {
        MachineConfig config;
        config.clock = c.clock;
        TestMachine machine(config);
        // A seed other than 0, so that the midnight case, which expects 0, fails if Randomize
        // leaves the seed alone.
        RandomSeed = 12345;
        Randomize();
        EXPECT_EQ(RandomSeed, c.seed) << int{c.clock.hours} << ":" << int{c.clock.minutes};
    }
}

}  // namespace
