// SPDX-License-Identifier: MIT
#include "support/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>

#include <csetjmp>
#include <cstring>

#include "support/files.h"

namespace {

// Decodes PNGs held in memory through libpng, writes RGBA pictures back out, and finds the session
// text a PNG carries. DecodePng owns the libpng structs, the read cursor and the row table, and
// lends them to Decode. libpng then pulls its bytes through ReadFromMemory and reports failure
// through OnError, which jumps back into Decode. ReadSessionChunk does not use libpng: it walks
// the chunks itself and inflates with zlib.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadFromMemory(png_structp read, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(read));
    if (source->at + count > source->bytes->size()) {
        png_error(read, "the file ends early");
    }
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

// libpng requires that an error handler never return, so the message is stored first and the jump
// comes last.
void OnError(png_structp read, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(read)) = message;
    png_longjmp(read, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything changed after the setjmp lives outside this frame, where a
// longjmp back to it leaves nothing in doubt.
void Decode(Png& png, Source& source, std::vector<png_bytep>& rows, PngAs as, png_structp read, png_infop info) {
    // Must precede the libpng calls below, since an error in one of them lands here. `ok` is then
    // still false, which is how DecodePng learns of the failure.
    if (setjmp(png_jmpbuf(read)) != 0) {
        return;
    }
    png_set_read_fn(read, &source, ReadFromMemory);
    png_read_info(read, info);
    png.width = png_get_image_width(read, info);
    png.height = png_get_image_height(read, info);
    png.bitDepth = png_get_bit_depth(read, info);
    png.colorType = png_get_color_type(read, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(read, info, &entries, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            png.palette.insert(png.palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
        }
    }
    // Expanding turns palette indices into RGB and tRNS into alpha; the opaque 0xFF is added only
    // where no alpha exists. A 320-pixel row thus becomes 1280 bytes.
    if (as == PngAs::Rgba) {
        png_set_expand(read);
        png_set_strip_16(read);
        png_set_gray_to_rgb(read);
        png_set_add_alpha(read, 0xFF, PNG_FILLER_AFTER);
    }
    // Has to follow the transformations, or the row size below would be that of the stored format.
    png_read_update_info(read, info);
    const size_t rowBytes = png_get_rowbytes(read, info);
    png.pixels.resize(rowBytes * png.height);
    rows.resize(png.height);
    for (uint32_t y = 0; y < png.height; ++y) {
        rows[y] = png.pixels.data() + rowBytes * y;
    }
    png_read_image(read, rows.data());
    png_read_end(read, nullptr);
    // Reached only once png_read_end has passed, so a file cut off after its last row still fails.
    png.ok = true;
}

}  // namespace

// Holds only for a PngAs::Stored decode: as Rgba the same picture has 256000 bytes of pixels.
bool Png::IsFrame() const {
    return ok && width == 320 && height == 200 && bitDepth == 8 && colorType == PNG_COLOR_TYPE_PALETTE &&
           pixels.size() == 64000;
}

Png DecodePng(const std::vector<uint8_t>& file, PngAs as) {
    Png png;
    png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png.error, OnError, OnWarning);
    png_infop info = read != nullptr ? png_create_info_struct(read) : nullptr;
    if (info == nullptr) {
        png.error = "libpng could not start";
    } else {
        Source source{&file, 0};
        std::vector<png_bytep> rows;
        Decode(png, source, rows, as, read, info);
    }
    png_destroy_read_struct(&read, &info, nullptr);
    if (!png.ok) {
        // Rows decoded before an error are dropped, though the size and palette already read stay.
        png.pixels.clear();
        if (png.error.empty()) {
            png.error = "not a PNG";
        }
    }
    return png;
}

Png ReadPng(const std::string& path, PngAs as) {
    Png png = DecodePng(ReadBytes(path), as);
    if (!png.ok) {
        png.error = path + ": " + png.error;
    }
    return png;
}

bool WriteRgbaPng(const std::string& path, const Png& rgba) {
    // Widened to size_t before multiplying, so a large picture cannot wrap at 32 bits.
    if (rgba.pixels.size() != size_t(rgba.width) * rgba.height * 4) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = rgba.width;
    image.height = rgba.height;
    image.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rgba.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

PngSessionChunk ReadSessionChunk(const std::vector<uint8_t>& png) {
    PngSessionChunk c;
    auto big = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // Starts past the 8-byte signature. Each chunk costs 12 bytes besides its data: length, type
    // and CRC.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = big(at);
        const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
        const size_t data = at + 8;
        // The loop condition keeps this subtraction from going below zero. With `at` 8 in a
        // 30-byte file, a length above 10 ends the walk.
        if (length > png.size() - at - 12) {
            break;
        }
        if (type == "pHYs" && length == 9) {
            c.across = big(data);
            c.down = big(data + 4);
        }
        if (type == "zTXt" && c.keyword.empty()) {
            const std::string keyword(reinterpret_cast<const char*>(&png[data]),
                                      strnlen(reinterpret_cast<const char*>(&png[data]), length));
            // The two extra bytes are the keyword's terminator and the compression method, where 0
            // means deflate.
            if (keyword.starts_with("m13paint session") && keyword.size() + 2 <= length &&
                png[data + keyword.size() + 1] == 0) {
                c.keyword = keyword;
                const Bytef* z = &png[data + keyword.size() + 2];
                const uLong zSize = length - keyword.size() - 2;
                std::string out(std::max<size_t>(zSize * 8, 1 << 16), '\0');
                for (;;) {
                    uLongf size = out.size();
                    int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, z, zSize);
                    // zTXt does not store the inflated size, so a full buffer is grown fourfold
                    // and inflation starts over: 65536, then 262144, until 1 GiB has been tried.
                    if (result == Z_BUF_ERROR && out.size() < (size_t(1) << 30)) {
                        out.resize(out.size() * 4);
                        continue;
                    }
                    if (result == Z_OK) {
                        out.resize(size);
                        c.text = out;
                    }
                    break;
                }
            }
        }
        at += size_t(length) + 12;
    }
    return c;
}
