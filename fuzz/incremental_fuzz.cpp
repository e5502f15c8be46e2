// Compressed blocks through the incremental decoders, fed in chunks of
// varying sizes as a stream delivers them.
#include <algorithm>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "qx/compression/Compression.h"

namespace {

// Larger blocks stop at this size, which the decoders treat like any full
// destination; a destination of a mebibyte costs the sanitizer a fresh
// mapping every run.
constexpr u32 kMaxSize = 1 << 16;
constexpr u32 kChunks[] = {1, 3, 8, 61, 512};

template <typename Context, typename Read>
void feed(Context& context, Read read, const uint8_t* data, size_t size) {
    size_t at = 0;
    for (size_t i = 0; at < size; ++i) {
        const u32 length = u32(std::min<size_t>(kChunks[i % std::size(kChunks)], size - at));
        if (read(&context, data + at, length) <= 0) return;
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace c = qx::compression;
    c::BlockHeader header;
    u32 capacity = 64;
    if (c::readHeader(data, size, header) == c::Result::Ok) capacity = std::min(header.size, kMaxSize);
    // Exactly the capacity, so a write past it is caught; left uncleared, as
    // the decoders write before they read.
    const std::unique_ptr<u8[]> destination(new u8[std::max<u32>(capacity, 1)]);
    {
        c::ContextRL context;
        c::initContextRL(&context, destination.get(), capacity);
        feed(context, c::readUncompressedRL, data, size);
        c::isFinishedRL(&context);
    }
    {
        c::ContextLZ context;
        c::initContextLZ(&context, destination.get(), capacity);
        feed(context, c::readUncompressedLZ, data, size);
        c::isFinishedLZ(&context);
    }
    {
        c::ContextHuffman context;
        c::initContextHuffman(&context, destination.get(), capacity);
        feed(context, c::readUncompressedHuffman, data, size);
        c::isFinishedHuffman(&context);
    }
    return 0;
}
