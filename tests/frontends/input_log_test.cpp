// SPDX-License-Identifier: MIT
#include "frontends/session/input_log.h"
#include "support/script_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frontends/session/input.h"
#include "frontends/session/recorder.h"

namespace {

TimedLine Line(uint64_t retrace, CommandKind kind, int64_t value = 0, int32_t value2 = 0,
               MouseKind mouse = MouseKind::Present) {
    TimedLine line{retrace, ScriptCommand{}};
    line.cmd.kind = kind;
    line.cmd.value = value;
    line.cmd.value2 = value2;
    line.cmd.mouse = mouse;
    return line;
}

// Every field a replay uses; `line` is not kept and reads back 0.
void ExpectSame(const TimedLine& want, const TimedLine& got, size_t index) {
    EXPECT_EQ(got.retrace, want.retrace) << "line " << index;
    EXPECT_EQ(got.cmd.kind, want.cmd.kind) << "line " << index;
    EXPECT_EQ(got.cmd.value, want.cmd.value) << "line " << index;
    EXPECT_EQ(got.cmd.value2, want.cmd.value2) << "line " << index;
    EXPECT_EQ(got.cmd.mouse, want.cmd.mouse) << "line " << index;
    EXPECT_EQ(got.cmd.line, 0u) << "line " << index;
}

// The log against the plain vector it should equal, read both ways: each
// line alone, and all of them in order with one cursor.
void ExpectLog(const std::vector<TimedLine>& want, const InputLog& log) {
    ASSERT_EQ(log.size(), want.size());
    EXPECT_EQ(log.empty(), want.empty());
    size_t i = 0;
    for (const TimedLine& line : log) {
        ASSERT_LT(i, want.size());
        ExpectSame(want[i], line, i);
        ++i;
    }
    EXPECT_EQ(i, want.size());
    for (i = 0; i < want.size(); ++i) {
        ExpectSame(want[i], log[i], i);
    }
}

constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
constexpr uint64_t MaxRetrace = std::numeric_limits<uint64_t>::max();

TEST(InputLog, EveryKindAndExtremeValueComesBackExactly) {
    const std::vector<TimedLine> lines = {
        Line(0, CommandKind::Heap, 655360),
        Line(0, CommandKind::Mouse, 0, 0, MouseKind::None),
        Line(0, CommandKind::Mouse, 0, 0, MouseKind::Zero),
        Line(0, CommandKind::Mouse, 0, 0, MouseKind::Silent),
        Line(0, CommandKind::MouseButtons, 65535),
        Line(0, CommandKind::Clock, 23 << 24 | 59 << 16 | 59 << 8 | 99),
        Line(1, CommandKind::Wait, 1),
        Line(1, CommandKind::Move, -1, 1),  // same retrace: a gap of 0
        Line(2, CommandKind::Move, Min64, Min32),
        Line(3, CommandKind::Move, Max64, Max32),
        Line(3, CommandKind::Move, 0, -1),
        Line(4, CommandKind::Press, 0),
        Line(4, CommandKind::Release, 2),
        Line(5, CommandKind::Key, 0x1B, 0x01),
        Line(5, CommandKind::Key, 0xFF, 0xFF),
        Line(6, CommandKind::Screenshot, 3),
        Line(6, CommandKind::TextPage, 4),
        Line(6, CommandKind::AtExitScreenshot, 5),
        Line(6, CommandKind::AtExitTextPage, 6),
        Line(70, CommandKind::Check, 0xFFFFFFFF),
        Line(140, CommandKind::Check, 0),
        Line(MaxRetrace, CommandKind::Move, 1, 1),  // the largest gap of all
        Line(MaxRetrace, CommandKind::Wait, Max64),
        Line(0, CommandKind::Key, 0x0D, 0x1C),  // back to the start: a gap that wraps
        Line(uint64_t{1} << 63, CommandKind::Press, 1),
        Line(7, CommandKind::Move, 0, 0, MouseKind::Silent),  // a mouse on a line of another kind
    };
    InputLog log;
    for (const TimedLine& line : lines) {
        log.push_back(line);
    }
    ExpectLog(lines, log);
}

TEST(InputLog, EmptyLog) {
    InputLog log;
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(log.begin() == log.end());
    EXPECT_TRUE(log.At(5) == log.end());
    log.resize(0);
    log.Append(InputLog{});
    EXPECT_EQ(log.size(), 0u);
    // The first line's retrace counts from 0 again after a clear.
    log.push_back(Line(9, CommandKind::Move, 1, 2));
    log.clear();
    log.push_back(Line(3, CommandKind::Move, 1, 2));
    ExpectLog({Line(3, CommandKind::Move, 1, 2)}, log);
}

std::vector<TimedLine> Drawing(size_t count, uint64_t retrace = 0) {
    std::vector<TimedLine> lines;
    for (size_t i = 0; i < count; ++i) {
        retrace += i % 3;  // two lines at some retraces
        int64_t dx = static_cast<int64_t>(i % 9) - 4;
        lines.push_back(i % 50 == 49 ? Line(retrace, CommandKind::Check, 0xDEADBEEF ^ i)
                                     : Line(retrace, CommandKind::Move, dx, static_cast<int32_t>(-dx * 1000)));
    }
    return lines;
}

// Cut at a checkpoint, either side of one, and at either end; then lines
// added after the cut follow the last line kept, not the ones cut.
TEST(InputLog, TruncatedOnAndOffACheckpointThenGrown) {
    const std::vector<TimedLine> lines = Drawing(200);
    for (size_t count : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 199u, 200u, 500u}) {
        SCOPED_TRACE("kept " + std::to_string(count));
        InputLog log;
        for (const TimedLine& line : lines) {
            log.push_back(line);
        }
        log.resize(count);
        std::vector<TimedLine> want(lines.begin(), lines.begin() + std::min<size_t>(count, lines.size()));
        ExpectLog(want, log);
        for (const TimedLine& line : Drawing(70, 1000)) {
            log.push_back(line);
            want.push_back(line);
        }
        ExpectLog(want, log);
    }
}

