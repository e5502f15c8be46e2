#include "qx/system/ComHelper.h"

namespace qx::system {

namespace {
s32 g_useCount = 0;
bool g_multiThreaded = false;
} // namespace

void ComHelper::setMultiThreaded(bool multiThreaded) { g_multiThreaded = multiThreaded; }
bool ComHelper::isMultiThreaded() { return g_multiThreaded; }

void ComHelper::initCom() {
    ++g_useCount;
}

void ComHelper::uninitCom() {
    // A surplus call must not drive the count below zero, or the next
    // initCom would skip the initialisation.
    if (g_useCount <= 0)
        return;
    --g_useCount;
}

s32 ComHelper::getUseCount() { return g_useCount; }
bool ComHelper::isInitialized() { return g_useCount > 0; }

} // namespace qx::system
