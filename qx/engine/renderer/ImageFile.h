#pragma once
// Decoding of the image files textures are made from: PNG, TGA, BMP and
// JPEG through stb_image, and DDS files (uncompressed 2D and volume
// textures) through a small reader of our own. Pixels come out as
// A8R8G8B8 words (bytes blue, green, red, alpha in memory), rows top down.
#include "qx/code/Types.h"

#include <string>
#include <vector>

namespace qx::engine::renderer {

// What D3DX's image information reports, in its order.
struct ImageInfo {
    enum ResourceType : u32 { TYPE_TEXTURE = 3, TYPE_VOLUME_TEXTURE = 4 };
    enum FileFormat : u32 { FILE_BMP = 0, FILE_JPG = 1, FILE_TGA = 2, FILE_PNG = 3, FILE_DDS = 4 };
    u32 width = 0, height = 0, depth = 0, mipLevels = 0;
    u32 format = 0;  // Direct3D format code (21 A8R8G8B8 ...)
    u32 resourceType = TYPE_TEXTURE;
    u32 imageFileFormat = FILE_BMP;
};

struct DecodedImage {
    ImageInfo info;
    // width x height x depth A8R8G8B8 words, slice after slice.
    std::vector<u32> pixels;
};

// Direct3D format codes the engine meets.
enum D3DFormatCode : u32 {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_A8 = 28,
    D3DFMT_L8 = 50,
};

// No image format describes more pixels per byte than this (a blank 1-bit
// PNG comes to about 8000): a file announcing more is refused unread.
constexpr u64 MAX_PIXELS_PER_FILE_BYTE = 16384;

// Decodes a whole file held in memory; false with the reason in *error.
// Images wider or taller than the limits are refused before decoding, and so
// is a PNG whose chunks run past the end of the file or whose compressed
// data expands past the rows its header declares.
bool decodeImage(const void* data, size_t size, DecodedImage& out, std::string* error, u32 maxWidth = 16384,
                 u32 maxHeight = 16384);
// The DDS reader alone (also for volume textures).
bool decodeDds(const void* data, size_t size, DecodedImage& out, std::string* error);

// Bilinear resampling of one A8R8G8B8 image (used when a texture must be
// rounded up to a power of two).
std::vector<u32> resizeImage(const std::vector<u32>& pixels, u32 width, u32 height, u32 newWidth, u32 newHeight);

} // namespace qx::engine::renderer
