// SPDX-License-Identifier: MIT
#include "input.h"

#include <charconv>
#include <string_view>

#include "../../platform/keys.h"

// Takes one command at a time, either into the emulated mouse and keyboard or into the text of a
// script line. ApplyInput acts on the four kinds that IsInput names; FormatLine writes those and
// also checks and waits. They keep no state between calls, so the order of lines is the caller's
// to hold.
bool IsInput(CommandKind kind) {
    return kind == CommandKind::Move || kind == CommandKind::Press || kind == CommandKind::Release ||
           kind == CommandKind::Key;
}

// Kinds that are no input touch no device and still return true, so false means just a dropped
// key.
bool ApplyInput(const ScriptCommand& cmd) {
    switch (cmd.kind) {
        case CommandKind::Move: MouseAddMotion(static_cast<int32_t>(cmd.value), cmd.value2); return true;
        case CommandKind::Press:
        case CommandKind::Release:
            MouseSetButton(static_cast<int>(cmd.value), cmd.kind == CommandKind::Press);
            return true;
        case CommandKind::Key: return KeyboardPush(static_cast<uint8_t>(cmd.value), static_cast<uint8_t>(cmd.value2));
        default: return true;
    }
}

namespace {

// `prefix`, then each number in decimal after a space. A recording is half
// a million of these lines an hour, written again on every replay: no
// format string is parsed for them.
std::string Numbered(std::string_view prefix, long long first, long long second, bool two) {
    // A long long needs at most 20 characters, so the conversion cannot run out of room; it writes
    // no terminating zero, hence the append up to the returned pointer.
    char digits[24];
    std::string line(prefix);
    line.append(digits, std::to_chars(digits, digits + sizeof digits, first).ptr);
    if (two) {
        line += ' ';
        line.append(digits, std::to_chars(digits, digits + sizeof digits, second).ptr);
    }
    return line;
}

}  // namespace

std::string FormatLine(const ScriptCommand& cmd) {
    static const char* const Buttons[] = {"left", "right", "middle"};
    switch (cmd.kind) {
        case CommandKind::Move: return Numbered("move ", static_cast<long long>(cmd.value), cmd.value2, true);
        case CommandKind::Press:
        case CommandKind::Release:
            // The value must not be negative, as % keeps the sign; 4 would be written as right.
            return std::string(cmd.kind == CommandKind::Press ? "press " : "release ") + Buttons[cmd.value % 3];
        case CommandKind::Key: {
            KeyCodes codes{static_cast<uint8_t>(cmd.value), static_cast<uint8_t>(cmd.value2)};
            std::string_view name = KeyName(codes);
            if (!name.empty()) {
                return "key " + std::string(name);
            }
            return Numbered("key ", codes.character, codes.scan, true);
        }
        case CommandKind::Check: {
            // Eight hex digits, zeros in front.
            char hex[8];
            // The cast to 32 bits limits this to eight digits, so 8 - digits cannot wrap: 0x1A2B
            // gives 1a2b and four zeros, check 0x00001a2b.
            const char* end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(cmd.value), 16).ptr;
            const size_t digits = static_cast<size_t>(end - hex);
            return "check 0x" + std::string(8 - digits, '0') + std::string(hex, digits);
        }
        case CommandKind::Wait: return Numbered("wait ", static_cast<long long>(cmd.value), 0, false);
        default: return "";
    }
}
