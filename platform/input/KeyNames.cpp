#include "platform/input/KeyNames.h"

#include <SDL.h>

#include "platform/input/VirtualKeys.h"

namespace platform::input {

std::string keyName(u8 virtualKey) {
    if (virtualKey == VK_NONE)
        return {};
    s32 count = 0;
    const KeyMapping* table = keyTable(&count);
    for (s32 i = 0; i < count; ++i) {
        if (table[i].virtualKey != virtualKey)
            continue;
        const auto scancode = static_cast<SDL_Scancode>(table[i].scancode);
        // The layout's key; before the keyboard is set up (no video) the
        // position's own name.
        const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
        const char* name = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : SDL_GetScancodeName(scancode);
        return name ? std::string(name) : std::string();
    }
    return {};
}

} // namespace platform::input
