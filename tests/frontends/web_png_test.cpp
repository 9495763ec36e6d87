// The browser's PNG writer, read back with libpng: every index and every
// palette entry as written, and the same palette the native dumps write.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "frontends/web/png_writer.h"

namespace {

struct Decoded {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> palette;  // red, green, blue
};

Decoded Decode(const std::vector<uint8_t>& bytes)
{
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t at;
    } reader{&bytes, 0};
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng refused the file";
        return Decoded{};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t count) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->at + count > r->bytes->size()) {
            png_error(p, "read past the end");
        }
        std::memcpy(out, r->bytes->data() + r->at, count);
        r->at += count;
    });
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    d.colorType = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    for (int i = 0; i < count; ++i) {
        d.palette.insert(d.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
    }
    d.indices.resize(size_t{d.width} * d.height);
    std::vector<png_bytep> rows(d.height);
    for (uint32_t y = 0; y < d.height; ++y) {
        rows[y] = &d.indices[size_t{y} * d.width];
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

TEST(WebPng, LibpngReadsBackEveryIndexAndPaletteEntry)
{
    // Every index in every row, shifted row by row, so a row or column
    // slip shows; a palette using all 64 levels in every component.
    std::vector<uint8_t> frame(320 * 200), dac(768);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i % 320 + i / 320 * 7);
    }
    for (size_t i = 0; i < dac.size(); ++i) {
        dac[i] = static_cast<uint8_t>((i * 5) % 64);
    }
    Decoded d = Decode(EncodeIndexedPng(frame.data(), dac.data()));
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 200u);
    EXPECT_EQ(d.bitDepth, 8);
    EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(d.indices, frame);
    ASSERT_EQ(d.palette.size(), 768u);
    for (size_t i = 0; i < dac.size(); ++i) {
        // The native dumps' widening: 0 -> 0, 63 -> 255, halves rounded up.
        EXPECT_EQ(d.palette[i], (dac[i] * 255 + 31) / 63) << "entry component " << i;
    }
}

TEST(WebPng, WideningReachesBothEnds)
{
    EXPECT_EQ(WidenDac(0), 0);
    EXPECT_EQ(WidenDac(63), 255);
    EXPECT_EQ(WidenDac(32), 130);
}

}  // namespace
