// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/session/script.h"

namespace {

// One script line and the command it must become. The defaults let a row leave out what its line
// doesn't set; a row with a file has to spell out both zeros before it.
struct Accepted {
    const char* line;
    CommandKind kind;
    int64_t value = 0, value2 = 0;
    std::string file = "";
};

TEST(ScriptParser, AcceptsEveryFormOfEveryLine) {
    // Ranges include both their ends, as the heap, button, wait and move rows show. Numbers may be
    // decimal or hexadecimal, so 0x1F400 is 128000. Buttons are numbered left 0, right 1, middle
    // 2. A key puts its character in value and its scan code in value2, whether it was given by
    // name or by two numbers.
    const Accepted cases[] = {
        {"heap 0", CommandKind::Heap, 0},
        {"heap 655360", CommandKind::Heap, 655360},
        {"heap 0x1F400", CommandKind::Heap, 128000},
        {"mouse buttons 65535", CommandKind::MouseButtons, 65535},
        {"mouse buttons 0", CommandKind::MouseButtons, 0},
        {"wait 1", CommandKind::Wait, 1},
        {"wait 0x10", CommandKind::Wait, 16},
        {"wait 4294967295", CommandKind::Wait, 4294967295},
        {"move -60 -50", CommandKind::Move, -60, -50},
        {"move 2147483647 -2147483648", CommandKind::Move, 2147483647, -2147483648LL},
        {"move -0x10 0X0a", CommandKind::Move, -16, 10},
        {"press left", CommandKind::Press, 0},
        {"press right", CommandKind::Press, 1},
        {"release middle", CommandKind::Release, 2},
        {"key space", CommandKind::Key, 0x20, 0x39},
        {"key esc", CommandKind::Key, 0x1B, 0x01},
        {"key f1", CommandKind::Key, 0, 0x3B},
        {"key 7", CommandKind::Key, '7', 0x08},
        {"key 0 0x3B", CommandKind::Key, 0, 0x3B},
        {"key 255 255", CommandKind::Key, 255, 255},
        {"screenshot start.png", CommandKind::Screenshot, 0, 0, "start.png"},
        {"textpage out/page.bin", CommandKind::TextPage, 0, 0, "out/page.bin"},
        {"at-exit screenshot end.png", CommandKind::AtExitScreenshot, 0, 0, "end.png"},
        {"at-exit textpage end.txt", CommandKind::AtExitTextPage, 0, 0, "end.txt"},
        {"  \twait   2   # two frames", CommandKind::Wait, 2},
        {"wait 3\r", CommandKind::Wait, 3},  // a script saved with CR LF
        {"screenshot a.png#not part of the name", CommandKind::Screenshot, 0, 0, "a.png"},
    };
    for (const Accepted& c : cases) {
        Script script;
        // Bound before the parse, yet it sees the result, since it refers to the member that
        // ParseScript fills.
        const std::vector<ScriptCommand>& commands = script.commands;
        std::string error;
        ASSERT_TRUE(ParseScript(c.line, "s", script, error)) << c.line << ": " << error;
        // Fatal, as the next line reads the first command. It also shows that a trailing comment
        // or carriage return makes no second command.
        ASSERT_EQ(commands.size(), 1u) << c.line;
        const ScriptCommand& cmd = commands[0];
        EXPECT_EQ(cmd.kind, c.kind) << c.line;
        EXPECT_EQ(cmd.value, c.value) << c.line;
        EXPECT_EQ(cmd.value2, c.value2) << c.line;
        // Only dump commands have a file, so File is asked only where the row names one.
        EXPECT_EQ(c.file.empty() ? "" : script.File(cmd), c.file) << c.line;
        EXPECT_EQ(cmd.line, 1u) << c.line;
    }
}

TEST(ScriptParser, MachineLinesOverTheConfiguration) {
    Script script;
    const std::vector<ScriptCommand>& commands = script.commands;
    std::string error;
    ASSERT_TRUE(
        ParseScript("# set-up\n\nheap 127999\nmouse silent\nmouse buttons 2\nclock 23:59:59.99\n"
                    "mouse zero\nwait 1\nkey a\n",
                    "s", script, error))
        << error;
    // Machine lines stay in the list as commands beside wait and key: five of them, then two
    // others. The comment and the blank line add none.
    ASSERT_EQ(commands.size(), 7u);
    EXPECT_EQ(commands[5].line, 8u);  // blank and comment lines still count
    MachineConfig config;
    // Given the whole script, wait and key included; only the machine lines bear on the
    // configuration.
    ApplyMachineLines(script, config);
    EXPECT_EQ(config.heapBytes, 127999u);
    EXPECT_EQ(config.mouse, MouseKind::Zero);  // the last one counts
    // Still 2 although a later mouse line follows: the kind of mouse and its button count are set
    // apart from each other.
    EXPECT_EQ(config.mouseButtons, 2);
    EXPECT_EQ(config.clock.hours, 23);
    EXPECT_EQ(config.clock.minutes, 59);
    EXPECT_EQ(config.clock.seconds, 59);
    EXPECT_EQ(config.clock.hundredths, 99);

    // The configuration is used again on purpose. It still holds Zero from above, so finding
    // Present or None shows that the line itself set it.
    for (auto [text, kind] : {std::pair{"mouse present", MouseKind::Present}, {"mouse none", MouseKind::None}}) {
        ASSERT_TRUE(ParseScript(text, "s", script, error));
        ApplyMachineLines(script, config);
        EXPECT_EQ(config.mouse, kind) << text;
    }
}

TEST(ScriptParser, EmptyAndCommentOnlyScriptsHaveNoCommands) {
    // A script with nothing to do is a valid one, not an error. The last text is a lone CR LF,
    // which has to count as a blank line.
    for (const char* text : {"", "\n\n", "# nothing\n   # at all", "\r\n"}) {
        Script script;
        std::string error;
        EXPECT_TRUE(ParseScript(text, "s", script, error)) << error;
        EXPECT_TRUE(script.commands.empty());
    }
}

// Messages are compared whole, since they are what a user has to find the mistake by. One bad line
// refuses the entire script: no command is left behind, not even from good lines before it.
TEST(ScriptParser, ABadLineIsNamedByFileAndLineWithWhatIsWrong) {
    struct Rejected {
        std::string text;
        std::string want;  // the whole message
    };
    const Rejected cases[] = {
        {"jump 3", "run.txt:1: unknown command 'jump'"},
        {"Wait 1", "run.txt:1: unknown command 'Wait'"},
        {"wait", "run.txt:1: missing argument: expected 'wait N'"},
        {"wait 1 2", "run.txt:1: extra argument: expected 'wait N'"},
        {"wait 0", "run.txt:1: wait out of range (1 to 4294967295): '0'"},
        {"wait 4294967296", "run.txt:1: wait out of range (1 to 4294967295): '4294967296'"},
        {"wait -1", "run.txt:1: wait out of range (1 to 4294967295): '-1'"},
        {"wait x", "run.txt:1: bad number 'x'"},
        {"wait 0x", "run.txt:1: bad number '0x'"},
        {"wait 1e3", "run.txt:1: bad number '1e3'"},
        {"wait 99999999999999999999999", "run.txt:1: wait out of range (1 to 4294967295): '99999999999999999999999'"},
        {"heap 655361", "run.txt:1: heap out of range (0 to 655360): '655361'"},
        {"heap", "run.txt:1: missing argument: expected 'heap BYTES'"},
        {"mouse", "run.txt:1: missing argument: expected 'mouse present|none|zero|silent'"},
        {"mouse sideways", "run.txt:1: unknown mouse 'sideways': expected present, none, zero, silent or buttons N"},
        {"mouse buttons 65536", "run.txt:1: button count out of range (0 to 65535): '65536'"},
        {"mouse buttons", "run.txt:1: missing argument: expected 'mouse buttons N'"},
        {"clock 24:00:00.00", "run.txt:1: bad clock '24:00:00.00': expected HH:MM:SS.hh"},
        {"clock 10:60:00.00", "run.txt:1: bad clock '10:60:00.00': expected HH:MM:SS.hh"},
        {"clock 10:00:00", "run.txt:1: bad clock '10:00:00': expected HH:MM:SS.hh"},
        {"clock 1:00:00.00", "run.txt:1: bad clock '1:00:00.00': expected HH:MM:SS.hh"},
        {"move 1", "run.txt:1: missing argument: expected 'move DX DY'"},
        {"move 2147483648 0", "run.txt:1: move out of range (-2147483648 to 2147483647): '2147483648'"},
        {"press", "run.txt:1: missing argument: expected 'press left|right|middle'"},
        {"release both", "run.txt:1: unknown button 'both': expected left, right or middle"},
        {"key escape",
         "run.txt:1: unknown key 'escape': expected space, enter, esc, tab, backspace, a..z, 0..9, "
         "f1..f12, up, down, left, right, or a character and a scan code"},
        {"key", "run.txt:1: missing argument: expected 'key NAME' or 'key CHAR SCAN'"},
        {"key 256 1", "run.txt:1: character code out of range (0 to 255): '256'"},
        {"key 1 0x100", "run.txt:1: scan code out of range (0 to 255): '0x100'"},
        {"key 1 2 3", "run.txt:1: extra argument: expected 'key NAME' or 'key CHAR SCAN'"},
        {"key space extra", "run.txt:1: extra argument: expected 'key NAME' or 'key CHAR SCAN'"},
        {"screenshot", "run.txt:1: missing argument: expected 'screenshot FILE'"},
        {"textpage a b", "run.txt:1: extra argument: expected 'textpage FILE'"},
        {"at-exit", "run.txt:1: missing argument: expected 'at-exit screenshot|textpage FILE'"},
        {"at-exit shot x.png", "run.txt:1: unknown at-exit dump 'shot': expected screenshot or textpage"},
        {"at-exit screenshot", "run.txt:1: missing argument: expected 'at-exit screenshot FILE'"},
        {"wait 1\n\nheap 1000", "run.txt:3: 'heap' is a machine line and must come before every other line"},
        {"key a\nclock 10:00:00.00", "run.txt:2: 'clock' is a machine line and must come before every other line"},
        {"# fine\nwait 1\n\n  \nbogus\nwait x", "run.txt:5: unknown command 'bogus'"},
        {std::string("\x01\xFF\0zz", 5), "run.txt:1: unknown command '\\x01\\xFF\\x00zz'"},
    };
    for (const Rejected& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, "run.txt", script, error)) << c.text;
        EXPECT_EQ(error, c.want) << c.text;
        EXPECT_TRUE(script.commands.empty()) << c.text;
    }
}

