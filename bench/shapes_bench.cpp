// SPDX-License-Identifier: MIT
// The program's shapes and text beside the same shapes drawn by SDL2_gfx
// through SDL's software renderer on a 320 x 200 surface of 32-bit pixels
// and on one of 8-bit pixels (the same bytes as ours), on the same seeded
// arguments: a mix that lies on the surface and a mix that needs clipping.
// Text is drawn by both in the program's own 8 x 8 font. Beside them each
// shape's floor: its pixels written as plainly as can be (each run of them
// on a row by memset, a pixel alone by a store), from lists made before.
// Before timing, every shape is drawn by each side and the pixels compared:
// where a peer lights other pixels, the bench says for how many shapes, and
// every drawer counts the pixels it lights (a rate, "pixels"), so that a
// ratio of shapes never rewards drawing less. Each benchmark is named
// shape/mix/drawer; items are shapes. bench/figures.sh runs them all
// interleaved and prints the medians side by side.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/circle.h"
#include "graphics/font.h"
#include "graphics/line.h"
#include "graphics/rect.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

constexpr size_t SetSize = 1024;  // shapes per mix, drawn in turn

// The arguments of one shape: a point or corner or centre (x, y), a second
// point (x2, y2) or a size (w, h) or a radius (w), a colour, a text.
struct Shape {
    int16_t x, y, x2, y2;
    uint16_t w, h;
    ColorIndex color;
    std::string text;
};

enum class Kind { Pixel, Rectangle, Box, Line, Circle, Disc, Text };
enum class Mix { OnSurface, Clipped };

// A small generator of our own, so that every run draws the same shapes.
class Seeded {
public:
    explicit Seeded(uint32_t seed) : state_(seed) {}
    int32_t Between(int32_t lo, int32_t hi) {
        state_ = state_ * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((static_cast<uint64_t>(state_) * static_cast<uint32_t>(hi - lo + 1)) >> 32);
    }

private:
    uint32_t state_;
};

std::vector<Shape> MakeShapes(Kind kind, Mix mix) {
    Seeded random(static_cast<uint32_t>(kind) * 2 + static_cast<uint32_t>(mix) + 1);
    const bool on = mix == Mix::OnSurface;
    std::vector<Shape> shapes(SetSize);
    for (Shape& s : shapes) {
        s.color = static_cast<ColorIndex>(random.Between(1, 255));
        switch (kind) {
            case Kind::Pixel:
                s.x = static_cast<int16_t>(on ? random.Between(0, 319) : random.Between(-160, 479));
                s.y = static_cast<int16_t>(on ? random.Between(0, 199) : random.Between(-100, 299));
                break;
            case Kind::Rectangle:
            case Kind::Box:
                if (on) {
                    s.x = static_cast<int16_t>(random.Between(0, 319));
                    s.y = static_cast<int16_t>(random.Between(0, 199));
                    s.w = static_cast<uint16_t>(random.Between(1, std::min(160, 320 - s.x)));
                    s.h = static_cast<uint16_t>(random.Between(1, std::min(100, 200 - s.y)));
                } else {
                    s.x = static_cast<int16_t>(random.Between(-160, 319));
                    s.y = static_cast<int16_t>(random.Between(-100, 199));
                    s.w = static_cast<uint16_t>(random.Between(1, 320));
                    s.h = static_cast<uint16_t>(random.Between(1, 200));
                }
                break;
            case Kind::Line:
                if (on) {
                    s.x = static_cast<int16_t>(random.Between(0, 319));
                    s.y = static_cast<int16_t>(random.Between(0, 199));
                    s.x2 = static_cast<int16_t>(random.Between(0, 319));
                    s.y2 = static_cast<int16_t>(random.Between(0, 199));
                } else {
                    s.x = static_cast<int16_t>(random.Between(-320, 639));
                    s.y = static_cast<int16_t>(random.Between(-200, 399));
                    s.x2 = static_cast<int16_t>(random.Between(-320, 639));
                    s.y2 = static_cast<int16_t>(random.Between(-200, 399));
                }
                break;
            case Kind::Circle:
            case Kind::Disc:
                if (on) {
                    s.w = static_cast<uint16_t>(random.Between(2, 99));
                    s.x = static_cast<int16_t>(random.Between(s.w, 319 - s.w));
                    s.y = static_cast<int16_t>(random.Between(s.w, 199 - s.w));
                } else {
                    s.w = static_cast<uint16_t>(random.Between(2, 200));
                    s.x = static_cast<int16_t>(random.Between(-50, 369));
                    s.y = static_cast<int16_t>(random.Between(-50, 249));
                }
                break;
            case Kind::Text: {
                // Text is never clipped: its callers keep it on the surface.
                const int length = random.Between(1, 39);
                for (int i = 0; i < length; ++i) {
                    s.text.push_back(static_cast<char>(random.Between(33, 126)));
                }
                s.x = static_cast<int16_t>(random.Between(0, 320 - 8 * length));
                s.y = static_cast<int16_t>(random.Between(0, 192));
                break;
            }
        }
    }
    return shapes;
}

