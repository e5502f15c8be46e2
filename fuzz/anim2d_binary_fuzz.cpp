// 2D animation stacks in their binary form (".2dab"): the bytes read as a
// position stack (from memory and through the file loader) and as a colour
// stack (from memory and animation by animation from a file); what reads is
// written again in both forms and run for a few steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/Anim2dExercise.h"
#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qx::engine::anim2d;
    static auto files = qx::fs::MemoryFileSystem::create();
    getRandom().setSeed(1);
    const u32 length = static_cast<u32>(size);
    {
        AnimationStack2D stack;
        const u8* cursor = data;
        u32 remaining = length;
        if (stack.readBinary(cursor, remaining)) {
            exerciseStack(stack);
            (void)stack.getTransform();
        }
        ColorAnimationStack2D colours;
        cursor = data;
        remaining = length;
        if (colours.readBinary(cursor, remaining)) {
            exerciseStack(colours);
            (void)colours.getColor({});
        }
    }
    files->addFile("in.2dab", std::vector<u8>(data, data + size));
    AnimationStack2D loaded;
    loaded.load(qx::fs::open("in.2dab", qx::fs::MODE_READ, qx::fs::MemoryFileSystem::TEST_ID));
    ColorAnimationStack2D colours;
    if (colours.load(qx::fs::open("in.2dab", qx::fs::MODE_READ, qx::fs::MemoryFileSystem::TEST_ID)))
        exerciseStack(colours);
    return 0;
}
