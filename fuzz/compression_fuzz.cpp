// Compressed blocks through the bounded decoders: the dispatching one and
// each type-specific one, into a destination of the announced size.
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
    std::vector<u8> destination(header.size);
    using Bounded = c::Result (*)(const void*, size_t, void*, size_t);
    for (Bounded decode : {Bounded(c::copyStored), Bounded(c::uncompressLZ), Bounded(c::uncompressHuffman),
                           Bounded(c::uncompressRL), Bounded(c::unfilterDiff)})
        decode(data, size, destination.data(), destination.size());
    return 0;
}
