// SPDX-License-Identifier: MIT
// m13paint-draw's command language: one drawing command a line, run on
// DrawTarget with the program's own shapes and text.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "graphics/surface.h"

enum class DrawOp : uint8_t { Clear, Pixel, Rect, Fill, Line, Circle, Disc, Text, Opaque, Dump };

struct DrawCommand {
    DrawOp op = DrawOp::Clear;
    int16_t x = 0, y = 0;    // pixel, rectangles, text; the first end of a line; a centre
    int16_t x2 = 0, y2 = 0;  // the second end of a line
    uint16_t width = 0, height = 0, radius = 0;
    ColorIndex color = 0;       // the colour, or the text's foreground
    ColorIndex background = 0;  // opaque text
    std::string text;           // text bytes, unescaped; the dump's file (empty: standard output)
};

enum class ParseResult : uint8_t {
    Command,  // `command` holds the line's command
    Nothing,  // a blank line or a comment
    Error,    // `error` says what is wrong
};

// One line, without its line break. Touches nothing but its outputs.
ParseResult ParseDrawLine(std::string_view line, DrawCommand& command, std::string& error);

// Draws on DrawTarget, or writes its 64,000 bytes: to `out` for a dump
// without a file. False, with a message, when a dump file cannot be written.
bool RunDrawCommand(const DrawCommand& command, std::ostream& out, std::string& error);

// Reads and runs commands until the end of `in`: 0. At the first bad line
// (or failed dump, failed read, or memory running out), "m13paint-draw: line
// N: what is wrong" on `err` and 2, with the commands before it run and
// nothing after. Sets badbit in `in`'s exceptions.
int RunDrawScript(std::istream& in, std::ostream& out, std::ostream& err);
