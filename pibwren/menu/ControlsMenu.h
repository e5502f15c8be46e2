#pragma once
// The controls screen, shown by the options menu: three tabs (keyboard,
// mouse, game pad) over a panel. The mouse and pad tabs are a picture of the
// device with labels; the keyboard tab has a key button for each of the
// fourteen rebindable actions and a reset button. Activating a key button
// waits for the next key: the window's message handler hands every message
// to handleKeyMessage while isCapturing(); a bindable key becomes the
// action's only key (and leaves the other rows), Escape cancels. While it
// waits the menu does nothing else, so a key button starts no capture unless
// such a handler is installed (setKeyHandlerInstalled).
//
// The menu edits the engine's "keyboard" bindings in place; the options menu
// saves them with the progress store when it is left.
#include <array>
#include <string>

#include "pibwren/menu/Menu.h"
#include "pibwren/sprites/SpriteSheet.h"
#include "qx/input/Button.h"

namespace pibwren::menu {

class ControlsMenu : public Menu {
public:
    enum ControlsState : s32 { CLOSED = 0, OPEN = 1, CLOSED_BY_BACK = 2 };
    enum ControlsTab : s32 { TAB_KEYBOARD = 0, TAB_MOUSE = 1, TAB_JOYPAD = 2, TAB_COUNT = 3 };
    enum ImageIndex : s32 {
        IMAGE_KEY_BUTTON = 0,
        IMAGE_MOUSE = 1,
        IMAGE_JOYPAD = 2,
        IMAGE_LEVEL_PANEL = 3,
        IMAGE_TAB = 4,
        IMAGE_COUNT = 5,
    };
    static constexpr s32 ROW_COUNT = 14;
    // captureRow while no key is awaited.
    static constexpr s32 NO_CAPTURE = 15;
    static const std::array<const char*, IMAGE_COUNT> IMAGE_NAMES;

    ControlsMenu();
    ~ControlsMenu() override;

    // Opens on the tab (and key) last used.
    void show();
    // The frame's step; nothing at all while a key is awaited.
    bool update();
    void render();
    void updateLayout();
    void onClosed() override;
    // Slides out to CLOSED_BY_BACK (not while a key is awaited).
    void back(MenuSprite* item) override;
    void setTab(s32 tab, bool bleep);

    // The key capture, for the window's message handler: key down, key up and
    // character messages are marked handled while a key is awaited. Always 0.
    s32 handleKeyMessage(u32 message, u32 key, bool& handled);
    bool isCapturing() const { return captureRow != NO_CAPTURE; }
    // Whether a message handler that forwards key messages here is
    // installed; without one a capture could never end.
    static void setKeyHandlerInstalled(bool installed);
    static bool isKeyHandlerInstalled();

    static bool isBindableKey(u32 key);
    static std::u16string getKeyName(u32 key);
    // The name of the keyboard key bound to the action (the last of its
    // keys), or the no-key text when it has none.
    static std::u16string getBoundKeyName(const char* action);
    // "up", "left", ... for rows 0 to 13; null for any other row.
    static const char* getRowActionName(s32 row);
    // The row's action gets exactly [key]; the other rows lose it.
    static void rebindKey(s32 row, u32 key);

    void refreshKeyLabels();
    void startCapture(s32 row);
    void endCapture();
    void setKeyButtonsEnabled(bool enabled, s32 exceptRow);
    void onTabClicked(MenuSprite* item);
    void onReset(MenuSprite* item);
    void onKeyButton(MenuSprite* item);

    s32 state = CLOSED;
    s32 pendingState = CLOSED;
    std::array<sprites::SpriteSheet, IMAGE_COUNT> images;
    MenuSprite header;
    MenuSprite panel;
    std::array<MenuSprite, TAB_COUNT> tabs;
    s32 currentTab = TAB_KEYBOARD;
    s32 selectedRow = 0;
    std::array<MenuSprite, 5> keyboardLabels;
    MenuSprite resetButton;
    std::array<MenuSprite, ROW_COUNT> keyButtons;
    s32 captureRow = NO_CAPTURE;
    MenuSprite mouseImage;
    std::array<MenuSprite, 4> mouseLabels;
    MenuSprite joypadImage;
    std::array<MenuSprite, 8> joypadLabels;
    qx::input::Button shiftTabButton;
    qx::input::Button tabButton;
    s32 slideDirection = FROM_RIGHT;

private:
    // The row of a key button; -1 for another item.
    s32 rowOf(const MenuSprite* item) const;
    void setTabItemsVisible();
};

} // namespace pibwren::menu
