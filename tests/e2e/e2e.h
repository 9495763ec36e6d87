// SPDX-License-Identifier: MIT
// End-to-end runs of the real program: a script in, the exit status, the
// standard output and the dumps out; and the pictures the program should show,
// drawn here with the graphics modules and by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/process.h"
#include "support/surface_compare.h"  // Picture (320 x 200) and SamePicture
#include "support/x_display.h"

using Bytes = std::vector<uint8_t>;

struct RunResult {
    int status = -1;
    std::string out;  // the program's standard output, as the host sees it
    std::string err;
    std::map<std::string, Bytes> files;  // every dump the run wrote, by name

    // The named dump; an empty vector (and a test failure) when it is missing.
    const Bytes& File(const std::string& name) const;
};

// Runs `m13paint --headless --script` on `script` in a fresh folder; with
// `allowDumps`, a recording given dump lines writes them.
RunResult RunScript(const std::string& script, bool allowDumps = false);

// The 320 x 200 frame of the PNG dump at `path`; a failure of the test and a
// blank frame when it is not one.
Picture ReadFrame(const std::string& path);

// The program in a window on `x`, with `args`, working in `dir`, saving its
// pictures and clips there (--save-dir) and keeping its desktop data in
// `dir`/data.
RunOptions InWindow(const XDisplay& x, const std::string& dir, std::vector<std::string> args);

// An xdotool command on `x` that must succeed, then `settleMs` for the
// window to take it in.
void Act(const XDisplay& x, const std::string& args, int settleMs = 250);

// A test of the program in a window on a private X server (skipped where
// there is none), in a folder of its own that a passing test removes;
// M13_KEEP_WINDOW_TEST keeps it to look at.
class InWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    XDisplay x;
    std::filesystem::path dir;
};

// The title of `window` on `x`, waited for until it is `wanted` (up to
// 20 s); what it was last.
std::string TitleOnceIs(const XDisplay& x, const std::string& window, const std::string& wanted);

// One disc drawn with the start-up tool, by a drag from where the pointer is.
void DrawADisc(const XDisplay& x);
// The kept session a window run in `dir` (InWindow's) left; empty if none.
std::filesystem::path KeptSession(const std::filesystem::path& dir);

// ---- Script pieces -------------------------------------------------------

// Lines that step CurrentTool from `from` to `to` with Space: bursts of
// Space pairs (each pair shows one banner and closes it), small enough for
// the 15-key buffer, each given time to run.
std::string SelectTool(int from, int to);
// The number of Space steps from one tool to another.
int ToolSteps(int from, int to);

// ---- Expected pictures ---------------------------------------------------

Picture Blank(uint8_t color = 0);
// The five help lines over `background`.
Picture HelpText(uint8_t background = 0);
// The arrow with its tip at (x, y), in the default palette's darkest (16)
// and brightest (15) entries, cut at the right and bottom edges.
void DrawArrow(Picture& picture, int x, int y);
// The start-up frame: help text and the arrow at (160, 100).
Picture StartFrame();
// The framed banner of `tool`, box and text placed by hand.
void DrawBanner(Picture& picture, int tool);
// The editor's screen: black, the banner, and for a tool with a parameter
// the label line with `value`, the bar (light green when `yellowRows` < 0)
// and the hint.
Picture EditorFrame(int tool, int value, int yellowRows);
// Runs `draw` with the graphics modules' DrawTarget on `picture`.
template <typename F>
void DrawWith(Picture& picture, F draw);

// The seed that the program's Randomize takes from a clock.
uint32_t SeedFor(int hours, int minutes, int seconds, int hundredths);
// The n-th (from 1) value of Random(256) after seeding from the clock, when
// every earlier draw was a Random(256) too.
uint8_t NthColor(uint32_t seed, int n);

// ---- Implementation of the template --------------------------------------

void BeginDrawing(Picture& picture);
void EndDrawing();

template <typename F>
void DrawWith(Picture& picture, F draw) {
    BeginDrawing(picture);
    draw();
    EndDrawing();
}
