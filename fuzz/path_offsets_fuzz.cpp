// The path cursor's offset lists: lines of "dx, dy" with comments and blanks.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pibwren/game/PathCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<pibwren::game::CellOffset> offsets;
    pibwren::game::PathCursor::readOffsets(in, offsets);
    return 0;
}
