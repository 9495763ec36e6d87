#include "e2e.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/random.h"
#include "graphics/font.h"
#include "graphics/rect.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "input/pointer.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes NoBytes;

}  // namespace

const Bytes& RunResult::File(const std::string& name) const {
    auto it = files.find(name);
    if (it == files.end()) {
        ADD_FAILURE() << "the run wrote no " << name << "; stderr: " << err;
        return NoBytes;
    }
    return it->second;
}

RunResult RunScript(const std::string& script) {
    static int runs = 0;
    const fs::path dir = fs::path(testing::TempDir()) /
                         ("m13e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt", std::ios::binary) << script;

    const std::string command = "cd '" + dir.string() + "' && '" M13_BINARY
                                "' --headless --script script.txt >stdout.bin 2>stderr.txt";
    const int raw = std::system(command.c_str());

    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadWhole(dir / "stdout.bin");
    result.err = ReadWhole(dir / "stderr.txt");
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "script.txt" || name == "stdout.bin" || name == "stderr.txt") {
            continue;
        }
        const std::string bytes = ReadWhole(entry.path());
        result.files[name] = Bytes(bytes.begin(), bytes.end());
    }
    fs::remove_all(dir);
    return result;
}

int ToolSteps(int from, int to) { return ((to - from) % 13 + 13) % 13; }

std::string SelectTool(int from, int to) {
    std::string lines;
    int steps = ToolSteps(from, to);
    while (steps > 0) {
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

void BeginDrawing(Picture& picture) {
    // The font comes from the virtual PC's video BIOS.
    static TestMachine machine;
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
        DrawText(-1, 24, "Entr\x82" "e pour effacer l'\x82" "cran", 15);
        DrawText(-1, 192, "Echape pour quitter", 12);
    });
    return picture;
}

void DrawArrow(Picture& picture, int x, int y) {
    for (int r = 0; r < 16 && y + r < 200; ++r) {
        for (int c = 0; c < 16 && x + c < 320; ++c) {
            const uint8_t code = PointerPicture[r * 16 + c];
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

const char* const ToolNames[14] = {
    "",
    "Trac\x82 al\x82" "atoire de points",
    "Dessin al\x82" "atoire de lignes",
    "Dessin al\x82" "atoire de cercles",
    "Dessin al\x82" "atoire de disques",
    "Dessin al\x82" "atoire de rectangles",
    "Dessin a. de rectangles pleins",
    "Outil gomme",
    "Trac\x82 de point",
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
    {}, {}, {}, {}, {}, {},
};

}  // namespace

void DrawBanner(Picture& picture, int tool) {
    const std::string text = std::string(" ") + ToolNames[tool] + " ";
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
    if (parameter.label == nullptr) {
        return picture;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%3d", value);
    const std::string line = std::string(parameter.label) + digits + " pixels";
    DrawWith(picture, [&] {
        DrawTextOpaque(0, 0, line, 15, 0);
        DrawText(4, 184, "Modifiez cette valeur en bougeant votre", 15);
        DrawText(76, 192, "souris de bas en haut", 15);
    });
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
    return static_cast<uint32_t>((seconds * 256 + hundredths) << 16) |
           static_cast<uint32_t>(hours * 256 + minutes);
}

uint8_t NthColor(uint32_t seed, int n) {
    RandomSeed = seed;
    uint16_t value = 0;
    for (int i = 0; i < n; ++i) {
        value = Random(256);
    }
    return static_cast<uint8_t>(value);
}

namespace {

struct PngSource {
    const Bytes* bytes;
    size_t at;
};

void ReadFromMemory(png_structp read, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(read));
    if (source->at + count > source->bytes->size()) {
        png_error(read, "truncated");
    }
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

}  // namespace

// Indices are read as they are stored, so the palette order is the file's.
Png DecodePng(const Bytes& file) {
    Png png;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(read);
    PngSource source{&file, 0};
    Picture pixels(64000, 0);
    Bytes palette;
    palette.reserve(256 * 3);
    std::vector<png_bytep> rows(200);
    for (int y = 0; y < 200; ++y) {
        rows[y] = pixels.data() + y * 320;
    }
    // No object is made or destroyed between here and the reads, so a
    // longjmp out of libpng skips nothing.
    if (setjmp(png_jmpbuf(read)) == 0) {
        png_set_read_fn(read, &source, ReadFromMemory);
        png_read_info(read, info);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_image_width(read, info) == 320 && png_get_image_height(read, info) == 200 &&
            png_get_color_type(read, info) == PNG_COLOR_TYPE_PALETTE &&
            png_get_bit_depth(read, info) == 8 && png_get_PLTE(read, info, &entries, &count)) {
            for (int i = 0; i < count; ++i) {
                palette.push_back(entries[i].red);
                palette.push_back(entries[i].green);
                palette.push_back(entries[i].blue);
            }
            png_read_image(read, rows.data());
            png.ok = true;
        }
    }
    png_destroy_read_struct(&read, &info, nullptr);
    if (png.ok) {
        png.pixels = pixels;
        png.palette = palette;
    }
    return png;
}

Png ReadPngFile(const std::string& path) {
    const std::string bytes = ReadWhole(path);
    return DecodePng(Bytes(bytes.begin(), bytes.end()));
}
