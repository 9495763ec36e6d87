// SPDX-License-Identifier: MIT
// The script language: its lines as commands, read from text in one pass so
// that a bad line stops the run before anything happens. Headless runs,
// recorded sessions and replays all speak it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../../platform/machine.h"
#include "../words.h"  // ParseNumber, as scripts write numbers

enum class CommandKind : uint8_t {
    Heap,          // value: bytes
    Mouse,         // mouse
    MouseButtons,  // value: count
    Clock,         // value: hours << 24 | minutes << 16 | seconds << 8 | hundredths
    Wait,          // value: retraces
    Move,          // value, value2: mickeys
    Press,         // value: button 0 left, 1 right, 2 middle
    Release,       // value: button
    Key,           // value: character, value2: scan code
    Screenshot,    // value: index of the file name
    TextPage,      // value: index of the file name
    AtExitScreenshot,
    AtExitTextPage,
    Check,  // value: CRC-32 of the frame and the DAC
};

// A host puts the arrow back under its cursor with two moves: the pin, so
// far left and up that the arrow stops at 0,0 wherever it was, then the
// offset from there to the cursor.
enum class ArrowPlacing : uint8_t { None, Pin, Offset };
constexpr int32_t PinMickeys = 1024;

// One line, kept small: a long recording holds millions of them. A dump's
// file name is kept aside, in Script::files[value].
struct ScriptCommand {
    int64_t value = 0;
    int32_t value2 = 0;
    uint32_t line = 0;  // 1-based
    CommandKind kind = CommandKind::Wait;
    MouseKind mouse = MouseKind::Present;  // Mouse
    // Move: a step of the arrow's placing, as the host that sent it marked
    // it, or as a recording's line reads (a move as far as a pin is one).
    ArrowPlacing placing = ArrowPlacing::None;
};

struct Script {
    std::vector<ScriptCommand> commands;
    std::vector<std::string> files;
    const std::string& File(const ScriptCommand& cmd) const { return files[static_cast<size_t>(cmd.value)]; }
};

// The version of the recording format that this program writes and the
// newest it reads. A recording's first line names its format:
//   # m13paint 0.1.0 session, format 1
constexpr uint32_t SessionFormat = 1;

// The commands of `text`, in order; on the first bad line, false and
// "NAME:LINE: what is wrong" in `error`. A recording whose first line names
// a format this program does not read (newer than SessionFormat, 0, or no
// number) is refused, naming the format as written.
bool ParseScript(std::string_view text, std::string_view name, Script& script, std::string& error);
// The same of the lines of a script from its line `firstLine` on (the rest
// of a recording whose lines before are known): numbered from there.
bool ParseScriptFrom(std::string_view text, std::string_view name, uint32_t firstLine, Script& script,
                     std::string& error);

// Whether `text` calls itself a recording: its first line is the session
// header. A recording is input and checks only; it writes no files.
bool DeclaresRecording(std::string_view text);
// The first dump line (screenshot, textpage, at-exit) of `script`, or null.
const ScriptCommand* FirstDump(const Script& script);

// The machine lines (heap, mouse, clock) laid over `config`.
void ApplyMachineLines(const Script& script, MachineConfig& config);

// HH:MM:SS.hh, two digits each: hours 0-23, minutes and seconds 0-59.
bool ParseClock(std::string_view text, DosTime& time);

// The words for the mouse drivers: present, none, zero, silent.
bool ParseMouseKind(std::string_view word, MouseKind& kind);
std::string_view MouseKindName(MouseKind kind);
