// Animation sets: the bounded reader, then every animation played forward
// and backward on a sprite.
#include <cstddef>
#include <cstdint>

#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/sprites/Sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pibwren::sprites::AnimationSet set;
    if (!set.parse(data, size))
        return 0;
    pibwren::sprites::Sprite sprite;
    sprite.setAnimationSet(&set);
    for (const auto& [name, animation] : set.getAnimations()) {
        sprite.setAnimation(0, name, 0, false);
        for (int i = 0; i < 40; ++i)
            sprite.stepAnimation(i % 2 == 0, i % 3 == 0);
        sprite.setAnimation(1, name, 0, true);
        for (int i = 0; i < 40; ++i)
            sprite.stepAnimationBackward(false, false);
    }
    return 0;
}
