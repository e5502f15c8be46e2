/*
 * Turns an image file held in memory into A8R8G8B8 words plus an info record. DDS files go to a
 * reader that takes only uncompressed 8-, 16-, 24- and 32-bit pixels and expands each channel
 * through its mask. Every other file goes through stb_image. Before that, its header size is
 * checked against the limits and against the file length, and a PNG's compressed data is inflated
 * once into a throwaway buffer to bound its size. resizeImage then resamples a decoded image
 * bilinearly.
 */
#include "qx/engine/renderer/ImageFile.h"

#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qx::engine::renderer {

namespace {

// Lets callers refuse with a single return; a null error pointer just drops the reason.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// DDS fields are little-endian and PNG chunk fields big-endian.
u32 readLE32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u32 readBE32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

constexpr u8 PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Bytes of filtered rows a PNG's pixel data inflates to: one filter byte and
// the packed samples per row, for each of the seven passes when interlaced.
// 0 when the header holds values no decoder accepts.
u64 pngRowBytes(u32 width, u32 height, u8 depth, u8 colour, u8 interlace) {
    // Indexed by colour type: grey 1, RGB 3, palette 1, grey+alpha 2, RGBA 4. Types 1 and 5 have 0
    // and are refused.
    static constexpr u8 samples[7] = {1, 0, 3, 1, 2, 0, 4};  // per colour type
    if (colour > 6 || !samples[colour] || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16))
        return 0;
    const u64 bitsPerPixel = u64(samples[colour]) * depth;
    // Each row takes its packed bits rounded up to whole bytes, plus one filter byte. For 10
    // pixels of 8-bit RGB and 4 rows that is 30 * 4 + 4 = 124. An empty pass adds nothing.
    auto rows = [&](u64 w, u64 h) { return w && h ? (w * bitsPerPixel + 7) / 8 * h + h : 0; };
    if (interlace == 0) return rows(width, height);
    if (interlace != 1) return 0;
    // Adam7 column and row origins and steps of the seven passes.
    static constexpr u32 x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr u32 dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    u64 total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        // This counts the columns x0, x0+dx, ... that fall below the width. For width 10, pass 0
        // gives (10+7)/8 = 2 columns (0 and 8) and pass 1 gives (6+7)/8 = 1 column (4).
        const u64 w = width > x0[pass] ? (u64(width) - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
        const u64 h = height > y0[pass] ? (u64(height) - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
        total += rows(w, h);
    }
    return total;
}

// stb_image grows its buffers to whatever a PNG's chunks announce and its
// compressed data expands to, far beyond the image's own size. So the chunks
// are walked first: each must lie inside the file, and the image data must
// inflate to no more than the rows the header declares. Returns why a file
// is refused, empty when stb_image may decode it (or refuse it itself).
std::string pngDataFault(const u8* p, size_t size) {
    u64 allowed = 0;  // known once the header has been read
    bool raw = false;  // Apple's variant stores deflate data without the zlib wrapper
    z_stream z{};
    bool inflating = false, ended = false;
    u64 produced = 0;
    std::string fault;
    u8 scratch[16384];
    // Eight bytes are needed for a chunk's length and type. The caller has already matched the
    // 8-byte signature, so at starts within the file.
    for (size_t at = sizeof PNG_SIGNATURE; fault.empty() && size - at >= 8;) {
        const u32 length = readBE32(p + at);
        const u8* type = p + at + 4;
        at += 8;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        // Comparing against size - at cannot overflow the way at + length could.
        if (length > size - at) {
            fault = "PNG chunk runs past the end of the file";
            break;
        }
        const u8* body = p + at;
        at += length;
        // The step is clamped so at never passes size, and size - at in the loop test cannot wrap.
        at += std::min<size_t>(4, size - at);  // the checksum, not checked
        if (std::memcmp(type, "CgBI", 4) == 0) raw = true;
        // Only the first 13-byte header counts. An unusable one leaves allowed at 0, and the walk
        // then stops at the first IDAT.
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13 && !allowed)
            allowed = pngRowBytes(readBE32(body), readBE32(body + 4), body[8], body[9], body[12]);
        // Chunks other than IDAT are skipped, and so is any IDAT after the stream has ended.
        if (std::memcmp(type, "IDAT", 4) != 0 || ended) continue;
        if (!allowed) break;  // data before a usable header: stb_image refuses it
        if (!inflating) {
            // Negative window bits make zlib read raw deflate data.
            if (inflateInit2(&z, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK) {
                fault = "out of memory";
                break;
            }
            inflateValidate(&z, 0);  // stb_image ignores the checksum too
            inflating = true;
        }
        z.next_in = const_cast<Bytef*>(body);
        z.avail_in = length;
        // Output goes into the scratch buffer and is thrown away; only its length is counted. The
        // loop goes on while input remains or the buffer came back full with more output pending.
        // Z_BUF_ERROR means more input is needed, which the next IDAT supplies.
        do {
            z.next_out = scratch;
            z.avail_out = sizeof scratch;
            const int status = inflate(&z, Z_NO_FLUSH);
            produced += sizeof scratch - z.avail_out;
            // The size is checked before the status, so a stream that ends past the limit is still
            // refused.
            if (produced > allowed) fault = "PNG image data larger than the image";
            else if (status == Z_STREAM_END) ended = true;
            else if (status != Z_OK && status != Z_BUF_ERROR) fault = "corrupt PNG image data";
        } while (fault.empty() && !ended && (z.avail_in > 0 || z.avail_out == 0));
    }
    // zlib's state is freed on every path that got past inflateInit2.
    if (inflating) inflateEnd(&z);
    return fault;
}

// Position of the lowest set bit and the width of a channel mask.
void maskShape(u32 mask, u32& shift, u32& bits) {
    // For mask 0x0000FF00, shift is 8 and bits is 8. A mask with gaps counts only its lowest run
    // of bits.
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
}

u32 channel(u32 pixel, u32 mask, u32 fallback) {
    if (!mask) return fallback;
    u32 shift, bits;
    maskShape(mask, shift, bits);
    const u32 v = (pixel & mask) >> shift;
    const u32 max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // This scales to 0..255 with rounding. For mask 0xF800 (5 bits, max 31), v=31 gives 255 and
    // v=16 gives (4080+15)/31 = 132.
    return max ? (v * 255u + max / 2) / max : fallback;
}

constexpr u32 DDSD_DEPTH = 0x800000;
constexpr u32 DDPF_ALPHAPIXELS = 0x1;
constexpr u32 DDPF_ALPHA = 0x2;
constexpr u32 DDPF_FOURCC = 0x4;
constexpr u32 DDPF_RGB = 0x40;
constexpr u32 DDPF_LUMINANCE = 0x20000;
constexpr u32 DDSCAPS2_VOLUME = 0x200000;

} // namespace

