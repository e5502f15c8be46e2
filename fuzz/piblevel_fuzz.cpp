// Level files: the tolerant reader, as a compressed and as a stored level.
#include <cstddef>
#include <cstdint>

#include "pibwren/levels/PibLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pibwren::levels::PibLevel level;
    level.parse(data, size, true);
    level.parse(data, size, false);
    for (int i = 0; i < 3; ++i)
        level.updateTileAnimations();
    return 0;
}
