// SPDX-License-Identifier: MIT
// The picture's session reader on arbitrary bytes, as a PNG and as a bare
// zlib stream: it never reads past them, never gives more than its limit,
// and a stream it accepts is the one zlib reads. And the writer: whatever
// it compresses, our inflate and zlib both give back.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontends/session/picture_session.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_picture_session: %s\n", what);
    std::abort();
}

constexpr size_t Limit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string recording, why;
    const PictureSession found = SessionFromPng(data, size, Limit, recording, why);
    if (found == PictureSession::Found && recording.size() > Limit) {
        Fail("a session past the limit");
    }
    if (found == PictureSession::Damaged && why.empty()) {
        Fail("a damaged session without a reason");
    }

    std::string out, error;
    if (ZlibDecompress(data, size, Limit, out, error)) {
        std::vector<uint8_t> theirs(out.size() + 1);
        uLongf n = theirs.size();
        if (uncompress(theirs.data(), &n, data, size) != Z_OK || n != out.size() ||
            std::string(theirs.begin(), theirs.begin() + static_cast<long>(n)) != out) {
            Fail("a stream read otherwise than zlib reads it");
        }
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> z = ZlibCompress(text);
    if (!ZlibDecompress(z.data(), z.size(), SIZE_MAX, out, error) || out != text) {
        Fail("our own stream not read back");
    }
    std::vector<uint8_t> theirs(size + 1);
    uLongf n = theirs.size();
    if (uncompress(theirs.data(), &n, z.data(), z.size()) != Z_OK || n != size ||
        std::string(theirs.begin(), theirs.begin() + static_cast<long>(n)) != text) {
        Fail("our own stream read otherwise by zlib");
    }
    return 0;
}
