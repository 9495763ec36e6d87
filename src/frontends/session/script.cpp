// SPDX-License-Identifier: MIT
#include "script.h"

#include <iterator>

#include "../../platform/keys.h"
#include "../messages.h"
#include "../shown.h"
#include "../words.h"

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    for (std::string_view word = NextWord(line, at); !word.empty(); word = NextWord(line, at)) {
        words.push_back(word);
    }
    return words;
}

// A word as it can be shown in a message, whatever bytes it holds.
std::string Shown(std::string_view word) { return Say(Text::Quoted, {ShownWord(word)}); }

// A few words of the catalogue with nothing put in, taken without a copy
// while nothing is wrong.
std::string_view Phrase(Text id) { return CatalogueText(HostLanguage(), id); }

// Takes exactly two decimal digits up to `max`, and leaves `value` alone otherwise. "07" gives 7;
// "7" is too short, and "60" fails against a maximum of 59. No result passes 99, so the byte holds
// it.
bool ParseTwoDigits(std::string_view text, int max, uint8_t& value) {
    if (text.size() != 2 || DigitValue(text[0], 10) < 0 || DigitValue(text[1], 10) < 0) {
        return false;
    }
    int v = (text[0] - '0') * 10 + (text[1] - '0');
    if (v > max) {
        return false;
    }
    value = static_cast<uint8_t>(v);
    return true;
}

// The kinds that ApplyMachineLines reads. ParseScriptFrom refuses them once another command has
// been seen, so a new kind of machine line has to be added in both places.
bool IsMachineLine(CommandKind kind) {
    return kind == CommandKind::Heap || kind == CommandKind::Mouse || kind == CommandKind::MouseButtons ||
           kind == CommandKind::Clock;
}

// Button numbers as press and release carry them in `value`: left 0, right 1, middle 2. An unknown
// word leaves `button` untouched, and the caller words the message.
bool ParseButton(std::string_view word, int64_t& button) {
    if (word == "left") {
        button = 0;
    } else if (word == "right") {
        button = 1;
    } else if (word == "middle") {
        button = 2;
    } else {
        return false;
    }
    return true;
}

