// Image files (PNG, TGA, BMP, JPEG and DDS) as textures are made from them.
#include <string>

#include "qx/engine/renderer/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::engine::renderer::DecodedImage image;
    std::string error;
    // The device limit textures pass.
    qx::engine::renderer::decodeImage(data, size, image, &error, 4096, 4096);
    return 0;
}
