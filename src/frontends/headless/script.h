// The headless script: its lines as commands, read from text in one pass so
// that a bad line stops the run before anything happens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../../platform/machine.h"

enum class CommandKind : uint8_t {
    Heap,          // value: bytes
    Mouse,         // mouse
    MouseButtons,  // value: count
    Clock,         // clock
    Wait,          // value: retraces
    Move,          // value, value2: mickeys
    Press,         // value: button 0 left, 1 right, 2 middle
    Release,       // value: button
    Key,           // value: character, value2: scan code
    Screenshot,    // file
    TextPage,      // file
    AtExitScreenshot,
    AtExitTextPage,
};

struct ScriptCommand {
    CommandKind kind;
    uint32_t line;  // 1-based
    int64_t value = 0;
    int64_t value2 = 0;
    MouseKind mouse = MouseKind::Present;
    DosTime clock{0, 0, 0, 0};
    std::string file;
};

// Largest script that is read at all.
constexpr uint64_t MaxScriptBytes = 16u * 1024 * 1024;

// The commands of `text`, in order; on the first bad line, false and
// "NAME:LINE: what is wrong" in `error`.
bool ParseScript(std::string_view text, std::string_view name, std::vector<ScriptCommand>& commands,
                 std::string& error);

// The machine lines (heap, mouse, clock) laid over `config`.
void ApplyMachineLines(const std::vector<ScriptCommand>& commands, MachineConfig& config);

// A number as the script writes it: decimal or 0x hexadecimal, with a minus
// sign only when `allowSign`. False when it is not a number or lies outside
// min..max.
bool ParseNumber(std::string_view text, int64_t min, int64_t max, bool allowSign, int64_t& value);
// HH:MM:SS.hh, two digits each: hours 0-23, minutes and seconds 0-59.
bool ParseClock(std::string_view text, DosTime& time);
