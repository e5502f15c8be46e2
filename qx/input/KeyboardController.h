#pragma once
// The keyboard: per-frame Buttons for the 256 virtual-key codes, taken from
// the main window's key messages, and an optional text-entry mode.
#include <array>
#include <string>

#include "qx/code/Types.h"
#include "qx/input/Button.h"

namespace platform::host {
struct Window;
}

namespace qx::input {

class KeyboardController {
public:
    // Text-entry events.
    static constexpr s32 TEXT_ADDED = 1;
    static constexpr s32 TEXT_REMOVED = 2;
    static constexpr s32 TEXT_CONFIRM = 3;
    static constexpr s32 TEXT_CANCEL = 4;
    // (user value, text, event) -> bool: for TEXT_ADDED false refuses the
    // character; for confirm and cancel true ends the entry.
    using TextEntryCallback = bool (*)(s32 userValue, std::u16string& text, s32 event);

    static bool install(platform::host::Window* window);
    static void uninstall();
    static void update();

    static Button& getKeyState(u8 virtualKey);
    static std::array<Button, 256>& getState(s32 controllerIndex);
    static bool isConnected(s32 controllerIndex);
    static bool isInstalled();
    static bool isAnyKeyDown();
    // Every key reads as up at the next update.
    static void resetKeys();

    static bool beginTextEntry(TextEntryCallback callback, s32 userValue, const std::u16string& initialText,
                               s32 confirmChar = 13, s32 cancelChar = 27);
    static void endTextEntry();
    static bool isTextEntryActive();
    static const std::u16string& getText();

    // The window procedure (exposed for tests).
    static s64 windowProc(platform::host::Window* window, u32 message, u64 wParam, s64 lParam);
};

} // namespace qx::input