bool decodeDds(const void* data, size_t size, DecodedImage& out, std::string* error) {
    const u8* p = static_cast<const u8*>(data);
    // 4 magic bytes plus the 124-byte header make 128 bytes before the pixels.
    if (size < 128 || std::memcmp(p, "DDS ", 4) != 0) return fail(error, "not a DDS file");
    const u8* h = p + 4;
    if (readLE32(h) != 124) return fail(error, "DDS header size is not 124");
    const u32 flags = readLE32(h + 4);
    const u32 height = readLE32(h + 8), width = readLE32(h + 12);
    // The depth field is used only when both the depth flag and the volume caps bit are set.
    u32 depth = (flags & DDSD_DEPTH) ? readLE32(h + 20) : 1;
    // A mip count of 0 is reported as 1. Only the top level's pixels are read.
    const u32 mips = std::max(1u, readLE32(h + 24));
    const u8* pf = h + 72;
    const u32 pfFlags = readLE32(pf + 4);
    const u32 bitCount = readLE32(pf + 12);
    const u32 rMask = readLE32(pf + 16), gMask = readLE32(pf + 20), bMask = readLE32(pf + 24), aMask = readLE32(pf + 28);
    const u32 caps2 = readLE32(h + 108);
    const bool volume = (caps2 & DDSCAPS2_VOLUME) != 0;
    if (!volume) depth = 1;
    if (pfFlags & DDPF_FOURCC) return fail(error, "compressed DDS files are not supported");
    // These limits keep needed below 2^41, well within u64.
    if (width == 0 || height == 0 || depth == 0 || width > 16384 || height > 16384 || depth > 2048)
        return fail(error, "DDS size out of range");
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return fail(error, "unsupported DDS pixel size");
    const u64 bytesPerPixel = bitCount / 8;
    // Rows are taken as tightly packed; the header's pitch field is not read.
    const u64 rowBytes = u64(width) * bytesPerPixel;
    const u64 needed = rowBytes * height * depth;
    // size is at least 128 here, so size - 128 cannot wrap.
    if (needed > size - 128) return fail(error, "DDS file is shorter than its pixels");

    const bool luminance = (pfFlags & DDPF_LUMINANCE) != 0;
    const bool alphaOnly = (pfFlags & DDPF_ALPHA) != 0 && !(pfFlags & (DDPF_RGB | DDPF_LUMINANCE));
    const bool hasAlpha = (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0 && aMask != 0;
    out.info = {};
    out.info.width = width;
    out.info.height = height;
    out.info.depth = volume ? depth : 1;
    out.info.mipLevels = mips;
    out.info.resourceType = volume ? ImageInfo::TYPE_VOLUME_TEXTURE : ImageInfo::TYPE_TEXTURE;
    out.info.imageFileFormat = ImageInfo::FILE_DDS;
    // A 24-bit RGB file is reported as R8G8B8, but its pixels are still expanded into 32-bit words
    // like every other.
    out.info.format = alphaOnly ? D3DFMT_A8 : luminance ? D3DFMT_L8 : hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!luminance && !alphaOnly && bitCount == 24) out.info.format = D3DFMT_R8G8B8;
    out.pixels.resize(size_t(width) * height * depth);
    const u8* src = p + 128;
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        u32 v = 0;
        // Pixel bytes are assembled little-endian into one word before the masks are applied.
        for (u64 b = 0; b < bytesPerPixel; ++b) v |= u32(src[i * bytesPerPixel + b]) << (8 * b);
        u32 a, r, g, b;
        if (alphaOnly) {
            // Without masks, alpha-only and luminance pixels take their low byte.
            a = channel(v, aMask ? aMask : 0xFF, 255);
            r = g = b = 0;
        } else if (luminance) {
            r = g = b = channel(v, rMask ? rMask : 0xFF, 0);
            a = hasAlpha ? channel(v, aMask, 255) : 255;
        } else {
            r = channel(v, rMask, 0);
            g = channel(v, gMask, 0);
            b = channel(v, bMask, 0);
            a = hasAlpha ? channel(v, aMask, 255) : 255;
        }
        out.pixels[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return true;
}

bool decodeImage(const void* data, size_t size, DecodedImage& out, std::string* error, u32 maxWidth,
                 u32 maxHeight) {
    if (!data || size == 0) return fail(error, "empty image file");
    // A DDS file is decoded in full before its size is compared with the limits, and out is
    // cleared when it is refused.
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) {
        if (!decodeDds(data, size, out, error)) return false;
        if (out.info.width > maxWidth || out.info.height > maxHeight) {
            out = {};
            return fail(error, "image larger than " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight));
        }
        return true;
    }
    // stb_image takes the length as an int.
    if (size > size_t(std::numeric_limits<int>::max())) return fail(error, "image file too large");
    const auto* bytes = static_cast<const stbi_uc*>(data);
    int w = 0, h = 0, channels = 0;
    // The header alone says how much memory decoding takes: refuse sizes
    // above the limit, and files far too short to describe that many pixels,
    // before any pixel memory is taken.
    if (stbi_info_from_memory(bytes, int(size), &w, &h, &channels)) {
        // When stbi_info cannot read the header, these checks are skipped and stbi_load decides.
        if (u32(w) > maxWidth || u32(h) > maxHeight)
            return fail(error, "image larger than " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight));
        // A 1000-byte file may announce at most 16,384,000 pixels: 4096 x 4000 passes, 4096 x 4001
        // is refused.
        if (u64(w) * u64(h) > u64(size) * MAX_PIXELS_PER_FILE_BYTE)
            return fail(error, "image file too short for its size");
    }
    if (size >= sizeof PNG_SIGNATURE && std::memcmp(bytes, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0) {
        const std::string fault = pngDataFault(bytes, size);
        if (!fault.empty()) return fail(error, "cannot decode image: " + fault);
    }
    // Asking for 4 components makes stb_image return RGBA for every file. channels still reports
    // the file's own count.
    stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 4);
    if (!rgba) return fail(error, std::string("cannot decode image: ") + stbi_failure_reason());
    out.info = {};
    out.info.width = u32(w);
    out.info.height = u32(h);
    out.info.depth = 1;
    out.info.mipLevels = 1;
    // Only grey+alpha and RGBA files are reported with an alpha format.
    out.info.format = (channels == 2 || channels == 4) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const u8* b = static_cast<const u8*>(data);
    // The file type is told by its first bytes. Any file that is not PNG, JPEG or BMP is labelled
    // TGA.
    if (size >= 8 && b[0] == 0x89 && b[1] == 'P') out.info.imageFileFormat = ImageInfo::FILE_PNG;
    else if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8) out.info.imageFileFormat = ImageInfo::FILE_JPG;
    else if (size >= 2 && b[0] == 'B' && b[1] == 'M') out.info.imageFileFormat = ImageInfo::FILE_BMP;
    else out.info.imageFileFormat = ImageInfo::FILE_TGA;
    out.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const stbi_uc* px = rgba + i * 4;
        // stb_image's R, G, B, A bytes are repacked into an A8R8G8B8 word.
        out.pixels[i] = u32(px[3]) << 24 | u32(px[0]) << 16 | u32(px[1]) << 8 | u32(px[2]);
    }
    stbi_image_free(rgba);
    return true;
}

