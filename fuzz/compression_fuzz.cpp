// Compressed blocks through the bounded decoders: the dispatching one and
// each type-specific one, into a destination of the announced size.
#include <algorithm>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "qx/compression/Compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace c = qx::compression;
    constexpr u32 kMaxSize = 1 << 20;
    std::vector<u8> out;
    c::uncompressToBuffer(data, size, kMaxSize, out);
    c::BlockHeader header;
    if (c::readHeader(data, size, header) != c::Result::Ok || header.size > kMaxSize) return 0;
    // Exactly the announced size, so a write past it is caught; left
    // uncleared, as clearing up to a mebibyte would take most of each run.
    const std::unique_ptr<u8[]> destination(new u8[std::max<u32>(header.size, 1)]);
    using Bounded = c::Result (*)(const void*, size_t, void*, size_t);
    for (Bounded decode : {Bounded(c::copyStored), Bounded(c::uncompressLZ), Bounded(c::uncompressHuffman),
                           Bounded(c::uncompressRL), Bounded(c::unfilterDiff)})
        decode(data, size, destination.get(), header.size);
    return 0;
}
