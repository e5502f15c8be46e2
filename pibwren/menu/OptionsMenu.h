#pragma once
// The options screen: music and sound-effect volumes, rumble, the
// visual-effects level and full screen, each a button whose value image sits
// at its right end and which advances the value at once when activated; a
// button to the controls menu and, opened from the main menu only, one to
// the credits. One instance exists: the main menu owns it and the pause menu
// borrows it during a level.
//
//   options.open(fromMainMenu);
//   each frame: options.update(); options.render();
//   when state is CLOSED_BY_BACK or CREDITS the menu has slid out: the
//   opener sets it back to CLOSED and goes on.
//
// Leaving with back saves the progress store, which holds every setting and
// the keyboard bindings the controls menu edits.
#include <array>
#include <functional>
#include <memory>

#include "pibwren/menu/Menu.h"
#include "pibwren/sprites/SpriteSheet.h"

namespace pibwren::menu {

class ControlsMenu;

class OptionsMenu : public Menu {
public:
    enum OptionsState : s32 { CLOSED = 0, OPEN = 1, CLOSED_BY_BACK = 2, CREDITS = 3 };
    enum ButtonIndex : s32 {
        BUTTON_MUSIC = 0,
        BUTTON_SOUND_EFFECTS = 1,
        BUTTON_RUMBLE = 2,
        BUTTON_VISUAL_EFFECTS = 3,
        BUTTON_FULL_SCREEN = 4,
        BUTTON_CONTROLS = 5,
        BUTTON_CREDITS = 6,
        BUTTON_COUNT = 7,
    };
    enum ValueImage : s32 {
        IMAGE_ON = 0,
        IMAGE_OFF = 1,
        IMAGE_PERCENT_25 = 2,
        IMAGE_PERCENT_50 = 3,
        IMAGE_PERCENT_75 = 4,
        IMAGE_PERCENT_100 = 5,
        IMAGE_LOW = 6,
        IMAGE_MEDIUM = 7,
        IMAGE_HIGH = 8,
        IMAGE_COUNT = 9,
    };
    // The controls menu: none, the options menu slides out to show it, shown.
    enum ControlsShown : s32 { CONTROLS_NONE = 0, CONTROLS_OPENING = 1, CONTROLS_SHOWN = 2 };

    // The value images' names, in ValueImage order.
    static const std::array<const char*, IMAGE_COUNT> IMAGE_NAMES;

    OptionsMenu();
    ~OptionsMenu() override;

    // Slides in with the music button selected; credits only from the main menu.
    void open(bool fromMainMenu);
    // The frame's step, or the controls menu's while it is shown.
    bool update();
    void render();
    // Places every item (and the controls menu's) for the screen size.
    void updateLayout();
    // Saves the progress store, then slides out to CLOSED_BY_BACK.
    void back(MenuSprite* item) override;
    void onClosed() override;
    void onItem(MenuSprite* item);

    // Header, the buttons (credits only from the main menu), back button.
    void rebuildItems();
    // Each setting button shows the image of its current value.
    void updateValueImages();
    // The value image at the right end of a button, left of its selection arrow.
    void attachValueImage(s32 button, s32 image);
    void stepMusicVolume();
    void stepEffectsVolume();
    // Onto the 0/25/50/75/100 grid, then one step on (100 wraps to 0).
    static void nextVolumeStep(s32& percent);
    // Onto the 25/50/75/100 grid without advancing.
    static void roundToVolumeStep(s32& percent);

    // The controls menu while it waits for a key to bind (null otherwise):
    // the window's message handler gives it the key messages first.
    ControlsMenu* getCapturingControls() const;
    MenuSprite* getButton(s32 index) { return &buttons[size_t(index)]; }

    s32 state = CLOSED;
    s32 pendingState = CLOSED;
    std::array<sprites::SpriteSheet, IMAGE_COUNT> images;
    MenuSprite header;
    std::array<MenuSprite, BUTTON_COUNT> buttons;
    bool fromMainMenu = true;
    bool musicChanged = false;
    ControlsMenu* controls = nullptr;
    s32 controlsState = CONTROLS_NONE;
    qx::math::Point2 attachmentOffset{0, 0};

    // Starts the music of the level in play (the pause menu sets it; null
    // from the main menu, which restarts the title music instead).
    std::function<void()> playLevelMusic;

    // Applies the stored visual-effects level to the renderer (the game
    // flow sets it; null in set-ups without post-processing).
    static void (*applyVisualEffects)();
};

} // namespace pibwren::menu
