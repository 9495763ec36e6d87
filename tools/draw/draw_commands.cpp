// SPDX-License-Identifier: MIT
#include "draw_commands.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <system_error>

#include "frontends/dump.h"
#include "frontends/shown.h"
#include "frontends/words.h"
#include "graphics/circle.h"
#include "graphics/line.h"
#include "graphics/rect.h"
#include "graphics/text.h"
#include "platform/machine.h"

namespace {

// Turns lines of text into drawing commands and runs them on DrawTarget. RunDrawScript reads a
// line, has ParseDrawLine build a DrawCommand from it, and passes that to RunDrawCommand before it
// reads the next line, so what comes ahead of a bad line is already drawn. Parsing follows the
// Commands table: a row gives the kinds of its arguments, the kinds give the ranges, and Store
// moves the checked numbers into fields by their place in the row. Messages travel back as
// strings, and RunDrawScript puts the line number in front. The font and DrawTarget are set up by
// main before the first line is read.
constexpr size_t MaxTextBytes = 255;

// The kinds of argument, with the ranges of the types they are passed as;
// a circle's radius only up to 10,430, where its sample count still fits in
// 16 bits (past it the count wraps and the circle comes out dotted).
enum class Kind : uint8_t { Position, Size, Colour, CircleRadius };

// The name serves the error messages; the kind picks the range in ParseDrawLine.
struct Argument {
    const char* name;
    Kind kind;
};

// One row of the command table. Store reads the numbers by position, so a change to the order of a
// row's arguments needs the same change in its case there.
struct Syntax {
    const char* name;
    DrawOp op;
    // ParseDrawLine's array of values has the same five places; a command with more arguments
    // needs both enlarged.
    Argument args[5];
    uint8_t count;
    bool text;  // the rest of the line, after one blank, is a text
};

// clang-format off
constexpr Syntax Commands[] = {
    {"clear", DrawOp::Clear, {{"colour", Kind::Colour}}, 1, false},
    {"pixel", DrawOp::Pixel, {{"x", Kind::Position}, {"y", Kind::Position}, {"colour", Kind::Colour}}, 3, false},
    {"rect", DrawOp::Rect,
     {{"x", Kind::Position}, {"y", Kind::Position}, {"width", Kind::Size}, {"height", Kind::Size},
      {"colour", Kind::Colour}},
     5, false},
    {"fill", DrawOp::Fill,
     {{"x", Kind::Position}, {"y", Kind::Position}, {"width", Kind::Size}, {"height", Kind::Size},
      {"colour", Kind::Colour}},
     5, false},
    {"line", DrawOp::Line,
     {{"x1", Kind::Position}, {"y1", Kind::Position}, {"x2", Kind::Position}, {"y2", Kind::Position},
      {"colour", Kind::Colour}},
     5, false},
    {"circle", DrawOp::Circle,
     {{"cx", Kind::Position}, {"cy", Kind::Position}, {"radius", Kind::CircleRadius}, {"colour", Kind::Colour}},
     4, false},
    {"disc", DrawOp::Disc,
     {{"cx", Kind::Position}, {"cy", Kind::Position}, {"radius", Kind::Size}, {"colour", Kind::Colour}},
     4, false},
    {"text", DrawOp::Text, {{"x", Kind::Position}, {"y", Kind::Position}, {"colour", Kind::Colour}}, 3, true},
    {"opaque", DrawOp::Opaque,
     {{"x", Kind::Position}, {"y", Kind::Position}, {"foreground", Kind::Colour},
      {"background", Kind::Colour}},
     4, true},
    {"dump", DrawOp::Dump, {}, 0, false},
};
// clang-format on

int HexDigit(char c) { return DigitValue(c, 16); }

// `\xHH` and `\\`; every other byte as it is.
bool Unescape(std::string_view raw, std::string& text, std::string& error) {
    // The text is built up as the escapes are read, so after a failure it holds the part before
    // the bad escape.
    text.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text.push_back(raw[i]);
            continue;
        }
        // The pair is taken as a whole, so in `\\x41` the second backslash starts no escape and
        // the text is `\x41`.
        if (i + 1 < raw.size() && raw[i + 1] == '\\') {
            text.push_back('\\');
            ++i;
            continue;
        }
        // Both digits must lie inside the text: with the backslash at 0, `\x41` needs four bytes,
        // and `\x4` at the end is refused.
        if (i + 3 < raw.size() && raw[i + 1] == 'x' && HexDigit(raw[i + 2]) >= 0 && HexDigit(raw[i + 3]) >= 0) {
            // `\x41` gives 4 * 16 + 1 = 65, the letter A. `\x00` puts a zero byte into the text,
            // which goes on after it.
            text.push_back(static_cast<char>(HexDigit(raw[i + 2]) * 16 + HexDigit(raw[i + 3])));
            // Three here and one from the loop pass the four bytes of the escape.
            i += 3;
            continue;
        }
        error = "bad escape at text byte " + std::to_string(i + 1) + " (only \\xHH with two hex digits and \\\\)";
        return false;
    }
    return true;
}

