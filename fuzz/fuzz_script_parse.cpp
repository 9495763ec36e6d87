// SPDX-License-Identifier: MIT
// The headless script reader on arbitrary bytes. A script it accepts holds
// only commands the machine can carry out (every value in its range, machine
// lines first, lines in order); a script it rejects gives no commands and one
// printable message that starts with the file name and a line of the script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/session/script.h"

namespace {

// Aborting is what makes the fuzzer record the input as a crash; the detail prints only up to its
// first zero byte.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_script_parse: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The kinds that must come before all others in a script. A kind left out here counts as an
// ordinary line, so a machine line after it fails the order check.
bool IsMachine(CommandKind k) {
    return k == CommandKind::Heap || k == CommandKind::Mouse || k == CommandKind::MouseButtons ||
           k == CommandKind::Clock;
}

// Checks one accepted command against the range for its kind. The switch has no default, so a new
// kind passes unchecked until it gets a case.
void CheckCommand(const ScriptCommand& c, const std::vector<std::string>& files) {
    auto in = [&](int64_t v, int64_t lo, int64_t hi) {
        if (v < lo || v > hi) {
            Fail("a value out of its range was accepted", "line " + std::to_string(c.line) + ": " + std::to_string(v));
        }
    };
    switch (c.kind) {
        case CommandKind::Heap: in(c.value, 0, 655360); break;
        case CommandKind::MouseButtons: in(c.value, 0, 65535); break;
        case CommandKind::Wait: in(c.value, 1, UINT32_MAX); break;
        case CommandKind::Move:
            in(c.value, INT32_MIN, INT32_MAX);
            in(c.value2, INT32_MIN, INT32_MAX);
            break;
        case CommandKind::Press:
        case CommandKind::Release: in(c.value, 0, 2); break;
        case CommandKind::Key:
            in(c.value, 0, 255);
            in(c.value2, 0, 255);
            break;
        // The time is packed a byte per part, hours on top: 23:59:59.99 is 0x173B3B63. The hours
        // are not masked, so stray bits above them or a negative value fail as well.
        case CommandKind::Clock:
            in(c.value >> 24, 0, 23);
            in(c.value >> 16 & 0xFF, 0, 59);
            in(c.value >> 8 & 0xFF, 0, 59);
            in(c.value & 0xFF, 0, 99);
            break;
        case CommandKind::Check: in(c.value, 0, UINT32_MAX); break;
        // For these kinds the value is an index into the script's file names, so it is
        // bounds-checked before it is used.
        case CommandKind::Screenshot:
        case CommandKind::TextPage:
        case CommandKind::AtExitScreenshot:
        case CommandKind::AtExitTextPage:
            if (c.value < 0 || static_cast<size_t>(c.value) >= files.size()) {
                Fail("a dump whose file name is missing", std::to_string(c.value));
            }
            // The length 5 keeps the zero byte in the set; without it the string would end before
            // that byte.
            if (files[static_cast<size_t>(c.value)].empty() ||
                files[static_cast<size_t>(c.value)].find_first_of(std::string(" \t\n#\0", 5)) != std::string::npos) {
                Fail("a dump with a file name no line can hold", files[static_cast<size_t>(c.value)]);
            }
            break;
        case CommandKind::Mouse: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Script script;
    std::string error;
    const bool ok = ParseScript(text, "s.txt", script, error);
    const std::vector<ScriptCommand>& commands = script.commands;

    // One more than the newlines: an empty script has one line, and "a\n" has two.
    uint32_t lines = 1;
    for (char ch : text) {
        lines += ch == '\n';
    }
    if (ok) {
        if (!error.empty()) {
            Fail("an accepted script with a message", error);
        }
        uint32_t last = 0;
        bool otherSeen = false;
        for (const ScriptCommand& c : commands) {
            if (c.line <= last || c.line > lines) {
                Fail("commands out of line order", std::to_string(c.line));
            }
            last = c.line;
            if (IsMachine(c.kind) && otherSeen) {
                Fail("a machine line after another line was accepted", std::to_string(c.line));
            }
            // Once set it stays set, and it is updated after the test above, so a command is
            // judged only by those before it.
            otherSeen = otherSeen || !IsMachine(c.kind);
            CheckCommand(c, script.files);
        }
        MachineConfig config;
        ApplyMachineLines(script, config);
        if (config.heapBytes > 655360) {
            Fail("a heap out of range reached the machine", std::to_string(config.heapBytes));
        }
    } else {
        if (!commands.empty()) {
            Fail("a rejected script left commands", error);
        }
        // "s.txt:LINE: reason"
        const std::string prefix = "s.txt:";
        size_t end = prefix.size();
        // For "s.txt:12: bad" the scan goes from 6 to 8, where ": " must follow with at least one
        // character after it.
        while (end < error.size() && error[end] >= '0' && error[end] <= '9') {
            ++end;
        }
        // The prefix is compared first: on a message shorter than it, compare at end would throw.
        if (error.compare(0, prefix.size(), prefix) != 0 || end == prefix.size() || error.compare(end, 2, ": ") != 0 ||
            end + 2 == error.size()) {
            Fail("a message without the file and line", error);
        }
        const unsigned long line = std::stoul(error.substr(prefix.size(), end - prefix.size()));
        if (line < 1 || line > lines) {
            Fail("a message naming a line the script does not have", error);
        }
        // Unsigned, so bytes from 0x80 up count as above 0x7E and not as negative.
        for (unsigned char ch : error) {
            if (ch < 0x20 || ch > 0x7E) {
                Fail("a message with unprintable bytes", error);
            }
        }
    }

    // The number and clock readers on their own, with a range from the input.
    if (size >= 2) {
        // The low bound is -128000 to 127000 and the high one at most 25500000 above it, so the
        // range is never reversed. Bytes 0xFF and 0x02 give -1000 to 199000, with the flag true
        // because the first byte is odd.
        const int64_t lo = static_cast<int8_t>(data[0]) * int64_t{1000};
        const int64_t hi = lo + data[1] * int64_t{100000};
        int64_t v = 0;
        // The value is judged only when the reader reports success; with just two bytes of input
        // it gets an empty text.
        if (ParseNumber(text.substr(2), lo, hi, (data[0] & 1) != 0, v) && (v < lo || v > hi)) {
            Fail("ParseNumber gave a value outside the range asked for", std::to_string(v));
        }
        DosTime t{};
        if (ParseClock(text.substr(2), t) && (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.hundredths > 99)) {
            Fail("ParseClock gave a time no clock shows", std::string(text.substr(2)));
        }
    }
    return 0;
}
