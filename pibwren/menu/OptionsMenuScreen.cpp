/*
 * Wires the options menu in as the main menu's options screen. The controls menu is allowed to
 * capture key messages only when the main menu's text-entry handler is at the head of the window's
 * chain.
 */
#include "pibwren/menu/OptionsMenuScreen.h"

#include "pibwren/menu/ControlsMenu.h"
#include "platform/host/Host.h"
#include "platform/host/Window.h"

namespace pibwren::menu {

// Clears the flag that the factory set.
OptionsMenuScreen::~OptionsMenuScreen() { ControlsMenu::setKeyHandlerInstalled(false); }

bool OptionsMenuScreen::captureMessage(u32 message, u64 wParam, s64 lParam, s64& result) {
    (void)lParam;
    ControlsMenu* controls = options.getCapturingControls();
    // Returning false leaves the message to the main menu's normal handling.
    if (!controls)
        return false;
    bool handled = false;
    result = controls->handleKeyMessage(message, u32(wParam), handled);
    return handled;
}

void installOptionsScreen() {
    setOptionsScreenFactory([](PibMenu&) -> std::unique_ptr<OptionsScreen> {
        platform::host::Window* window = platform::host::getHWND();
        ControlsMenu::setKeyHandlerInstalled(window &&
                                             platform::host::getMessageHandler(window) == &PibMenu::textEntryWindowProc);
        return std::make_unique<OptionsMenuScreen>();
    });
}

} // namespace pibwren::menu