// pixels must hold width * height words. An empty source gives an all-zero output of the new size,
// and a zero new size gives an empty one.
std::vector<u32> resizeImage(const std::vector<u32>& pixels, u32 width, u32 height, u32 newWidth, u32 newHeight) {
    std::vector<u32> out(size_t(newWidth) * newHeight);
    if (width == 0 || height == 0) return out;
    for (u32 y = 0; y < newHeight; ++y) {
        // Pixel centres are mapped onto the source and clamped to its edges. From width 2 to 4, x
        // = 0..3 samples at -0.25→0, 0.25, 0.75 and 1.25→1.
        const f32 sy = std::clamp((f32(y) + 0.5f) * f32(height) / f32(newHeight) - 0.5f, 0.0f, f32(height - 1));
        const u32 y0 = u32(sy), y1 = std::min(y0 + 1, height - 1);
        const f32 fy = sy - f32(y0);
        for (u32 x = 0; x < newWidth; ++x) {
            const f32 sx = std::clamp((f32(x) + 0.5f) * f32(width) / f32(newWidth) - 0.5f, 0.0f, f32(width - 1));
            const u32 x0 = u32(sx), x1 = std::min(x0 + 1, width - 1);
            const f32 fx = sx - f32(x0);
            u32 result = 0;
            // The four bytes are interpolated one at a time, so alpha is blended like the colours.
            for (u32 c = 0; c < 32; c += 8) {
                auto at = [&](u32 px, u32 py) { return f32((pixels[size_t(py) * width + px] >> c) & 0xFF); };
                const f32 top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
                const f32 bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
                // The blend of values 0..255 stays within 0..255, so the rounded result fits its
                // byte.
                result |= u32(std::lround(top + (bottom - top) * fy)) << c;
            }
            out[size_t(y) * newWidth + x] = result;
        }
    }
    return out;
}

} // namespace qx::engine::renderer
