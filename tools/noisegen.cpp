// Makes the noise textures of the screen effects.
//
//   noisegen volume OUTPUT.dds SIZE SEED STYLE   a SIZE^3 volume texture (DDS)
//   noisegen image OUTPUT.png SIZE SEED STYLE    a SIZE x SIZE image (PNG)
//
// STYLE: smooth (wrapping value noise), random (white noise), jitter (white
// noise in the middle band of values) or mask (a round light, white in the
// middle, black at the edges; images only).
#include <iostream>
#include <string>

#include "tools/art/ArtSheet.h"
#include "tools/formats/ToolMain.h"
#include "tools/noise/NoiseImages.h"

namespace {

int usage() {
    std::cerr << "usage: noisegen volume|image OUTPUT SIZE SEED smooth|random|jitter|mask\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return usage();
    const std::string kind = argv[1], output = argv[2];
    tools::noise::Style style;
    int size = 0;
    unsigned long seed = 0;
    try {
        size = std::stoi(argv[3]);
        seed = std::stoul(argv[4]);
    } catch (...) {
        return usage();
    }
    if ((kind != "volume" && kind != "image") || !tools::noise::parseStyle(argv[5], style) || size < 1 || size > 512 ||
        (kind == "volume" && (style == tools::noise::Style::Mask || size > 128)))
        return usage();
    const int depth = kind == "volume" ? size : 1;
    const auto texels = tools::noise::make(style, size, size, depth, uint32_t(seed));
    std::string bytes;
    if (kind == "volume") {
        bytes = tools::noise::encodeDds(size, size, depth, texels);
    } else {
        tools::art::Image image;
        image.width = image.height = size;
        for (uint32_t t : texels) {
            image.rgba.push_back(uint8_t(t >> 16));
            image.rgba.push_back(uint8_t(t >> 8));
            image.rgba.push_back(uint8_t(t));
            image.rgba.push_back(uint8_t(t >> 24));
        }
        bytes = tools::art::encodePng(image);
    }
    if (bytes.empty() || !tools::writeFile(output, bytes)) {
        std::cerr << "noisegen: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
