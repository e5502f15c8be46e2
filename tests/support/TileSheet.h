#pragma once
// A tile sheet of the built data folder, decoded, for checks of the pixels
// of its 32 x 32 cells (numbered row by row).
#include <filesystem>
#include <string>
#include <vector>

#include "qx/engine/renderer/ImageFile.h"
#include "tests/support/Files.h"

namespace qx::test {

struct TileSheet {
    u32 width = 0, height = 0;
    std::vector<u32> pixels; // A8R8G8B8, rows top down

    bool load(const std::filesystem::path& path) {
        const std::string bytes = readFileBytes(path.string());
        qx::engine::renderer::DecodedImage image;
        std::string error;
        if (bytes.empty() || !qx::engine::renderer::decodeImage(bytes.data(), bytes.size(), image, &error))
            return false;
        width = image.info.width;
        height = image.info.height;
        pixels = std::move(image.pixels);
        return true;
    }
    // The pixels of one cell, rows top down.
    std::vector<u32> cellPixels(s32 cell) const {
        std::vector<u32> out;
        const u32 columns = width / 32, x0 = u32(cell) % columns * 32, y0 = u32(cell) / columns * 32;
        for (u32 y = y0; y < y0 + 32 && y < height; ++y)
            for (u32 x = x0; x < x0 + 32; ++x)
                out.push_back(pixels[y * width + x]);
        return out;
    }
    // Their alpha values.
    std::vector<u8> cellAlpha(s32 cell) const {
        std::vector<u8> out;
        for (u32 argb : cellPixels(cell))
            out.push_back(u8(argb >> 24));
        return out;
    }
};

} // namespace qx::test
