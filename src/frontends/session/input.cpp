// SPDX-License-Identifier: MIT
#include "input.h"

#include <charconv>
#include <string_view>

#include "../../platform/keys.h"

// Hands input commands to the mouse and keyboard devices and writes commands as script lines.
// ApplyInput picks the device call by the command's kind, while AppendLine turns the same fields
// into text and FormatLine does so into a new string. The test here is true for just the four
// kinds that ApplyInput passes to a device.
bool IsInput(CommandKind kind) {
    return kind == CommandKind::Move || kind == CommandKind::Press || kind == CommandKind::Release ||
           kind == CommandKind::Key;
}

// Only a key can give false, passed on from KeyboardPush; a wait or a check touches no device and
// still gives true.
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
void Numbered(std::string& line, std::string_view prefix, long long first, long long second, bool two) {
    // A long long takes at most 20 characters with its sign. to_chars writes no closing zero, so
    // the end it returns gives the length to append.
    char digits[24];
    line.append(prefix);
    line.append(digits, std::to_chars(digits, digits + sizeof digits, first).ptr);
    if (two) {
        line += ' ';
        line.append(digits, std::to_chars(digits, digits + sizeof digits, second).ptr);
    }
}

}  // namespace

void AppendLine(std::string& line, const ScriptCommand& cmd) {
    static const char* const Buttons[] = {"left", "right", "middle"};
    switch (cmd.kind) {
        case CommandKind::Move: Numbered(line, "move ", static_cast<long long>(cmd.value), cmd.value2, true); break;
        case CommandKind::Press:
        case CommandKind::Release:
            line.append(cmd.kind == CommandKind::Press ? "press " : "release ").append(Buttons[cmd.value % 3]);
            break;
        case CommandKind::Key: {
            KeyCodes codes{static_cast<uint8_t>(cmd.value), static_cast<uint8_t>(cmd.value2)};
            std::string_view name = KeyName(codes);
            if (!name.empty()) {
                line.append("key ").append(name);
            } else {
                // A key without a name is written as its two codes, character first: 200 and 5
                // give "key 200 5".
                Numbered(line, "key ", codes.character, codes.scan, true);
            }
            break;
        }
        case CommandKind::Check: {
            // Eight hex digits, zeros in front.
            char hex[8];
            const char* end = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(cmd.value), 16).ptr;
            const size_t digits = static_cast<size_t>(end - hex);
            // to_chars leaves out leading zeros, so 0x1a2b comes as 4 digits and gets 4 zeros
            // before it: "check 0x00001a2b".
            line.append("check 0x").append(8 - digits, '0').append(hex, digits);
            break;
        }
        case CommandKind::Wait: Numbered(line, "wait ", static_cast<long long>(cmd.value), 0, false); break;
        default: break;
    }
}

std::string FormatLine(const ScriptCommand& cmd) {
    std::string line;
    AppendLine(line, cmd);
    return line;
}
