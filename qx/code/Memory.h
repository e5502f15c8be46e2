#pragma once
// Heap allocation front end. Every engine allocation that wants to be
// accounted for goes through these; each call first reports to an optional
// hook (none is installed by default) and then uses the C library.
#include <cstddef>

#include "qx/code/Types.h"

namespace qx::code {

// Optional observers of allocations and releases. Either may be null.
struct AllocationHooks {
    void (*onAllocate)(std::size_t size, s32 category, s32 flags, s32 line) = nullptr;
    void (*onRelease)(void* block, s32 flags) = nullptr;
};

// Installs hooks (a default-constructed value removes them).
void setAllocationHooks(const AllocationHooks& hooks);

void* trackedMalloc(std::size_t size, s32 category, s32 flags, s32 line);
void* trackedCalloc(std::size_t count, std::size_t size, s32 category, s32 flags, s32 line);
// A null block allocates; a size of 0 frees the block and returns null.
void* trackedRealloc(void* block, std::size_t size, s32 category, s32 flags, s32 line);
void trackedFree(void* block, s32 flags);

} // namespace qx::code
