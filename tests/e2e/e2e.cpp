// SPDX-License-Identifier: MIT
#include "e2e.h"

#include <cstdio>
#include <cstdlib>

#include "app/random.h"
#include "graphics/font.h"
#include "graphics/rect.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "input/pointer.h"
#include "support/files.h"
#include "support/test_machine.h"

namespace {

// File returns a reference, so a missing name needs an empty vector that outlives the call.
const Bytes NoBytes;

}  // namespace

const Bytes& RunResult::File(const std::string& name) const {
    auto it = files.find(name);
    if (it == files.end()) {
        // A non-fatal failure: the test goes on to its other checks, and the program's stderr in
        // the message tells why the dump is missing.
        ADD_FAILURE() << "the run wrote no " << name << "; stderr: " << err;
        return NoBytes;
    }
    return it->second;
}

RunResult RunScript(const std::string& script, bool allowDumps) {
    ScratchDir dir;
    dir.Write("script.txt", script);
    RunOptions how;
    how.args = {"--headless", "--script", "script.txt"};
    if (allowDumps) {
        how.args.push_back("--allow-dumps");
    }
    how.alarmSeconds = 300;  // a long replay under the sanitizer takes its time
    const ProcessResult run = RunIn(dir, M13_BINARY, how, 300);
    RunResult result;
    result.status = run.status;
    result.out = run.out;
    result.err = run.err;
    for (const std::string& name : run.files) {
        // The dumps are copied into memory here, so a caller can compare them without the folder.
        result.files[name] = ReadBytes(dir.path() + "/" + name);
    }
    return result;
}

Picture ReadFrame(const std::string& path) {
    const Png png = ReadPng(path);
    if (!png.IsFrame()) {
        // Two cases end here, told apart by png.ok: a file that could not be read as a PNG, and a
        // readable one that is not a frame.
        ADD_FAILURE() << path << " is not a frame: " << (png.ok ? "a PNG of another form" : png.error);
        return Blank(0);
    }
    return png.pixels;
}

RunOptions InWindow(const XDisplay& x, const std::string& dir, std::vector<std::string> args) {
    RunOptions how;
    // The dot is relative to how.dir below, so pictures land in `dir` itself, while the desktop
    // data goes to its data subfolder, where KeptSession looks.
    how.args = {"--save-dir", "."};
    how.args.insert(how.args.end(), args.begin(), args.end());
    how.dir = dir;
    how.env = x.WindowEnv(dir + "/data");
    how.alarmSeconds = 300;  // a window test drives it for a while
    return how;
}

void InWindowTest::SetUp() {
    ASSERT_TRUE(x.ok());
    dir = TestFolder("window");
}

void InWindowTest::TearDown() {
    // dir is still empty when SetUp stopped before making the folder. A failed test keeps its
    // files for inspection.
    if (!HasFailure() && !dir.empty() && !std::getenv("M13_KEEP_WINDOW_TEST")) {
        std::filesystem::remove_all(dir);
    }
}

void Act(const XDisplay& x, const std::string& args, int settleMs) {
    // EXPECT rather than ASSERT, so a failed command does not cut a sequence short: a later
    // mouseup or Escape is still sent.
    EXPECT_TRUE(x.Xdotool(args)) << args;
    Pause(settleMs);
}

std::string TitleOnceIs(const XDisplay& x, const std::string& window, const std::string& wanted) {
    std::string name;
    for (int i = 0; i < 200; ++i) {
        // A failed command is not a test failure here, only another try; the caller compares the
        // title returned.
        x.Xdotool("getwindowname " + window, &name);
        name = name.substr(0, name.find('\n'));
        if (name == wanted) break;
        Pause(100);
    }
    return name;
}

void DrawADisc(const XDisplay& x) {
    Act(x, "mousedown 1");
    // The drag adds up to 24 host pixels right and 36 down, in separate moves while the button is
    // held.
    for (int i = 0; i < 4; ++i) {
        Act(x, "mousemove_relative -- 6 9", 60);
    }
    Act(x, "mouseup 1");
}

std::filesystem::path KeptSession(const std::filesystem::path& dir) {
    std::filesystem::path kept;
    std::error_code none;
    // With the error code, a sessions folder that does not exist gives an empty loop and so an
    // empty path, instead of an exception. Of several sessions, the one listed last wins, and the
    // listing has no set order.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data/m13paint/sessions", none)) {
        if (entry.path().string().ends_with(".m13s.gz")) {
            kept = entry.path();
        }
    }
    return kept;
}

// The remainder of a negative number is negative in C++, hence the added 13: from 11 to 2, -9
// becomes 4 (12, 13, 1, 2). Equal tools give 0.
int ToolSteps(int from, int to) { return ((to - from) % 13 + 13) % 13; }

std::string SelectTool(int from, int to) {
    std::string lines;
    int steps = ToolSteps(from, to);
    while (steps > 0) {
        // Seven pairs are 14 keys, the most whole pairs that fit the 15-key buffer. From 11 to 7
        // is 9 steps: 14 keys and "wait 26", then 4 keys and "wait 11".
        const int burst = steps < 7 ? steps : 7;
        for (int i = 0; i < 2 * burst; ++i) {
            lines += "key space\n";
        }
        lines += "wait " + std::to_string(3 * burst + 5) + "\n";
        steps -= burst;
    }
    return lines;
}

Picture Blank(uint8_t color) { return Picture(64000, color); }

// The draw target is one shared pointer into `picture`, which must stay alive and keep its size
// until EndDrawing. Calls do not nest: the inner EndDrawing would leave the outer drawing without
// a target.
void BeginDrawing(Picture& picture) {
    // The font comes from the virtual PC's video BIOS.
    static TestMachine machine;
    // The machine and the font are set up on the first call only and serve every later picture.
    static bool fontReady = false;
    if (!fontReady) {
        InitFont();
        fontReady = true;
    }
    SetDrawTarget(picture.data());
}

