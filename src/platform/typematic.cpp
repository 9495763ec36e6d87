// SPDX-License-Identifier: MIT
#include "typematic.h"

#include <algorithm>

namespace {
// 10.9 repeats a second: 109 every ten seconds.
constexpr uint64_t RepeatTicksTimes109 = 10 * TicksPerSecond;
}  // namespace

uint64_t TypematicRepeatAt(uint32_t k) {
    if (k == 0) {
        return 0;
    }
    // Rounded up, so that repeat k is due exactly from this tick on.
    uint64_t steps = uint64_t{k - 1} * RepeatTicksTimes109;
    // Repeat 1 has zero steps, so it falls exactly at TypematicDelay.
    return TypematicDelay + (steps + 108) / 109;
}

uint32_t TypematicRepeatsDue(uint64_t held) {
    if (held < TypematicDelay) {
        return 0;
    }
    // Inverse of TypematicRepeatAt: rounding down here matches rounding up there, and the 1 counts
    // the repeat at the delay itself.
    return static_cast<uint32_t>((held - TypematicDelay) * 109 / RepeatTicksTimes109 + 1);
}

void TypematicPress(Typematic& typematic, uint32_t key, uint64_t now) {
    typematic.key = key;
    typematic.pressed = now;
    typematic.sent = 0;
}

void TypematicRelease(Typematic& typematic, uint32_t key) {
    // Letting go of an older key leaves the latest one repeating.
    if (key == typematic.key) {
        typematic.key = 0;
    }
}

uint32_t TypematicTake(Typematic& typematic, uint64_t now) {
    // An earlier now would wrap the unsigned subtraction into a huge hold time.
    if (typematic.key == 0 || now < typematic.pressed) {
        return 0;
    }
    uint32_t due = TypematicRepeatsDue(now - typematic.pressed);
    if (due <= typematic.sent) {
        return 0;
    }
    uint32_t count = std::min(due - typematic.sent, TypematicBacklog);
    // Repeats beyond TypematicBacklog are dropped, not owed: sent jumps to due, past what count
    // hands out.
    typematic.sent = due;
    return count;
}

uint64_t TypematicNextDue(const Typematic& typematic) {
    if (typematic.key == 0) {
        return 0;
    }
    return typematic.pressed + TypematicRepeatAt(typematic.sent + 1);
}
