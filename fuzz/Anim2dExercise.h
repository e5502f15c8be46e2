#pragma once
// What the 2D animation harnesses do with a stack that reads: write it again
// in both forms and run it for a few steps.
#include <vector>

#include "qx/engine/anim2d/AnimationStack2D.h"
#include "qx/xml/XmlNode.h"

template <typename Stack>
void exerciseStack(Stack& stack) {
    std::vector<u8> bytes(stack.getBinarySize());
    u8* cursor = bytes.data();
    u32 remaining = static_cast<u32>(bytes.size());
    stack.writeBinary(cursor, remaining, nullptr);
    qx::xml::XmlNode root("stack");
    stack.writeXML(&root);
    stack.start();
    for (int i = 0; i < 4; ++i) stack.update(0.3f, false);
}
