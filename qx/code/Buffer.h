#pragma once
// A block of heap bytes with its size, as returned for a whole file's content.
#include <memory>

#include "qx/code/Types.h"
#include "qx/code/Uncopyable.h"

namespace qx::code {

class Buffer : public Uncopyable {
public:
    // Allocates size bytes (tracked under category and line). When the size is
    // not positive, or the allocation fails, the buffer has no data and size 0.
    explicit Buffer(s32 size, s32 category = 0, s32 line = 0);
    ~Buffer() override;

    u8* getData() { return data; }
    const u8* getData() const { return data; }
    s32 getSize() const { return size; }

    u8* data = nullptr;
    s32 size = 0;
    bool ownsData = true; // free data when the buffer ends
};

using BufferPtr = std::shared_ptr<Buffer>;

} // namespace qx::code
