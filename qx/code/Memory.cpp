/*
 * Reports each allocation or release to one global pair of hooks, then calls the C allocator.
 * Allocation hooks see the requested size before the call, not the block returned. Release hooks
 * see the block before it is freed.
 */
#include "qx/code/Memory.h"

#include <cstdlib>

namespace qx::code {

namespace {
AllocationHooks g_hooks;

void reportAllocate(std::size_t size, s32 category, s32 flags, s32 line) {
    if (g_hooks.onAllocate)
        g_hooks.onAllocate(size, category, flags, line);
}

void reportRelease(void* block, s32 flags) {
    if (g_hooks.onRelease)
        g_hooks.onRelease(block, flags);
}
} // namespace

void setAllocationHooks(const AllocationHooks& hooks) { g_hooks = hooks; }

void* trackedMalloc(std::size_t size, s32 category, s32 flags, s32 line) {
    reportAllocate(size, category, flags, line);
    return std::malloc(size);
}

void* trackedCalloc(std::size_t count, std::size_t size, s32 category, s32 flags, s32 line) {
    reportAllocate(count * size, category, flags, line);
    return std::calloc(count, size);
}

void* trackedRealloc(void* block, std::size_t size, s32 category, s32 flags, s32 line) {
    // The zero-size path goes through trackedFree, so hooks see a release, not an allocation.
    if (size == 0) {
        // Spelled out: realloc(p, 0) is implementation-defined.
        trackedFree(block, flags);
        return nullptr;
    }
    // The hook sees only the new size, and sees it before realloc runs, so it fires even when
    // realloc then fails.
    reportAllocate(size, category, flags, line);
    return std::realloc(block, size);
}

void trackedFree(void* block, s32 flags) {
    reportRelease(block, flags);
    std::free(block);
}

} // namespace qx::code
