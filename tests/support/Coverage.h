#pragma once
// Antialiasing checks: a white shape drawn over black leaves pixels that it
// covers only in part with a grey between the two.
#include "qx/code/Types.h"

#include <vector>

namespace qx::test {

// How many A8R8G8B8 pixels have a red channel strictly between 0 and 255.
inline u32 partlyCoveredPixels(const std::vector<u32>& argb) {
    u32 partly = 0;
    for (u32 p : argb) {
        const u32 red = (p >> 16) & 255;
        if (red > 0 && red < 255) ++partly;
    }
    return partly;
}

} // namespace qx::test