TEST(InputLog, AppendedLogsFollowOnAndCursorsStartAnywhere) {
    std::vector<TimedLine> first = Drawing(100), second = Drawing(90, 5);  // the second starts earlier
    InputLog a, b;
    for (const TimedLine& line : first) a.push_back(line);
    for (const TimedLine& line : second) b.push_back(line);
    a.Append(b);
    std::vector<TimedLine> want = first;
    want.insert(want.end(), second.begin(), second.end());
    ExpectLog(want, a);
    a.Append(a);
    std::vector<TimedLine> twice = want;
    twice.insert(twice.end(), want.begin(), want.end());
    ExpectLog(twice, a);
    for (size_t from : {0u, 1u, 63u, 64u, 200u, 379u}) {
        InputLog::Cursor cursor = a.At(from);
        for (size_t i = from; i < twice.size(); ++i, ++cursor) {
            ASSERT_EQ(cursor.Index(), i);
            ExpectSame(twice[i], *cursor, i);
        }
        EXPECT_TRUE(cursor == a.end());
        ++cursor;  // stays at the end
        EXPECT_TRUE(cursor == a.end());
    }
}

// Seeded random work against a plain vector: pushes of lines with values
// of every size, cuts anywhere, appends of other logs, now and then a clear.
TEST(InputLog, RandomWorkMatchesAPlainVector) {
    std::mt19937_64 random(20240611);
    auto below = [&](uint64_t n) { return random() % n; };
    auto anyValue = [&]() -> int64_t {
        uint64_t bits = random();
        return static_cast<int64_t>(bits >> below(64));  // small and large magnitudes alike
    };
    auto anyLine = [&](uint64_t& retrace) {
        uint64_t step = below(10) == 0 ? random() >> below(64) : below(3);
        retrace += step;
        auto kind = static_cast<CommandKind>(below(static_cast<uint64_t>(CommandKind::Check) + 1));
        int64_t value = below(2) ? anyValue() : -anyValue();
        auto value2 = static_cast<int32_t>(below(3) == 0 ? 0 : anyValue());
        auto mouse = below(8) == 0 ? static_cast<MouseKind>(below(4)) : MouseKind::Present;
        return Line(retrace, kind, value, value2, mouse);
    };
    InputLog log;
    std::vector<TimedLine> want;
    uint64_t retrace = 0;
    for (int round = 0; round < 300; ++round) {
        uint64_t what = below(20);
        if (what < 14) {
            for (uint64_t n = below(150); n > 0; --n) {
                want.push_back(anyLine(retrace));
                log.push_back(want.back());
            }
        } else if (what < 18) {
            size_t count = want.empty() ? 0 : below(want.size() + 1);
            log.resize(count);
            want.resize(count);
            retrace = want.empty() ? 0 : want.back().retrace;
        } else if (what < 19) {
            InputLog other;
            uint64_t otherRetrace = random() >> below(64);
            for (uint64_t n = below(200); n > 0; --n) {
                want.push_back(anyLine(otherRetrace));
                other.push_back(want.back());
            }
            log.Append(other);
            retrace = want.empty() ? 0 : want.back().retrace;
        } else {
            log.clear();
            want.clear();
            retrace = 0;
        }
        ASSERT_EQ(log.size(), want.size());
        for (int probe = 0; probe < 5 && !want.empty(); ++probe) {
            size_t i = below(want.size());
            ExpectSame(want[i], log[i], i);
        }
        if (round % 25 == 0) {
            ExpectLog(want, log);
        }
    }
    ExpectLog(want, log);
}

