// 2D animation stacks in their XML form (".2dax"): the document read as a
// position stack and as a colour stack; what reads is written again in both
// forms and run for a few steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/Anim2dExercise.h"
#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto files = qx::fs::MemoryFileSystem::create();
    qx::engine::anim2d::getRandom().setSeed(1);
    files->addFile("in.2dax", std::string(reinterpret_cast<const char*>(data), size));
    qx::xml::XmlDocument doc("in.2dax", qx::fs::MemoryFileSystem::TEST_ID);
    if (!doc.getRoot()) return 0;
    qx::engine::anim2d::AnimationStack2D stack;
    if (stack.readXML(doc.getRoot())) {
        exerciseStack(stack);
        (void)stack.getTransform();
    }
    qx::engine::anim2d::ColorAnimationStack2D colours;
    if (colours.readXML(doc.getRoot())) {
        exerciseStack(colours);
        (void)colours.getColor({});
    }
    return 0;
}
