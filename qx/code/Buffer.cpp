#include "qx/code/Buffer.h"

#include "qx/code/Memory.h"

namespace qx::code {

Buffer::Buffer(s32 size_, s32 category, s32 line) {
    // A negative size would turn into a huge request; treat it like 0.
    if (size_ <= 0)
        return;
    data = static_cast<u8*>(trackedMalloc(static_cast<std::size_t>(size_), category, 0, line));
    if (data)
        size = size_;
}

Buffer::~Buffer() {
    if (ownsData && data)
        trackedFree(data, 0);
}

} // namespace qx::code