uint8_t Surface[SurfaceSize];

void DrawOurs(Kind kind, const Shape& s) {
    switch (kind) {
        case Kind::Pixel: PlotPixel(s.x, s.y, s.color); break;
        case Kind::Rectangle: DrawRectangle(s.x, s.y, s.w, s.h, s.color); break;
        case Kind::Box: FillRectangle(s.x, s.y, s.w, s.h, s.color); break;
        case Kind::Line: DrawLine(s.x, s.y, s.x2, s.y2, s.color); break;
        case Kind::Circle: DrawCircle(s.x, s.y, s.w, s.color); break;
        case Kind::Disc: DrawDisc(s.x, s.y, s.w, s.color); break;
        case Kind::Text: DrawText(s.x, s.y, s.text, s.color); break;
    }
}

// SDL2_gfx at its fastest: opaque colours, so nothing is blended, on an
// ARGB8888 surface and on an RGB332 one. RGB332 is the 8-bit format whose
// colours SDL computes; on an indexed surface each call would first search
// the palette for its colour (about 300 ns a call more, measured), which
// would flatter us.
struct Peer {
    const char* name;
    Uint32 format;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

Peer Peers[] = {{"sdl2_gfx_32", SDL_PIXELFORMAT_ARGB8888}, {"sdl2_gfx_8", SDL_PIXELFORMAT_RGB332}};

void OpenPeers() {
    for (Peer& p : Peers) {
        p.surface = SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, SDL_BITSPERPIXEL(p.format), p.format);
        p.renderer = p.surface != nullptr ? SDL_CreateSoftwareRenderer(p.surface) : nullptr;
        if (p.renderer == nullptr) {
            std::fprintf(stderr, "bench_shapes: no software renderer for %s: %s\n", p.name, SDL_GetError());
            std::exit(1);
        }
    }
}

void ClosePeers() {
    for (Peer& p : Peers) {
        SDL_DestroyRenderer(p.renderer);
        SDL_FreeSurface(p.surface);
    }
}

// The program's font for SDL2_gfx. It keeps one glyph cache for all
// renderers and setting the font empties it, so this comes before each
// renderer's text: no renderer draws another one's glyph textures.
void UsePeerFont() { gfxPrimitivesSetFont(RomFont, 8, 8); }

// The default palette's colour as SDL2_gfx takes it: 0xAABBGGRR.
Uint32 PeerColor(ColorIndex c) {
    const uint8_t* rgb = DefaultVgaPalette + 3 * c;
    return 0xFF000000u | static_cast<Uint32>(rgb[2] << 2) << 16 | static_cast<Uint32>(rgb[1] << 2) << 8 |
           static_cast<Uint32>(rgb[0] << 2);
}

void DrawPeer(SDL_Renderer* r, Kind kind, const Shape& s) {
    const Uint32 c = PeerColor(s.color);
    const auto right = static_cast<Sint16>(s.x + s.w - 1);
    const auto bottom = static_cast<Sint16>(s.y + s.h - 1);
    switch (kind) {
        case Kind::Pixel: pixelColor(r, s.x, s.y, c); break;
        case Kind::Rectangle: rectangleColor(r, s.x, s.y, right, bottom, c); break;
        case Kind::Box: boxColor(r, s.x, s.y, right, bottom, c); break;
        case Kind::Line: lineColor(r, s.x, s.y, s.x2, s.y2, c); break;
        case Kind::Circle: circleColor(r, s.x, s.y, static_cast<Sint16>(s.w), c); break;
        case Kind::Disc: filledCircleColor(r, s.x, s.y, static_cast<Sint16>(s.w), c); break;
        case Kind::Text: stringColor(r, s.x, s.y, s.text.c_str(), c); break;
    }
    // Let no drawing wait in a command queue past the shape's own time.
    SDL_RenderFlush(r);
}