// One line's words into a command; false with the reason.
bool ParseCommand(const std::vector<std::string_view>& w, ScriptCommand& cmd, std::vector<std::string>& files,
                  std::string& why) {
    // There is at least one word, since ParseScriptFrom skips empty lines; without one the
    // argument count below would wrap round.
    std::string_view name = w[0];
    size_t args = w.size() - 1;
    // Meant for a count already known to be wrong: an equal one would be reported as an extra
    // argument.
    auto wrongCount = [&](size_t wanted) {
        return args < wanted ? Text::ScriptArgumentMissing : Text::ScriptArgumentExtra;
    };
    // `form`: the line as it should be written.
    auto count = [&](size_t wanted, std::string_view form) {
        // The branches below call this before they read w[1] or w[2], so its false result is also
        // what keeps them from indexing past the words.
        if (args == wanted) {
            return true;
        }
        why = Say(wrongCount(wanted), {Say(Text::Quoted, {form})});
        return false;
    };
    // `what`: the command's name, or the words for its argument.
    auto number = [&](std::string_view word, int64_t min, int64_t max, bool sign, int64_t& out, std::string_view what) {
        if (ParseNumber(word, min, max, sign, out)) {
            return true;
        }
        int64_t any;
        // A second try over the whole 64-bit range, sign allowed, only picks the message: "wait 0"
        // is a number outside 1 to 4294967295, while "wait x" is no number at all.
        if (ParseNumber(word, INT64_MIN, INT64_MAX, true, any)) {
            why = Say(Text::ScriptOutOfRange, {what, std::to_string(min), std::to_string(max), Shown(word)});
        } else {
            why = Say(Text::ScriptBadNumber, {Shown(word)});
        }
        return false;
    };

    if (name == "heap") {
        cmd.kind = CommandKind::Heap;
        return count(1, "heap BYTES") && number(w[1], 0, 655360, false, cmd.value, "heap");
    }
    if (name == "mouse") {
        // Asked before the mouse kinds, so that "mouse buttons" with its number missing is told of
        // the missing argument and not of an unknown kind called "buttons".
        if (args >= 1 && w[1] == "buttons") {
            cmd.kind = CommandKind::MouseButtons;
            return count(2, "mouse buttons N") &&
                   number(w[2], 0, 65535, false, cmd.value, Phrase(Text::ScriptButtonCount));
        }
        cmd.kind = CommandKind::Mouse;
        if (!count(1, "mouse present|none|zero|silent")) {
            return false;
        }
        if (!ParseMouseKind(w[1], cmd.mouse)) {
            why = Say(Text::ScriptUnknownMouse, {Shown(w[1])});
            return false;
        }
        return true;
    }
    if (name == "clock") {
        cmd.kind = CommandKind::Clock;
        if (!count(1, "clock HH:MM:SS.hh")) {
            return false;
        }
        DosTime t;
        if (!ParseClock(w[1], t)) {
            why = Say(Text::ScriptBadClock, {Shown(w[1])});
            return false;
        }
        // One byte for each part, hours highest: 12:34:56.78 becomes 0x0C22384E. ApplyMachineLines
        // takes it apart in the same order.
        cmd.value = int64_t{t.hours} << 24 | t.minutes << 16 | t.seconds << 8 | t.hundredths;
        return true;
    }
    if (name == "wait") {
        cmd.kind = CommandKind::Wait;
        return count(1, "wait N") && number(w[1], 1, UINT32_MAX, false, cmd.value, "wait");
    }
    if (name == "move") {
        cmd.kind = CommandKind::Move;
        // Read into 64 bits because `number` writes that type. The range given to it makes the
        // narrowing into value2 lossless.
        int64_t dy = 0;
        bool ok = count(2, "move DX DY") && number(w[1], INT32_MIN, INT32_MAX, true, cmd.value, "move") &&
                  number(w[2], INT32_MIN, INT32_MAX, true, dy, "move");
        cmd.value2 = static_cast<int32_t>(dy);
        // Whatever pin a host wrote: any move that stops the arrow at 0,0.
        if (cmd.value <= -VideoWidth && cmd.value2 <= -VideoHeight) {
            cmd.placing = ArrowPlacing::Pin;
        }
        return ok;
    }
    if (name == "press" || name == "release") {
        cmd.kind = name == "press" ? CommandKind::Press : CommandKind::Release;
        if (!count(1, std::string(name) + " left|right|middle")) {
            return false;
        }
        if (!ParseButton(w[1], cmd.value)) {
            why = Say(Text::ScriptUnknownButton, {Shown(w[1])});
            return false;
        }
        return true;
    }
    if (name == "key") {
        cmd.kind = CommandKind::Key;
        KeyCodes codes;
        const bool named = args >= 1 && LookUpKey(w[1], codes);
        // Two codes are numbers ("key 1 2" too); "key space extra" is a named
        // key with one word too many, not a bad number.
        const bool numeric = args == 2 && (!named || (w[1][0] >= '0' && w[1][0] <= '9'));
        if (numeric) {
            int64_t scan = 0;
            bool ok = number(w[1], 0, 255, false, cmd.value, Phrase(Text::ScriptCharacterCode)) &&
                      number(w[2], 0, 255, false, scan, Phrase(Text::ScriptScanCode));
            cmd.value2 = static_cast<int32_t>(scan);
            return ok;
        }
        // "key" alone is reported as an argument missing, "key space extra" as one too many; the
        // message lists the forms a key line can take.
        if (args != 1) {
            why = Say(wrongCount(1), {Say(Text::ScriptKeyForms)});
            return false;
        }
        if (!named) {
            why = Say(Text::ScriptUnknownKey, {Shown(w[1]), KeyNameList()});
            return false;
        }
        cmd.value = codes.character;
        cmd.value2 = codes.scan;
        return true;
    }
    bool atExit = name == "at-exit";
    // The word that names the dump is the second one after "at-exit" and the first one otherwise,
    // so both forms share the branch below. A bare "at-exit" gives an empty word, which matches
    // neither dump and is handled further down.
    std::string_view dump = atExit ? (args >= 1 ? w[1] : std::string_view{}) : name;
    if (dump == "screenshot" || dump == "textpage") {
        bool screenshot = dump == "screenshot";
        if (atExit) {
            cmd.kind = screenshot ? CommandKind::AtExitScreenshot : CommandKind::AtExitTextPage;
            if (!count(2, "at-exit " + std::string(dump) + " FILE")) {
                return false;
            }
        } else {
            cmd.kind = screenshot ? CommandKind::Screenshot : CommandKind::TextPage;
            if (!count(1, std::string(dump) + " FILE")) {
                return false;
            }
        }
        // The file is the last word in both forms, the count having been checked. It cannot hold a
        // '#', as the line was cut there before it was split.
        std::string_view file = w.back();
        // The system would take the name as cut at a NUL, another file.
        if (file.find('\0') != std::string_view::npos) {
            why = Say(Text::ScriptNulInFileName, {Shown(file)});
            return false;
        }
        // The command carries the name's index in the script's file list, taken before the name is
        // added: the first file is 0, the second 1. The name is copied because the words only view
        // the caller's text.
        cmd.value = static_cast<int64_t>(files.size());
        files.emplace_back(file);
        return true;
    }
    if (name == "check") {
        cmd.kind = CommandKind::Check;
        return count(1, "check CRC") && number(w[1], 0, UINT32_MAX, false, cmd.value, "check");
    }
    if (atExit) {
        if (args == 0) {
            // With no arguments this count cannot match; it is called for its message, which shows
            // the full form.
            return count(1, "at-exit screenshot|textpage FILE");
        }
        why = Say(Text::ScriptUnknownDump, {Shown(w[1])});
        return false;
    }
    why = Say(Text::ScriptUnknownCommand, {Shown(name)});
    return false;
}

}  // namespace