// The arguments, in the order the command takes them, into its fields.
void Store(DrawCommand& c, const int64_t* v) {
    // The casts check nothing: ParseDrawLine has already held each value to the range of its kind,
    // so none is cut short here.
    const auto position = [v](int i) { return static_cast<int16_t>(v[i]); };
    const auto size = [v](int i) { return static_cast<uint16_t>(v[i]); };
    const auto colour = [v](int i) { return static_cast<ColorIndex>(v[i]); };
    switch (c.op) {
        case DrawOp::Clear: c.color = colour(0); break;
        case DrawOp::Pixel:
        case DrawOp::Text:
            c.x = position(0);
            c.y = position(1);
            c.color = colour(2);
            break;
        case DrawOp::Opaque:
            c.x = position(0);
            c.y = position(1);
            c.color = colour(2);
            c.background = colour(3);
            break;
        case DrawOp::Rect:
        case DrawOp::Fill:
            c.x = position(0);
            c.y = position(1);
            c.width = size(2);
            c.height = size(3);
            c.color = colour(4);
            break;
        case DrawOp::Line:
            c.x = position(0);
            c.y = position(1);
            c.x2 = position(2);
            c.y2 = position(3);
            c.color = colour(4);
            break;
        case DrawOp::Circle:
        case DrawOp::Disc:
            c.x = position(0);
            c.y = position(1);
            c.radius = size(2);
            c.color = colour(3);
            break;
        case DrawOp::Dump: break;
    }
}

}  // namespace

ParseResult ParseDrawLine(std::string_view line, DrawCommand& command, std::string& error) {
    // A line from a file with CRLF ends.
    if (!line.empty() && line.back() == '\r') {
        // A text runs to the end of the line and would otherwise keep the carriage return as its
        // last byte.
        line.remove_suffix(1);
    }
    size_t at = 0;
    const std::string_view name = NextWord(line, at);
    // A # opens a comment only at the start of the first word. After a command it is read like
    // other words, so `clear 3 # red` is an error.
    if (name.empty() || name[0] == '#') {
        return ParseResult::Nothing;
    }
    const Syntax* syntax = nullptr;
    for (const Syntax& s : Commands) {
        if (name == s.name) {
            syntax = &s;
        }
    }
    if (syntax == nullptr) {
        error = "unknown command \"" + ShownWord(name) + "\"";
        return ParseResult::Error;
    }
    const std::string prefix = std::string(syntax->name) + ": ";
    DrawCommand parsed;
    parsed.op = syntax->op;
    // Places past the command's count stay 0, and Store does not read them.
    int64_t values[5] = {};
    for (int i = 0; i < syntax->count; ++i) {
        const Argument& arg = syntax->args[i];
        const std::string_view word = NextWord(line, at);
        if (word.empty()) {
            error = prefix + "missing " + arg.name;
            return ParseResult::Error;
        }
        int64_t value = 0;
        // The whole 64-bit range is let through here, so that a width of 70000 is reported below
        // as out of range and not as something other than a number.
        if (!ParseNumber(word, INT64_MIN, INT64_MAX, true, value)) {
            error = prefix + arg.name + " \"" + ShownWord(word) + "\" is not a number";
            return ParseResult::Error;
        }
        const int64_t lo = arg.kind == Kind::Position ? -32768 : 0;
        const int64_t hi = arg.kind == Kind::Position       ? 32767
                           : arg.kind == Kind::Size         ? 65535
                           : arg.kind == Kind::CircleRadius ? 10430
                                                            : 255;
        if (value < lo || value > hi) {
            error = prefix + arg.name + " " + ShownWord(word) + " is out of range " + std::to_string(lo) + ".." +
                    std::to_string(hi);
            return ParseResult::Error;
        }
        values[i] = value;
    }
    // A line's clipping takes the differences of its coordinates in 16
    // bits; ends further apart wrap them and draw pixels far off the line.
    if (syntax->op == DrawOp::Line &&
        (std::abs(values[0] - values[2]) > 32767 || std::abs(values[1] - values[3]) > 32767)) {
        // Each end can be in range by itself: x from -20000 to 20000 passes the check above but
        // spans 40000. The differences are taken in 64 bits, where they cannot overflow.
        error = prefix + "the ends are more than 32767 apart on one axis";
        return ParseResult::Error;
    }
    Store(parsed, values);
    // `text 1 2 3  A`, with two blanks before the A, draws a blank and an A. With nothing after
    // the colour the text is empty, which is accepted.
    if (syntax->text) {
        // The word before ended at a blank or at the end of the line; the
        // text is all after that one blank, blanks included.
        const std::string_view raw = at < line.size() ? line.substr(at + 1) : std::string_view{};
        std::string why;
        if (!Unescape(raw, parsed.text, why)) {
            error = prefix + why;
            return ParseResult::Error;
        }
        // The limit counts bytes after unescaping, so 255 escapes of the form `\xHH` fit although
        // they take 1,020 bytes of the line.
        if (parsed.text.size() > MaxTextBytes) {
            error = prefix + "text of " + std::to_string(parsed.text.size()) + " bytes, more than " +
                    std::to_string(MaxTextBytes);
            return ParseResult::Error;
        }
    } else {
        // The file name is one word, taken without unescaping, so it cannot hold a blank. If there
        // is none the text stays empty, which RunDrawCommand takes as a dump to `out`.
        if (syntax->op == DrawOp::Dump) {
            parsed.text = std::string(NextWord(line, at));
        }
        const std::string_view extra = NextWord(line, at);
        if (!extra.empty()) {
            error = prefix + "unexpected \"" + ShownWord(extra) + "\" after the arguments";
            return ParseResult::Error;
        }
    }
    // The caller's command is replaced only here, after the last check; on an error or an empty
    // line it keeps what it held.
    command = std::move(parsed);
    return ParseResult::Command;
}

