// Effect files: parameters, techniques, passes and their states, compiled
// on the null device.
#include <string>

#include "fuzz/Graphics.h"
#include "platform/gfx/Effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace gfx = platform::gfx;
    static gfx::EffectPoolPtr pool = gfx::EffectPool::create();
    std::string error;
    gfx::EffectPtr effect = gfx::Effect::create(qx::fuzz::nullDevice(), data, size, pool, &error);
    if (!effect) return 0;
    for (u32 i = 0; i < effect->parameterCount(); ++i) effect->parameter(gfx::EffectHandle(i));
    effect->getParameterByName("WorldViewProj");
    return 0;
}