// A recording's first line names its format: read whole, so that what no
// m13paint reads is refused, never taken for a plain script or another number.
TEST(ScriptParser, TheFormatLineIsReadWhole) {
    // Ends each refusal below. It is a std::string so that the literals in the table can be joined
    // to it with +.
    const std::string reads = "this m13paint reads format 1 and older";
    struct Case {
        const char* header;
        std::string want;  // "" when it reads as format 1 or as a plain script
    };
    // A header counts as one only with the exact word format after the comma; formats 2 leaves a
    // plain comment. The number is decimal, so 01 is 1 but 0x1 is refused. The row of twenty nines
    // is past what 64 bits hold, so its message must repeat the digits as written and not a
    // wrapped value. Quotes mark text that is no number, the empty text included.
    const Case cases[] = {
        {"# m13paint 0.1.0 session, format 1", ""},
        {"# m13paint 0.1.0 session, format 01\r", ""},
        {"# m13paint 0.1.0 session notes", ""},       // a plain comment
        {"# m13paint 0.1.0 session, formats 2", ""},  // no header of ours
        {"# m13paint 9.9 session, format 2", "r:1: a recording of format 2; " + reads},
        {"# m13paint 0.1.0 session, format 99999999999999999999",
         "r:1: a recording of format 99999999999999999999; " + reads},
        {"# m13paint 0.1.0 session, format 2 (beta)",
         "r:1: a recording of format '2 (beta)', which is no format number; " + reads},
        {"# m13paint 0.1.0 session, format -1", "r:1: a recording of format '-1', which is no format number; " + reads},
        {"# m13paint 0.1.0 session, format 0x1",
         "r:1: a recording of format '0x1', which is no format number; " + reads},
        {"# m13paint 0.1.0 session, format", "r:1: a recording of format '', which is no format number; " + reads},
        {"# m13paint 0.1.0 session, format 0", "r:1: a recording of format 0, which no m13paint wrote; " + reads},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        // A valid line follows each header, so an accepted script gives exactly one command and a
        // refused one gives none, even though that line alone would parse.
        const bool read = ParseScript(std::string(c.header) + "\nwait 2\n", "r", script, error);
        EXPECT_EQ(read, c.want.empty()) << c.header;
        EXPECT_EQ(error, c.want) << c.header;
        EXPECT_EQ(script.commands.size(), read ? 1u : 0u) << c.header;
    }
}

