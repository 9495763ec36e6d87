// SPDX-License-Identifier: MIT
// The text console's writers from any cursor position, the parked one and
// positions past the page included, with texts of up to 255 bytes. The text
// page is a global of the platform, so ASan's redzones guard its ends; the
// rest of the machine's memory is compared with a copy after every call.
// After every call that places the cursor, it is on the page or parked, and
// the hardware cursor shows the same cell.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "textscreen/console.h"

namespace {

// The console never lets time pass: a retrace would be a fault.
class NoTimeHost : public Host {
public:
    void RetraceBegins(uint64_t) override { std::abort(); }
    [[noreturn]] void Exit(uint8_t) override { std::abort(); }
};

NoTimeHost Machine;
uint8_t VideoCopy[VideoWindowSize];
uint8_t BiosCopy[256];
uint8_t BlankPage[TextPageSize];
std::string Call;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_console: %s after %s (cursor now %u, %u)\n", what, Call.c_str(),
                 BiosDataArea[BiosCursorColumn], BiosDataArea[BiosCursorRow]);
    std::abort();
}

void CheckMachine(bool cursorPlaced) {
    if (std::memcmp(VideoSurface, VideoCopy, sizeof VideoCopy) != 0) {
        Fail("the frame memory changed");
    }
    for (int i = 0; i < 256; ++i) {
        if (i != BiosCursorColumn && i != BiosCursorRow && BiosDataArea[i] != BiosCopy[i]) {
            Fail("a BIOS data byte other than the cursor changed");
        }
    }
    if (!cursorPlaced) {
        return;
    }
    const uint8_t column = BiosDataArea[BiosCursorColumn];
    const uint8_t row = BiosDataArea[BiosCursorRow];
    const bool onPage = column < 80 && row < 25;
    const bool parked = column == 0 && row == 25;
    if (!onPage && !parked) {
        Fail("the cursor was left outside the page");
    }
    if (HardwareCursorCell() != row * 80 + column) {
        Fail("the hardware cursor and the BIOS cursor disagree");
    }
}

std::string Text(FuzzedDataProvider& in) { return in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 255)); }

// An even byte offset from the page start to the parked position.
uint16_t Offset(FuzzedDataProvider& in) {
    return static_cast<uint16_t>(2 * in.ConsumeIntegralInRange<uint16_t>(0, TextPageSize / 2));
}

void OneCall(FuzzedDataProvider& in) {
    char text[96];
    bool placed = true;
    switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            Call = "ClearTextScreen";
            ClearTextScreen();
            break;
        case 1: {
            const uint16_t cell = in.ConsumeIntegralInRange<uint16_t>(0, 2000);
            std::snprintf(text, sizeof text, "SetTextCursor(%u, %u)", cell % 80, cell / 80);
            Call = text;
            SetTextCursor(static_cast<uint8_t>(cell % 80), static_cast<uint8_t>(cell / 80));
            break;
        }
        case 2: {
            const uint16_t offset = Offset(in);
            std::snprintf(text, sizeof text, "SetTextCursorOffset(%u)", offset);
            Call = text;
            SetTextCursorOffset(offset);
            break;
        }
        case 3:
            Call = "ScrollTextUp";
            ScrollTextUp();
            placed = false;
            break;
        case 4:
            Call = "NewTextLine";
            NewTextLine();
            break;
        case 5: {
            const std::string s = Text(in);
            std::snprintf(text, sizeof text, "WriteText(<%zu bytes>)", s.size());
            Call = text;
            WriteText(s);
            break;
        }
        case 6: {
            const std::string s = Text(in);
            std::snprintf(text, sizeof text, "WriteTextLine(<%zu bytes>)", s.size());
            Call = text;
            WriteTextLine(s);
            break;
        }
        case 7: {
            const uint8_t attribute = in.ConsumeIntegral<uint8_t>();
            const std::string s = Text(in);
            std::snprintf(text, sizeof text, "WriteTextLineAttr(<%zu bytes>, %u)", s.size(), attribute);
            Call = text;
            WriteTextLineAttr(s, attribute);
            break;
        }
        case 8: {
            const int32_t value = in.ConsumeIntegral<int32_t>();
            const uint8_t attribute = in.ConsumeIntegral<uint8_t>();
            std::snprintf(text, sizeof text, "WriteNumberAttr(%d, %u)", static_cast<int>(value), attribute);
            Call = text;
            WriteNumberAttr(value, attribute);
            break;
        }
        case 9: {
            const uint16_t offset = Offset(in);
            std::snprintf(text, sizeof text, "EndTextLine(%u)", offset);
            Call = text;
            EndTextLine(offset);
            break;
        }
    }
    CheckMachine(placed);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MachineReset(MachineConfig{}, &Machine);
    InitTextConsole();
    // Something other than zeros, so a stray write shows.
    for (size_t i = 0; i < sizeof VideoSurface; ++i) {
        VideoSurface[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    std::memcpy(VideoCopy, VideoSurface, sizeof VideoCopy);
    std::memcpy(BlankPage, TextPage, sizeof BlankPage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::memcpy(TextPage, BlankPage, sizeof BlankPage);
    // The cursor bytes start anywhere, also past the page, as a program
    // started after another might find them.
    BiosDataArea[BiosCursorColumn] = in.ConsumeIntegral<uint8_t>();
    BiosDataArea[BiosCursorRow] = in.ConsumeIntegral<uint8_t>();
    std::memcpy(BiosCopy, BiosDataArea, sizeof BiosCopy);
    Call = "the start";
    for (int i = 0; i < 16 && in.remaining_bytes() > 0; ++i) {
        OneCall(in);
    }
    return 0;
}
