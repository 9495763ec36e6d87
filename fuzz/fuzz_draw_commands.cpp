// SPDX-License-Identifier: MIT
// m13paint-draw's command reader on arbitrary lines, and each command it
// accepts run on a surface with guard zones (a dump to standard output into
// a string; dumps to files are never run). A rejected line gives one short
// printable message; an accepted one holds a text of at most 255 bytes and
// draws nothing outside the surface.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "draw_commands.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "platform/rom_font.h"

namespace {

constexpr size_t GuardSize = 70 * 1024;
constexpr uint8_t GuardByte = 0x5A;
uint8_t Memory[GuardSize + SurfaceSize + GuardSize];
uint8_t ExpectedGuard[GuardSize];

[[noreturn]] void Fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "fuzz_draw_commands: %s, line of %zu bytes\n", what, line.size());
    std::abort();
}

void OneLine(std::string_view line) {
    DrawCommand command;
    std::string error;
    switch (ParseDrawLine(line, command, error)) {
        case ParseResult::Nothing: return;
        case ParseResult::Error:
            if (error.empty() || error.size() > 400) {
                Fail("a message that is empty or too long to read", line);
            }
            for (unsigned char c : error) {
                if (c < 0x20 || c > 0x7E) {
                    Fail("a message with unprintable bytes", line);
                }
            }
            return;
        case ParseResult::Command: break;
    }
    if (command.op == DrawOp::Dump && !command.text.empty()) {
        return;  // a file named by the input: never written here
    }
    if (command.text.size() > 255) {
        Fail("a text longer than 255 bytes was accepted", line);
    }
    std::ostringstream out;
    if (!RunDrawCommand(command, out, error)) {
        Fail("a command other than a file dump failed", line);
    }
    if (command.op == DrawOp::Dump && out.str().size() != SurfaceSize) {
        Fail("a dump to standard output is not the whole surface", line);
    }
    if (std::memcmp(Memory, ExpectedGuard, GuardSize) != 0 ||
        std::memcmp(Memory + GuardSize + SurfaceSize, ExpectedGuard, GuardSize) != 0) {
        Fail("a command wrote outside the surface", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::memset(ExpectedGuard, GuardByte, sizeof ExpectedGuard);
    std::memset(Memory, GuardByte, sizeof Memory);
    SetDrawTarget(Memory + GuardSize);
    RomFont = RomFontData;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        OneLine(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return 0;
}