namespace {

constexpr std::string_view MouseWords[] = {"present", "none", "zero", "silent"};  // in MouseKind's order

}  // namespace

bool ParseMouseKind(std::string_view word, MouseKind& kind) {
    for (size_t i = 0; i < std::size(MouseWords); ++i) {
        if (word == MouseWords[i]) {
            // The position in the table is the enum's value, so a word moved or inserted there
            // would change what existing scripts mean. An unknown word leaves `kind` as it was.
            kind = static_cast<MouseKind>(i);
            return true;
        }
    }
    return false;
}

// The inverse of ParseMouseKind, which lets a recorded "mouse" line be read back. The remainder
// keeps a value outside the enum within the table.
std::string_view MouseKindName(MouseKind kind) { return MouseWords[static_cast<size_t>(kind) % std::size(MouseWords)]; }

bool ParseClock(std::string_view text, DosTime& time) {
    // Fixing the length at 11 first makes the indexes and the substrings below valid. Every part
    // needs both digits: "09:05:00.50" is taken, "9:05:00.50" is not.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') {
        return false;
    }
    // Filled on the side, so that `time` changes only when all four parts are good.
    DosTime t;
    if (!ParseTwoDigits(text.substr(0, 2), 23, t.hours) || !ParseTwoDigits(text.substr(3, 2), 59, t.minutes) ||
        !ParseTwoDigits(text.substr(6, 2), 59, t.seconds) || !ParseTwoDigits(text.substr(9, 2), 99, t.hundredths)) {
        return false;
    }
    time = t;
    return true;
}

