// Animation resources (".ean"): the playback record, the child and next
// animations they name (the input stands for two of them, so that names
// can form chains and cycles) and the transform controller.
#include "fuzz/Resources.h"
#include "qx/engine/animation/Animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qx::engine;
    const AssetID first("a", "fuzz"), second("b", "fuzz");
    qx::fuzz::putResource(first, FileType::Animation, data, size);
    qx::fuzz::putResource(second, FileType::Animation, data, size);
    if (animation::AnimationPtr a = animation::AnimationCache::get(first, false, 0)) {
        a->setTime(1.5f);
        a->applyTransform();
    }
    return 0;
}