// Which pixels a drawing changed on a cleared surface of any depth.
std::vector<bool> LitPixels(const SDL_Surface* surface) {
    std::vector<bool> lit;
    const int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            lit.push_back(std::any_of(row + x * bytes, row + (x + 1) * bytes, [](uint8_t b) { return b != 0; }));
        }
    }
    return lit;
}

// A text ratio is only worth printing if both sides draw the same glyphs:
// the same text lights the same pixels in ours and in each peer.
void CheckSameGlyphs() {
    const std::string text = "Dessin de cercles: 0123456789 @#%&{}";  // one line
    uint8_t ours[SurfaceSize] = {};
    SetDrawTarget(ours);
    DrawText(4, 96, text, 15);
    const std::vector<bool> expected(ours, ours + SurfaceSize);
    for (Peer& p : Peers) {
        SDL_FillRect(p.surface, nullptr, 0);
        UsePeerFont();
        stringColor(p.renderer, 4, 96, text.c_str(), 0xFFFFFFFFu);
        SDL_RenderFlush(p.renderer);
        if (LitPixels(p.surface) != expected) {
            std::fprintf(stderr, "bench_shapes: %s does not draw the program's glyphs\n", p.name);
            std::exit(1);
        }
    }
}

// A lit pixel: any byte of it not 0 on a surface cleared to 0, where every
// drawer draws in white.
constexpr ColorIndex White = 15;

std::vector<bool> OurLitPixels(Kind kind, Shape s) {
    static uint8_t surface[SurfaceSize];
    std::memset(surface, 0, SurfaceSize);
    SetDrawTarget(surface);
    s.color = White;
    DrawOurs(kind, s);
    return std::vector<bool>(surface, surface + SurfaceSize);
}

std::vector<bool> PeerLitPixels(Peer& p, Kind kind, Shape s) {
    SDL_FillRect(p.surface, nullptr, 0);
    s.color = White;
    if (kind == Kind::Text) {
        UsePeerFont();
    }
    DrawPeer(p.renderer, kind, s);
    return LitPixels(p.surface);
}

size_t Count(const std::vector<bool>& lit) { return static_cast<size_t>(std::count(lit.begin(), lit.end(), true)); }

// The pixels one drawer lights for each shape of a set: a prefix sum, so
// that any number of iterations over the set gives its pixels at once.
struct Lit {
    std::vector<uint64_t> prefix{0};  // pixels of shapes 0 .. i - 1
    int64_t For(int64_t iterations) const {
        const auto n = static_cast<int64_t>(prefix.size() - 1);
        return static_cast<int64_t>(prefix.back()) * (iterations / n) +
               static_cast<int64_t>(prefix[static_cast<size_t>(iterations % n)]);
    }
};

// A shape's floor: the runs of its pixels on each row, an offset and a
// length, all of a set's shapes one after another.
struct Runs {
    std::vector<uint16_t> offset, length;
    std::vector<uint32_t> first{0};  // shape i's runs: first[i] .. first[i + 1] - 1
};

void AddRuns(const std::vector<bool>& lit, Runs& runs) {
    for (uint32_t i = 0; i < SurfaceSize;) {
        if (!lit[i]) {
            ++i;
            continue;
        }
        const uint32_t rowEnd = (i / ScreenWidth + 1) * ScreenWidth;
        uint32_t end = i;
        while (end < rowEnd && lit[end]) {
            ++end;
        }
        runs.offset.push_back(static_cast<uint16_t>(i));
        runs.length.push_back(static_cast<uint16_t>(end - i));
        i = end;
    }
    runs.first.push_back(static_cast<uint32_t>(runs.offset.size()));
}

void DrawRuns(const Runs& runs, size_t shape, ColorIndex color) {
    for (uint32_t r = runs.first[shape]; r < runs.first[shape + 1]; ++r) {
        if (runs.length[r] == 1) {
            Surface[runs.offset[r]] = color;
        } else {
            std::memset(Surface + runs.offset[r], color, runs.length[r]);
        }
    }
}

