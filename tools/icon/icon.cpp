// SPDX-License-Identifier: MIT
// m13-icon: cuts one square out of a raw 320 x 200 frame (as m13paint-draw
// dumps it), scales it up by a whole factor, and writes it in the default
// palette with colour 0 transparent: a PNG for the desktop, or a C++ array of
// RGBA bytes for the window.
//
//   m13-icon FRAME.raw X SIZE SCALE OUT.png|OUT.h [MARGIN]
//
// The square's top-left corner is (X, 0). With MARGIN, the icon is one a
// launcher may cut to any shape: opaque, colour 0 black, with MARGIN pixels
// of it on every side, so that the drawing lies within the circle every
// shape keeps. Anything malformed stops with a message and status 2, and
// leaves no output.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace {

constexpr int Width = 320, Height = 200;

int Fail(const std::string& what) {
    std::fprintf(stderr, "m13-icon: %s\n", what.c_str());
    return 2;
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool WritePng(const std::string& path, int side, const std::vector<uint8_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < side; ++y)
            png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(side) * 4);
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

bool WriteHeader(const std::string& path, int side, const std::vector<uint8_t>& rgba) {
    std::ofstream out(path);
    out << "// Made by m13-icon from the icon's drawing; RGBA, row by row.\n"
           "#pragma once\n#include <cstdint>\n"
           "constexpr int WindowIconSide = "
        << side
        << ";\n"
           "constexpr uint8_t WindowIconPixels["
        << rgba.size() << "] = {";
    for (size_t i = 0; i < rgba.size(); ++i) out << (i % 16 == 0 ? "\n   " : "") << ' ' << int(rgba[i]) << ',';
    out << "\n};\n";
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) return Fail("usage: m13-icon FRAME.raw X SIZE SCALE OUT.png|OUT.h [MARGIN]");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (frame.size() != static_cast<size_t>(Width * Height))
        return Fail(std::string(argv[1]) + ": not a 64,000-byte frame");
    const int x0 = std::atoi(argv[2]), size = std::atoi(argv[3]), scale = std::atoi(argv[4]);
    if (x0 < 0 || size < 1 || x0 + size > Width || size > Height || scale < 1 || scale > 16)
        return Fail("the square must lie on the frame, scaled 1 to 16 times");
    const std::string out = argv[5];
    const bool opaque = argc == 7;
    const int margin = opaque ? std::atoi(argv[6]) : 0;
    if (margin < 0 || margin > size * scale) return Fail("the margin must be 0 to the drawing's side");

    const int drawn = size * scale, side = drawn + 2 * margin;
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side) * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int dx = x - margin, dy = y - margin;
            const bool inside = dx >= 0 && dy >= 0 && dx < drawn && dy < drawn;
            const uint8_t c = inside ? frame[static_cast<size_t>((dy / scale) * Width + x0 + dx / scale)] : 0;
            uint8_t* p = &rgba[static_cast<size_t>(y * side + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((DefaultVgaPalette[c * 3 + k] * 255 + 31) / 63);
            p[3] = c == 0 && !opaque ? 0 : 255;
        }
    const bool ok = EndsWith(out, ".png") ? WritePng(out, side, rgba)
                    : EndsWith(out, ".h") ? WriteHeader(out, side, rgba)
                                          : false;
    if (!ok) {
        std::remove(out.c_str());
        return Fail(out + ": cannot write it (a name ends in .png or .h)");
    }
    return 0;
}