void EndDrawing() { SetDrawTarget(nullptr); }

Picture HelpText(uint8_t background) {
    Picture picture = Blank(background);
    DrawWith(picture, [] {
        DrawText(-1, 0, "Clic gauche pour dessiner", 15);
        DrawText(-1, 8, "Clic droit pour modifier l'outil", 15);
        DrawText(-1, 16, "Espace pour changer d'outil", 15);
        // \202 is the e with an acute accent in the PC's code page 437. An octal escape ends after
        // three digits, so the letter after it stays text; a hexadecimal one would take in the e
        // that follows.
        DrawText(-1, 24, "Entr\202e pour effacer l'\202cran", 15);
        DrawText(-1, 192, "Echape pour quitter", 12);
    });
    return picture;
}

void DrawArrow(Picture& picture, int x, int y) {
    // Only the right and bottom edges are checked: x and y must not be negative, or the index
    // would land in another row or before the picture.
    for (int r = 0; r < 16 && y + r < 200; ++r) {
        for (int c = 0; c < 16 && x + c < 320; ++c) {
            const uint8_t code = PointerPicture[r * 16 + c];
            // Code 0 is transparent and leaves the picture below as it is.
            if (code != 0) {
                picture[(y + r) * 320 + x + c] = code == 0x6F ? 16 : 15;
            }
        }
    }
}

Picture StartFrame() {
    Picture picture = HelpText();
    DrawArrow(picture, 160, 100);
    return picture;
}

namespace {

// Indexed by tool number from 1 to 13; entry 0 only fills the place.
const char* const ToolNames[14] = {
    "",
    "Trac\202 al\202atoire de points",
    "Dessin al\202atoire de lignes",
    "Dessin al\202atoire de cercles",
    "Dessin al\202atoire de disques",
    "Dessin al\202atoire de rectangles",
    "Dessin a. de rectangles pleins",
    "Outil gomme",
    "Trac\202 de point",
    "Dessin de ligne",
    "Dessin de cercle",
    "Dessin de disque",
    "Dessin de rectangle",
    "Dessin de rectangles plein",
};

struct Parameter {
    const char* label;
    int minimum;
    int maximum;
};

// Indexed by tool; a null label for the tools without a parameter.
const Parameter Parameters[14] = {
    {},
    {},
    {"Longueur max ligne = ", 2, 320},
    {"Rayon cercle max = ", 1, 200},
    {"Rayon disque max = ", 2, 200},
    {"Largeur max rectangle = ", 2, 320},
    {"Largeur max rectangle plein = ", 2, 320},
    {"Largeur de la gomme = ", 1, 400},
    {},
    {},
    {},
    {},
    {},
    {},
};

}  // namespace

void DrawBanner(Picture& picture, int tool) {
    const std::string text = std::string(" ") + ToolNames[tool] + " ";
    // One byte is one character of 8 pixels, accents included, plus half a character of margin on
    // each side. "Outil gomme" with its two spaces is 13 characters: 112 pixels wide, from column
    // 104, with the text at 108.
    const int width = (static_cast<int>(text.size()) + 1) * 8;
    const int left = (320 - width) / 2;
    for (int y = 92; y < 108; ++y) {
        for (int x = left; x < left + width; ++x) {
            const bool edge = y == 92 || y == 107 || x == left || x == left + width - 1;
            picture[y * 320 + x] = edge ? 14 : 1;
        }
    }
    DrawWith(picture, [&] { DrawText(static_cast<int16_t>(left + 4), 96, text, 15); });
}

Picture EditorFrame(int tool, int value, int yellowRows) {
    Picture picture = Blank(0);
    DrawBanner(picture, tool);
    const Parameter& parameter = Parameters[tool];
    // Without a parameter, `value` and `yellowRows` play no part.
    if (parameter.label == nullptr) {
        return picture;
    }
    char digits[8];
    // Padding to three places keeps the line's length the same for values up to 999, so 40 is
    // shown with a space before it.
    std::snprintf(digits, sizeof digits, "%3d", value);
    const std::string line = std::string(parameter.label) + digits + " pixels";
    DrawWith(picture, [&] {
        DrawTextOpaque(0, 0, line, 15, 0);
        DrawText(4, 184, "Modifiez cette valeur en bougeant votre", 15);
        DrawText(76, 192, "souris de bas en haut", 15);
    });
    // The bar covers rows 10 to 159 and fills from the top: 46 yellow rows are rows 10 to 55, and
    // 150 fill it all. Its columns, 2 to 21, stay clear of the widest banner, which starts at
    // column 28.
    for (int y = 10; y < 160; ++y) {
        for (int x = 2; x < 22; ++x) {
            uint8_t color = 10;
            if (yellowRows >= 0) {
                color = y < 10 + yellowRows ? 14 : 1;
            }
            picture[y * 320 + x] = color;
        }
    }
    return picture;
}

uint32_t SeedFor(int hours, int minutes, int seconds, int hundredths) {
    // Packed as DOS returns the time in CX and DX, with DX as the high word: 12:34:56.78 gives
    // 0x384E0C22. Seconds up to 59 keep the shifted value within a signed int.
    return static_cast<uint32_t>((seconds * 256 + hundredths) << 16) | static_cast<uint32_t>(hours * 256 + minutes);
}

uint8_t NthColor(uint32_t seed, int n) {
    // This overwrites the random module's global seed, so draws made afterwards continue from
    // here. With n = 0 nothing is drawn and the result is 0.
    RandomSeed = seed;
    uint16_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = Random(256);
    }
    return static_cast<uint8_t>(value);
}