TEST(ScriptParser, BinaryGarbageIsJustMalformedLines) {
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i) {
        // A linear congruential generator with a fixed start, so the bytes are the same in each
        // run. Unsigned arithmetic wraps at 32 bits, which is well defined.
        x = x * 1103515245 + 12345;
        // Takes the top byte, because the low bits of such a generator repeat after short periods.
        garbage += static_cast<char>(x >> 24);
    }
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(garbage, "bin", script, error));
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind("bin:", 0), 0u) << error;
    EXPECT_LT(error.size(), 200u);  // a long word is shown cut short
}

TEST(ScriptParser, NumbersAndClockFormsOnTheirOwn) {
    // Starts at a value the first parse can't give, so the 0 checked below must have been written
    // by it.
    int64_t v = -1;
    EXPECT_TRUE(ParseNumber("0", 0, 10, false, v));
    EXPECT_EQ(v, 0);
    // The prefix and the digits take either case, and the upper limit itself is allowed.
    EXPECT_TRUE(ParseNumber("0xFf", 0, 255, false, v));
    EXPECT_EQ(v, 255);
    // The value lies within -5 to 5, so the refusal comes from the sign flag alone; the next call
    // differs only in that flag.
    EXPECT_FALSE(ParseNumber("-1", -5, 5, false, v));  // no sign where none is allowed
    EXPECT_TRUE(ParseNumber("-1", -5, 5, true, v));
    EXPECT_EQ(v, -1);
    // Signs are allowed and the range is the whole of int64_t, so each text is refused for its
    // form: no digits, a plus sign, spaces at either end, a bare prefix, stray letters, a doubled
    // sign.
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "0x", "-0x", "12a", "0b1", "--1"}) {
        EXPECT_FALSE(ParseNumber(bad, INT64_MIN, INT64_MAX, true, v)) << "'" << bad << "'";
    }
    DosTime t{};
    EXPECT_TRUE(ParseClock("00:00:00.00", t));
    // Leading zeros don't make a field octal: 09 is nine.
    EXPECT_TRUE(ParseClock("09:05:07.03", t));
    EXPECT_EQ(t.hours, 9);
    EXPECT_EQ(t.minutes, 5);
    EXPECT_EQ(t.seconds, 7);
    EXPECT_EQ(t.hundredths, 3);
    // Each text breaks one rule: a second of 60, three digits of hundredths, wrong separators,
    // letters for digits, a single digit of hundredths, nothing at all.
    for (const char* bad : {"23:59:60.00", "10:00:00.100", "10-00-00.00", "aa:00:00.00", "10:00:00.0", ""}) {
        EXPECT_FALSE(ParseClock(bad, t)) << bad;
    }
}

}  // namespace
