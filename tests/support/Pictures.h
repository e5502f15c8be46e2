#pragma once
// Frames read back from the window in the game tests, and the day they are
// drawn on.
#include <string>
#include <vector>

#include "qx/system/DateTime.h"
#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"

namespace qx::test {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb; // rows top down
};

// Writes the picture as a PNG, to look at by eye.
inline bool writePng(const std::string& path, const Picture& picture) {
    tools::art::Image image;
    image.width = int32_t(picture.width);
    image.height = int32_t(picture.height);
    image.rgba.reserve(picture.argb.size() * 4);
    for (uint32_t p : picture.argb)
        for (uint32_t shift : {16u, 8u, 0u, 24u})
            image.rgba.push_back(uint8_t(p >> shift));
    const std::string png = tools::art::encodePng(image);
    return !png.empty() && tools::writeFile(path, png);
}

// A summer's noon: the forest without its winter dress and snowfall.
inline void fixSummerDay() {
    qx::system::DateTime date;
    date.setYear(2026);
    date.setMonth(6);
    date.setDay(15);
    date.setHour(12);
    qx::system::DateTime::fixCurrentDateTime(&date);
}

} // namespace qx::test
