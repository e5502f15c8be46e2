#pragma once
// The options menu as the main menu's options screen: the main menu opens,
// steps, draws and lays it out through this, reads its result, and gives
// it the window's messages first so that the controls menu can capture a
// key. The game flow installs the factory before the main menu makes its
// screen; the pause menu reaches the same options menu through the flow.
#include <memory>

#include "pibwren/menu/OptionsMenu.h"
#include "pibwren/menu/PibMenu.h"

namespace pibwren::menu {

class OptionsMenuScreen : public OptionsScreen {
public:
    // The main menu and its handler go with it.
    ~OptionsMenuScreen() override;
    // Closed, ClosedByBack and Credits are the screen's results; Open is none.
    s32 getResult() const override { return options.state == OptionsMenu::OPEN ? RESULT_NONE : options.state; }
    void resetResult() override { options.state = OptionsMenu::CLOSED; }
    void open(bool fromMainMenu) override { options.open(fromMainMenu); }
    void update() override { options.update(); }
    void render() override { options.render(); }
    void updateLayout() override { options.updateLayout(); }
    // While a key is awaited the controls menu takes the key messages.
    bool captureMessage(u32 message, u64 wParam, s64 lParam, s64& result) override;

    OptionsMenu options;
};

// Makes the main menu's options screen an OptionsMenuScreen. The controls
// menu may capture keys only when the main menu's message handler, which
// forwards them, is at the head of the window's chain.
void installOptionsScreen();

} // namespace pibwren::menu
