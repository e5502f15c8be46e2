#pragma once
// Counted initialisation of the component runtime. There is no COM here: the
// helper keeps the use count and the threading choice so that the sound
// systems and the frame can pair their calls as they would elsewhere.
// Calls must come from one thread.
#include "qx/code/Types.h"

namespace qx::system {

class ComHelper {
public:
    // Threading model for the first initialisation (false: apartment-threaded).
    static void setMultiThreaded(bool multiThreaded);
    static bool isMultiThreaded();

    // The first call initialises; each call raises the use count.
    static void initCom();
    // Lowers the use count; the call that brings it to 0 releases. A call
    // without a matching initCom does nothing.
    static void uninitCom();

    static s32 getUseCount();
    static bool isInitialized();
};

} // namespace qx::system
