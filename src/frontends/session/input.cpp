// SPDX-License-Identifier: MIT
#include "input.h"

#include <cstdio>

#include "../../platform/keys.h"

bool IsInput(CommandKind kind) {
    return kind == CommandKind::Move || kind == CommandKind::Press || kind == CommandKind::Release ||
           kind == CommandKind::Key;
}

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

std::string FormatLine(const ScriptCommand& cmd) {
    static const char* const Buttons[] = {"left", "right", "middle"};
    char line[64];
    switch (cmd.kind) {
        case CommandKind::Move:
            std::snprintf(line, sizeof line, "move %lld %d", static_cast<long long>(cmd.value), cmd.value2);
            return line;
        case CommandKind::Press:
        case CommandKind::Release:
            return std::string(cmd.kind == CommandKind::Press ? "press " : "release ") + Buttons[cmd.value % 3];
        case CommandKind::Key: {
            KeyCodes codes{static_cast<uint8_t>(cmd.value), static_cast<uint8_t>(cmd.value2)};
            std::string_view name = KeyName(codes);
            if (!name.empty()) {
                return "key " + std::string(name);
            }
            std::snprintf(line, sizeof line, "key %u %u", codes.character, codes.scan);
            return line;
        }
        case CommandKind::Check:
            std::snprintf(line, sizeof line, "check 0x%08x", static_cast<unsigned>(cmd.value));
            return line;
        case CommandKind::Wait:
            std::snprintf(line, sizeof line, "wait %lld", static_cast<long long>(cmd.value));
            return line;
        default: return "";
    }
}
