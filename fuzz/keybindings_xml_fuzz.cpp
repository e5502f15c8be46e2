// Key-binding XML files: actions and the key codes bound to them.
#include "fuzz/FuzzSupport.h"
#include "qx/input/KeyBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::input::loadKeyBindings(qx::fuzz::putInput("in.xml", data, size));
    qx::input::getKeyBindings("keyboard");
    qx::input::getKeyBindings("mouse");
    return 0;
}