// An hour of continuous drawing, as a window keeps it: a move at every
// retrace, a press and a release every few seconds, a check each second.
// Written to a file and read back: any prefix, exactly; bytes that are not
// such a log (cut short, a kind or mouse that is none, a line too many or
// too few) are refused, and the log given is left as it was.
TEST(InputLog, EncodedAndReadBack) {
    const std::vector<TimedLine> lines = Drawing(200);
    InputLog log;
    for (const TimedLine& line : lines) {
        log.push_back(line);
    }
    for (size_t count : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{200}}) {
        InputLog read;
        ASSERT_TRUE(InputLog::FromEncoded(log.Encoded(count), count, read)) << count;
        ExpectLog(std::vector<TimedLine>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)), read);
        read.push_back(lines[0]);  // and grows on as any log does
        EXPECT_EQ(read.size(), count + 1);
    }
    const std::string whole = log.Encoded(200);
    struct Case {
        const char* name;
        std::string bytes;
        size_t count;
    };
    std::string badKind = whole, badMouse = "\x23\x00\x00\x09", badHead = whole, longVarint = "\x05";
    badKind[0] = 0x0F;
    badHead[0] = static_cast<char>(badHead[0] | 0x40);
    longVarint += std::string(11, '\x80') + '\x00';
    const std::vector<Case> cases{
        {"cut short", whole.substr(0, whole.size() - 1), 200},
        {"a line too many", whole, 199},
        {"a line too few", whole, 201},
        {"a kind that is none", badKind, 200},
        {"a head bit that is none", badHead, 200},
        {"a mouse that is none", badMouse, 1},
        {"a varint of eleven bytes", longVarint, 1},
    };
    for (const Case& c : cases) {
        InputLog read;
        read.push_back(lines[5]);
        EXPECT_FALSE(InputLog::FromEncoded(c.bytes, c.count, read)) << c.name;
        ExpectLog({lines[5]}, read);
    }
}

