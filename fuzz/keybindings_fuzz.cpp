// The player's key-binding save file: whatever it holds either reads as a
// set of bindings that writes back to a file reading the same, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pibwren/input/KeyBindingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bindings = pibwren::input::decodeKeyBindings(data, size);
    if (!bindings)
        return 0;
    const std::vector<u8> bytes = pibwren::input::encodeKeyBindings(*bindings);
    const auto again = pibwren::input::decodeKeyBindings(bytes.data(), bytes.size());
    if (!again || pibwren::input::encodeKeyBindings(*again) != bytes)
        std::abort();
    return 0;
}
