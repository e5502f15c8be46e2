#pragma once
// Writers of the image and resource files the texture tests read: PNG
// through stb_image_write or chunk by chunk, uncompressed DDS (2D or volume)
// field by field.
#include "qx/code/Types.h"
#include "tests/support/ByteWriter.h"

#include <stb_image_write.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace qx::engine::renderer::testing {

// A PNG of A8R8G8B8 words, rows top down.
inline std::string pngBytes(u32 width, u32 height, const std::vector<u32>& argb) {
    std::vector<u8> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        rgba[i * 4 + 0] = u8(argb[i] >> 16);
        rgba[i * 4 + 1] = u8(argb[i] >> 8);
        rgba[i * 4 + 2] = u8(argb[i]);
        rgba[i * 4 + 3] = u8(argb[i] >> 24);
    }
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &out, int(width), int(height), 4, rgba.data(), int(width * 4));
    return out;
}

// PNG numbers are big-endian.
inline std::string be32(u32 v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One PNG chunk: length, type, body, checksum of type and body.
inline std::string pngChunk(const std::string& type, const std::string& body) {
    const std::string checked = type + body;
    return be32(u32(body.size())) + checked +
           be32(u32(crc32(0, reinterpret_cast<const Bytef*>(checked.data()), uInt(checked.size()))));
}

// A PNG whose header declares width x height (bit depth, colour type,
// interlace) and whose one IDAT chunk deflates `rows`: the filtered rows as
// a decoder inflates them, as many as the test likes, whatever the header
// says.
inline std::string pngFromRows(u32 width, u32 height, u8 depth, u8 colour, u8 interlace, const std::string& rows) {
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
              uLong(rows.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);
    const std::string header = be32(width) + be32(height) + std::string{char(depth), char(colour), 0, 0, char(interlace)};
    return "\x89PNG\r\n\x1A\n" + pngChunk("IHDR", header) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// A 32-bit A8R8G8B8 DDS; depth > 0 makes a volume texture.
inline std::string ddsBytes(u32 width, u32 height, u32 depth, const std::vector<u32>& argb) {
    qx::test::ByteWriter w;
    const bool volume = depth > 0;
    w.text("DDS ").u32v(124).u32v(0x1007 | (volume ? 0x800000u : 0u)).u32v(height).u32v(width).u32v(width * 4);
    w.u32v(volume ? depth : 0).u32v(1).zeros(44);
    w.u32v(32).u32v(0x41).u32v(0).u32v(32).u32v(0x00FF0000).u32v(0x0000FF00).u32v(0x000000FF).u32v(0xFF000000);
    w.u32v(0x1000).u32v(volume ? 0x200000u : 0u).zeros(12);
    for (u32 p : argb) w.u32v(p);
    return w.bytes;
}

} // namespace qx::engine::renderer::testing