namespace {

// "# m13paint VERSION session, format N" on the first line names a
// recording's format. False, with the reason in `why`, when the line is such
// a header and N (all of it, as written) is not a format this program reads;
// any other first line is a comment of a plain script.
bool ReadableFormat(std::string_view line, std::string& why) {
    constexpr std::string_view Lead = "# m13paint ";
    constexpr std::string_view Mark = " session, format";
    size_t mark = line.find(Mark);
    if (!line.starts_with(Lead) || mark == std::string_view::npos) {
        return true;
    }
    std::string_view format = line.substr(mark + Mark.size());
    if (!format.empty() && !IsBlank(format[0])) {
        return true;  // "session, formats ...": no header of ours
    }
    while (!format.empty() && IsBlank(format.front())) {
        format.remove_prefix(1);
    }
    while (!format.empty() && IsBlank(format.back())) {
        format.remove_suffix(1);
    }
    const std::string reads = Say(Text::ReadsFormats, {std::to_string(SessionFormat)});
    // Starts false for an empty rest, so a header that stops right after "format" is refused as
    // having no number.
    bool digits = !format.empty();
    for (char c : format) {
        digits = digits && c >= '0' && c <= '9';
    }
    if (!digits) {
        why = Say(Text::FormatNotANumber, {Shown(format), reads});
        return false;
    }
    uint64_t value = 0;
    for (char c : format) {
        // Once past the newest format it need grow no further.
        if (value <= SessionFormat) {
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    if (value == 0) {
        why = Say(Text::FormatZero, {reads});
        return false;
    }
    if (value > SessionFormat) {
        // Shows the digits as written, because `value` stopped growing once it passed the limit
        // and may not be the number in the text.
        why = Say(Text::FormatNewer, {ShownWord(format), reads});
        return false;
    }
    return true;
}

}  // namespace

bool ParseScript(std::string_view text, std::string_view name, Script& script, std::string& error) {
    return ParseScriptFrom(text, name, 1, script, error);
}

// Parses text whose first line has the number `firstLine`, counted from 1. Above 1 it is the
// continuation of an earlier text: no header is looked for, and machine lines are refused from the
// start. The words are only views while parsing; what the script keeps of them is copied.
bool ParseScriptFrom(std::string_view text, std::string_view name, uint32_t firstLine, Script& script,
                     std::string& error) {
    script = Script{};
    auto refuse = [&](uint32_t line, const std::string& why) {
        error = std::string(name) + ":" + std::to_string(line) + ": " + why;
        // Drops the commands and file names gathered so far, so that a caller cannot run the part
        // before the bad line.
        script = Script{};
        return false;
    };
    uint32_t lineNumber = firstLine - 1;
    bool otherLineSeen = firstLine > 1;
    size_t pos = 0;
    std::vector<std::string_view> words;
    // The shortest line ("key a") takes six bytes: room for every command
    // at once, so that millions of them never need twice the room to grow.
    script.commands.reserve(text.size() / 6 + 1);
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break runs to the end of the text; `pos` then lands past the
        // end and the loop stops.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        std::string why;
        // Has to come before the cut at '#', which would remove the whole header.
        if (lineNumber == 1 && !ReadableFormat(line, why)) {
            return refuse(1, why);
        }
        line = line.substr(0, line.find('#'));
        words = Words(line);
        if (words.empty()) {
            // Empty and comment lines have been counted already, so the numbers in commands and
            // messages match the text. They do not set otherLineSeen either: a comment may stand
            // before or between machine lines.
            continue;
        }
        ScriptCommand cmd{};
        cmd.line = lineNumber;
        if (!ParseCommand(words, cmd, script.files, why)) {
            return refuse(lineNumber, why);
        }
        if (IsMachineLine(cmd.kind)) {
            if (otherLineSeen) {
                return refuse(lineNumber, Say(Text::ScriptMachineLineLate, {Shown(words[0])}));
            }
        } else {
            otherLineSeen = true;
        }
        script.commands.push_back(cmd);
    }
    // Text that is mostly comments leaves much of the reserved room unused. With room for 10,000
    // commands, 4,000 of them give it back (the limit is 9,024), while 5,000 keep it (11,024).
    if (script.commands.capacity() > 2 * script.commands.size() + 1024) {
        script.commands.shrink_to_fit();
    }
    return true;
}

// Looks at the form of the first line only, not at the number: a header that ends after "format"
// counts here, while "session, formats" does not.
bool DeclaresRecording(std::string_view text) {
    // The first line as ReadableFormat takes it for a header (which
    // ParseScript has then found readable).
    constexpr std::string_view Lead = "# m13paint ";
    constexpr std::string_view Mark = " session, format";
    const std::string_view line = text.substr(0, text.find('\n'));
    const size_t mark = line.find(Mark);
    if (!line.starts_with(Lead) || mark == std::string_view::npos) {
        return false;
    }
    const size_t after = mark + Mark.size();
    return after == line.size() || IsBlank(line[after]);
}

// The first command in script order that writes a file, during the run or at exit; null when there
// is none. The pointer goes into the script's own list, so it lasts only until that list changes
// or goes away.
const ScriptCommand* FirstDump(const Script& script) {
    for (const ScriptCommand& cmd : script.commands) {
        switch (cmd.kind) {
            case CommandKind::Screenshot:
            case CommandKind::TextPage:
            case CommandKind::AtExitScreenshot:
            case CommandKind::AtExitTextPage: return &cmd;
            default: break;
        }
    }
    return nullptr;
}

// Settings that the script does not name keep the value `config` came with, and a repeated line
// overrides the earlier one. The narrowing casts lose nothing for a parsed script, as ParseCommand
// held the heap to 655360 and the buttons to 65535.
void ApplyMachineLines(const Script& script, MachineConfig& config) {
    for (const ScriptCommand& cmd : script.commands) {
        switch (cmd.kind) {
            case CommandKind::Heap: config.heapBytes = static_cast<uint32_t>(cmd.value); break;
            case CommandKind::Mouse: config.mouse = cmd.mouse; break;
            case CommandKind::MouseButtons: config.mouseButtons = static_cast<uint16_t>(cmd.value); break;
            case CommandKind::Clock:
                // Each cast keeps the low byte of the shifted value: 0x0C22384E gives 12, 34, 56
                // and 78 again.
                config.clock = DosTime{static_cast<uint8_t>(cmd.value >> 24), static_cast<uint8_t>(cmd.value >> 16),
                                       static_cast<uint8_t>(cmd.value >> 8), static_cast<uint8_t>(cmd.value)};
                break;
            default: break;
        }
    }
}
