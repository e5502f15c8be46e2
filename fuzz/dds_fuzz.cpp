// DDS files (2D and volume textures) through the engine's own reader.
#include <string>

#include "qx/engine/renderer/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::engine::renderer::DecodedImage image;
    std::string error;
    qx::engine::renderer::decodeDds(data, size, image, &error);
    return 0;
}