TEST(InputLog, AnHourOfDrawingTakesUnderTwoMegabytes) {
    InputLog log;
    for (uint64_t r = 1; r <= 3600 * RetracesPerSecond; ++r) {
        log.push_back(Line(r, CommandKind::Move, static_cast<int64_t>(r % 7) - 3, static_cast<int32_t>(r % 5) - 2));
        if (r % 210 == 10) log.push_back(Line(r, CommandKind::Press, 0));
        if (r % 210 == 200) log.push_back(Line(r, CommandKind::Release, 0));
        if (r % RetracesPerSecond == 0) log.push_back(Line(r, CommandKind::Check, 0x9E3779B9u * r % 0xFFFFFFFFu));
    }
    EXPECT_LT(log.Bytes(), 2u * 1000 * 1000);
}

// A rewrite writes the lines as the recorder first did: each after the
// wait that brings it, and only the first `count`. Told on from a mark, it
// gives the same text, whatever was written after the mark meanwhile.
TEST(RecorderRewrite, WholeOrFromAMarkAsFirstWritten) {
    const std::vector<TimedLine> lines = {
        Line(0, CommandKind::Press, 0),  // at power-on: no wait before it
        Line(3, CommandKind::Move, -2, 5),
        Line(3, CommandKind::Release, 0),  // the same retrace: no wait between
        Line(70, CommandKind::Check, 0x0badcafe),
        Line(71, CommandKind::Key, 0x1B, 0x01),  // past the count: not told
    };
    InputLog log;
    for (const TimedLine& line : lines) {
        log.push_back(line);
    }
    auto rewritten = [&](bool fromMark) {
        auto sink = std::make_unique<MemorySink>();
        MemorySink* text = sink.get();
        Recorder recorder(std::move(sink), "memory");
        MachineConfig config;
        if (fromMark) {
            recorder.Rewrite(config, log, 2);
            RecordingMark mark;
            EXPECT_TRUE(recorder.Mark(mark));
            recorder.Input(ScriptLine(CommandKind::Key, 0x0D, 0x1C));  // another timeline, told since
            recorder.Input(ScriptLine(CommandKind::Press, 1));
            recorder.RewriteFrom(mark, log, 2, 4);
        } else {
            recorder.Rewrite(config, log, 4);
        }
        EXPECT_EQ(recorder.LinesWritten(), 5u + 6u);
        return text->Text();
    };
    const std::string text = rewritten(false);
    EXPECT_EQ(text.substr(text.find("press")),
              "press left\nwait 3\nmove -2 5\nrelease left\nwait 67\ncheck 0x0badcafe\n");
    EXPECT_EQ(rewritten(true), text);
}

// Each kind of line as a recording writes it, at the edges of its numbers.
TEST(InputLines, WrittenAsTheScriptReadsThem) {
    struct Case {
        CommandKind kind;
        int64_t value;
        int32_t value2;
        const char* want;
    };
    const Case cases[] = {
        {CommandKind::Move, 0, 0, "move 0 0"},
        {CommandKind::Move, -320, -200, "move -320 -200"},
        {CommandKind::Move, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
         "move -2147483648 2147483647"},
        {CommandKind::Check, 0, 0, "check 0x00000000"},
        {CommandKind::Check, 0x0badcafe, 0, "check 0x0badcafe"},
        {CommandKind::Check, 0xFFFFFFFF, 0, "check 0xffffffff"},
        {CommandKind::Wait, 1, 0, "wait 1"},
        {CommandKind::Wait, std::numeric_limits<int64_t>::max(), 0, "wait 9223372036854775807"},
        {CommandKind::Key, 0, 0xFF, "key 0 255"},  // no name for it
        {CommandKind::Key, 0x1B, 0x01, "key esc"},
        {CommandKind::Release, 2, 0, "release middle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLine(Line(0, c.kind, c.value, c.value2).cmd), c.want);
    }
}

}  // namespace