bool RunDrawCommand(const DrawCommand& c, std::ostream& out, std::string& error) {
    switch (c.op) {
        case DrawOp::Clear: ClearSurface(c.color); break;
        case DrawOp::Pixel: PlotPixel(c.x, c.y, c.color); break;
        case DrawOp::Rect: DrawRectangle(c.x, c.y, c.width, c.height, c.color); break;
        case DrawOp::Fill: FillRectangle(c.x, c.y, c.width, c.height, c.color); break;
        case DrawOp::Line: DrawLine(c.x, c.y, c.x2, c.y2, c.color); break;
        case DrawOp::Circle: DrawCircle(c.x, c.y, c.radius, c.color); break;
        case DrawOp::Disc: DrawDisc(c.x, c.y, c.radius, c.color); break;
        case DrawOp::Text: DrawText(c.x, c.y, c.text, c.color); break;
        case DrawOp::Opaque: DrawTextOpaque(c.x, c.y, c.text, c.color, c.background); break;
        case DrawOp::Dump:
            if (c.text.empty()) {
                out.write(reinterpret_cast<const char*>(DrawTarget), SurfaceSize);
                // Flushing brings a failed write to light now, while it can still be reported
                // against this command's line.
                out.flush();
                if (!out) {
                    error = "cannot write the dump to standard output";
                    return false;
                }
                return true;
            }
            // The file dump is handed the palette as well; the dump to `out` above is the
            // surface's bare bytes.
            return WriteFrameDump(c.text, DrawTarget, DefaultVgaPalette, error);
    }
    return true;
}

int RunDrawScript(std::istream& in, std::ostream& out, std::ostream& err) {
    // A read error, or a line too long for memory, would otherwise end the
    // reading as the end of the input does, and the run would pass for a
    // success: with badbit an exception, they come here as what they are.
    in.exceptions(std::ios::badbit);
    std::string line;
    uint32_t number = 0;  // the line being read or run
    try {
        for (;;) {
            // Counted before the read, so that a read that fails or runs out of memory is reported
            // under the line it was fetching.
            ++number;
            // The end of the input sets failbit but not badbit, so it throws nothing and ends the
            // loop here. A last line without a line break is still returned and run.
            if (!std::getline(in, line)) {
                return 0;
            }
            DrawCommand command;
            std::string error;
            const ParseResult result = ParseDrawLine(line, command, error);
            // RunDrawCommand is called only if the line parsed as a command. When it fails, its
            // message takes the same way out as a parse error.
            if (result == ParseResult::Nothing ||
                (result == ParseResult::Command && RunDrawCommand(command, out, error))) {
                continue;
            }
            err << "m13paint-draw: line " << number << ": " << error << "\n";
            return 2;
        }
    } catch (const std::bad_alloc&) {
        err << "m13paint-draw: line " << number << ": out of memory\n";
    } catch (const std::ios_base::failure& e) {
        // The stream's failure carries the errno of the read that failed.
        const bool fromSystem =
            e.code().category() == std::generic_category() || e.code().category() == std::system_category();
        err << "m13paint-draw: line " << number
            << ": cannot read standard input: " << (fromSystem ? e.code().message() : std::string("read error"))
            << "\n";
    }
    // Reached from both handlers, so a failed read or exhausted memory ends with the same status
    // as a bad line.
    return 2;
}