// Compares every shape of a set as ours and each peer draw it; our runs
// and each drawer's pixels for the set. Peers that light the same pixels
// for every shape are said in one line.
void CompareShapes(const char* name, Kind kind, const std::vector<Shape>& shapes, Runs& runs, Lit& ours,
                   Lit (&peers)[2]) {
    size_t differ[2] = {};
    uint64_t pixels[3] = {};
    bool peersAgree = true;
    for (const Shape& s : shapes) {
        const std::vector<bool> mine = OurLitPixels(kind, s);
        AddRuns(mine, runs);
        ours.prefix.push_back(ours.prefix.back() + Count(mine));
        pixels[0] += Count(mine);
        std::vector<bool> theirs[2];
        for (size_t p = 0; p < 2; ++p) {
            theirs[p] = PeerLitPixels(Peers[p], kind, s);
            peers[p].prefix.push_back(peers[p].prefix.back() + Count(theirs[p]));
            pixels[p + 1] += Count(theirs[p]);
            differ[p] += theirs[p] != mine;
        }
        peersAgree = peersAgree && theirs[0] == theirs[1];
    }
    for (size_t p = 0; p < 2; ++p) {
        if (differ[p] == 0) {
            continue;
        }
        const std::string who = peersAgree ? std::string(Peers[0].name) + " and " + Peers[1].name + " light"
                                           : std::string(Peers[p].name) + " lights";
        std::fprintf(stderr,
                     "bench_shapes: %s: %s other pixels than ours in %zu of %zu shapes (%llu pixels to our %llu)\n",
                     name, who.c_str(), differ[p], shapes.size(), static_cast<unsigned long long>(pixels[p + 1]),
                     static_cast<unsigned long long>(pixels[0]));
        if (peersAgree) {
            break;
        }
    }
}

void RegisterShapes() {
    struct Named {
        const char* name;
        Kind kind;
    };
    const Named kinds[] = {{"pixel", Kind::Pixel}, {"rectangle", Kind::Rectangle}, {"filled_rectangle", Kind::Box},
                           {"line", Kind::Line},   {"circle", Kind::Circle},       {"disc", Kind::Disc},
                           {"text", Kind::Text}};
    for (const Named& k : kinds) {
        for (Mix mix : {Mix::OnSurface, Mix::Clipped}) {
            if (k.kind == Kind::Text && mix == Mix::Clipped) {
                continue;
            }
            const std::string prefix = std::string(k.name) + (mix == Mix::OnSurface ? "/on_surface/" : "/clipped/");
            const Kind kind = k.kind;
            auto shapes = std::make_shared<std::vector<Shape>>(MakeShapes(kind, mix));
            auto runs = std::make_shared<Runs>();
            auto ours = std::make_shared<Lit>();
            auto peers = std::make_shared<Lit[]>(2);
            Lit peerLit[2];
            CompareShapes(prefix.substr(0, prefix.size() - 1).c_str(), kind, *shapes, *runs, *ours, peerLit);
            peers[0] = peerLit[0];
            peers[1] = peerLit[1];
            const auto pixels = [](benchmark::State& state, const Lit& lit) {
                state.SetItemsProcessed(state.iterations());
                state.counters["pixels"] =
                    benchmark::Counter(static_cast<double>(lit.For(state.iterations())), benchmark::Counter::kIsRate);
            };
            benchmark::RegisterBenchmark((prefix + "m13").c_str(),
                                         [kind, shapes, ours, pixels](benchmark::State& state) {
                                             SetDrawTarget(Surface);
                                             size_t i = 0;
                                             for (auto _ : state) {
                                                 DrawOurs(kind, (*shapes)[i]);
                                                 i = (i + 1) % SetSize;
                                                 benchmark::ClobberMemory();
                                             }
                                             pixels(state, *ours);
                                         });
            benchmark::RegisterBenchmark((prefix + "floor").c_str(),
                                         [shapes, runs, ours, pixels](benchmark::State& state) {
                                             size_t i = 0;
                                             for (auto _ : state) {
                                                 DrawRuns(*runs, i, (*shapes)[i].color);
                                                 i = (i + 1) % SetSize;
                                                 benchmark::ClobberMemory();
                                             }
                                             pixels(state, *ours);
                                         });
            for (size_t p = 0; p < 2; ++p) {
                SDL_Renderer* const r = Peers[p].renderer;
                benchmark::RegisterBenchmark((prefix + Peers[p].name).c_str(),
                                             [kind, shapes, r, peers, p, pixels](benchmark::State& state) {
                                                 if (kind == Kind::Text) {
                                                     UsePeerFont();
                                                 }
                                                 size_t i = 0;
                                                 for (auto _ : state) {
                                                     DrawPeer(r, kind, (*shapes)[i]);
                                                     i = (i + 1) % SetSize;
                                                     benchmark::ClobberMemory();
                                                 }
                                                 pixels(state, peers[p]);
                                             });
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    InitFont();
    OpenPeers();
    CheckSameGlyphs();
    RegisterShapes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ClosePeers();
    return 0;
}
