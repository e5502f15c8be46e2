/*
 * Runs the options screen. The constructor loads the nine value images by name and builds the
 * header and seven buttons, and every button reports to onItem. open lays the items out, rebuilds
 * the item list, refreshes the value images and slides the menu in; activating a setting changes
 * the progress store at once and reattaches that button's value image. Leaving goes through
 * close(): onClosed then either shows the controls menu (CONTROLS_OPENING) or copies pendingState
 * into state, which the opener polls. While the controls menu is shown, update and render hand the
 * frame to it until it reports CLOSED_BY_BACK, and then the options menu reopens.
 */
#include "pibwren/menu/OptionsMenu.h"

#include <map>
#include <string>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/menu/ControlsMenu.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "platform/gfx/Device.h"
#include "qx/app/Application.h"

namespace pibwren::menu {

using qx::math::Point2;

namespace {

// The rumble effect that confirms rumble was switched on.
constexpr s32 RUMBLE_CONFIRM_ENABLED = 12;

// Indexed by ButtonIndex; the first VALUE_BUTTONS keys belong to the setting buttons that carry a
// value image.
const std::array<const char*, OptionsMenu::BUTTON_COUNT> BUTTON_KEYS = {
    "OPTIONSMENU_MUSIC",      "OPTIONSMENU_SOUNDEFFECTS", "OPTIONSMENU_RUMBLE",  "OPTIONSMENU_VISUALFX",
    "OPTIONSMENU_FULLSCREEN", "OPTIONSMENU_CONTROLS",     "OPTIONSMENU_CREDITS",
};

// The buttons that show their value.
constexpr s32 VALUE_BUTTONS = 5;

// The device runs pixel shader 2.0 programs.
bool hasPixelShader2() {
    const platform::gfx::Device* device = platform::gfx::currentDevice();
    // A null device counts as lacking the capability, so the visual-effects cycle then skips level
    // 3.
    return device && device->caps().pixelShaderVersion >= 0xFFFF0200u;
}

// A volume's image; -1 for a value off the grid.
s32 volumeImage(s32 percent) {
    // Only the exact grid values have images: 40, for example, gives -1, and updateValueImages
    // then leaves that button's current image in place.
    switch (percent) {
    case 0:
        return OptionsMenu::IMAGE_OFF;
    case 25:
        return OptionsMenu::IMAGE_PERCENT_25;
    case 50:
        return OptionsMenu::IMAGE_PERCENT_50;
    case 75:
        return OptionsMenu::IMAGE_PERCENT_75;
    case 100:
        return OptionsMenu::IMAGE_PERCENT_100;
    default:
        return -1;
    }
}

} // namespace

// These are the keys of the sheet map that the constructor passes to loadImageSheets, so their
// order must match ValueImage.
const std::array<const char*, OptionsMenu::IMAGE_COUNT> OptionsMenu::IMAGE_NAMES = {
    "on", "off", "percent_25", "percent_50", "percent_75", "percent_100", "low", "medium", "high",
};

// Stays null until the game flow sets it; onItem calls it only when it is set.
void (*OptionsMenu::applyVisualEffects)() = nullptr;

OptionsMenu::OptionsMenu() {
    attachmentOffset = utils::getConfigPoint("pib.menu.options_menu.attachment_offset");
    // Every button reports to onItem, whether shown or not, and onItem tells them apart by
    // address.
    for (MenuSprite& button : buttons)
        registerCallback(&button, [this](MenuSprite* item) { onItem(item); });
    std::map<std::string, sprites::SpriteSheet*> sheets;
    for (size_t i = 0; i < images.size(); ++i)
        sheets[IMAGE_NAMES[i]] = &images[i];
    loadImageSheets(sheets);

    makeHeader("OPTIONSMENU_TITLE", header, FROM_LEFT);
    for (s32 i = 0; i < BUTTON_COUNT; ++i) {
        // Buttons 0 to 4 get room for a value image; the controls and credits buttons are plain
        // buttons.
        if (i < VALUE_BUTTONS)
            makeButtonWithAttachment({0, 0}, BUTTON_KEYS[size_t(i)], buttons[size_t(i)], FROM_LEFT,
                                     loc::TABLE_MENU, true);
        else
            makeNormalButton({0, 0}, BUTTON_KEYS[size_t(i)], buttons[size_t(i)], FROM_LEFT, loc::TABLE_MENU, true);
    }
    // Places the items using the default fromMainMenu, so they have positions before the first
    // open.
    updateLayout();
}

OptionsMenu::~OptionsMenu() { delete controls; }

void OptionsMenu::open(bool fromMain) {
    // Must be set before updateLayout and rebuildItems, because both decide from it whether the
    // credits button is included.
    fromMainMenu = fromMain;
    updateLayout();
    rebuildItems();
    updateValueImages();
    // Menu::open runs before select, so the selection is made on the fresh item list.
    Menu::open();
    select(&buttons[BUTTON_MUSIC], false);
    state = OPEN;
    // If no choice overwrites it, onClosed publishes this value; back and credits set their own
    // value before closing.
    pendingState = CLOSED;
    musicChanged = false;
    controlsState = CONTROLS_NONE;
}

bool OptionsMenu::update() {
    if (controlsState != CONTROLS_SHOWN)
        return Menu::update();
    // The controls menu runs alone until it reports CLOSED_BY_BACK. Its state is then reset to
    // CLOSED so the next visit starts fresh, and the options menu slides back in with the controls
    // button selected.
    if (controls && controls->state != ControlsMenu::CLOSED_BY_BACK) {
        controls->update();
        return true;
    }
    if (controls)
        controls->state = ControlsMenu::CLOSED;
    controlsState = CONTROLS_NONE;
    Menu::open();
    select(&buttons[BUTTON_CONTROLS], false);
    return true;
}

void OptionsMenu::render() {
    Menu::render();
    if (controls && controlsState == CONTROLS_SHOWN)
        controls->render();
}

void OptionsMenu::updateLayout() {
    updateBackButtonPosition();
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const s32 stagger = hive->getInteger("pib.menu.anim_stagger");
    layoutHeader(header);
    // The header and the back button slide at once; only the buttons are staggered.
    header.slideDelay = header.delayCounter = 0;
    if (backButton)
        backButton->slideDelay = backButton->delayCounter = 0;

    const s32 spacing = hive->getInteger("pib.menu.text_block_spacing");
    const Point2 size = getMenuImageSize(MENU_IMAGE_GENERIC_BUTTON);
    // Buttons sit in rows of two, 5 pixels apart.
    const s32 step = size.x + 5;
    const Point2 screen = getScreenSize();
    // Credits is the last button, so dropping it from the count also drops it from the layout.
    const s32 used = fromMainMenu ? BUTTON_COUNT : BUTTON_COUNT - 1;
    const s32 rows = (used + 1) / 2;
    // The rows are centred as a block. For example, seven buttons give four rows; with a screen
    // 600 high, spacing 60 and buttons 50 high, the first row sits at (600 - 180 - 50) / 2 = 185.
    s32 y = (screen.y - (rows - 1) * spacing - size.y) / 2;
    s32 delay = stagger;
    for (s32 first = 0; first < used; first += 2) {
        // An odd last button, such as credits from the main menu, sits alone and centred.
        const bool pair = first + 1 < used;
        const s32 width = size.x + (pair ? step : 0);
        const s32 x = (screen.x - width) / 2;
        for (s32 k = 0; k < (pair ? 2 : 1); ++k) {
            MenuSprite& button = buttons[size_t(first + k)];
            button.menuX = x + k * step;
            button.menuY = y;
            button.slideDelay = button.delayCounter = delay;
        }
        y += spacing;
        // Each row starts its slide one stagger later than the row above it.
        delay += stagger;
    }
    // Keeps the controls menu placed for the same screen size.
    if (controls)
        controls->updateLayout();
}

void OptionsMenu::rebuildItems() {
    clearItems();
    addItem(&header);
    // Credits is left out when the options were opened from a level.
    for (s32 i = 0; i < BUTTON_COUNT; ++i)
        if (i != BUTTON_CREDITS || fromMainMenu)
            addItem(&buttons[size_t(i)]);
    addBackButton();
}

void OptionsMenu::updateValueImages() {
    const progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    const s32 level = store->visualEffectsLevel;
    // A value of -1 leaves that button's attachment as it was; this happens for a volume off the
    // grid or a level outside 1 to 3.
    const s32 values[VALUE_BUTTONS] = {
        volumeImage(store->musicVolume),
        volumeImage(store->sfxVolume),
        store->rumble ? IMAGE_ON : IMAGE_OFF,
        level == 1 ? IMAGE_LOW : level == 2 ? IMAGE_MEDIUM : level == 3 ? IMAGE_HIGH : -1,
        store->fullscreen ? IMAGE_ON : IMAGE_OFF,
    };
    for (s32 i = 0; i < VALUE_BUTTONS; ++i)
        if (values[i] >= 0)
            attachValueImage(i, values[i]);
}

void OptionsMenu::attachValueImage(s32 button, s32 image) {
    // Out-of-range indices are ignored.
    if (button < 0 || button >= BUTTON_COUNT || image < 0 || image >= IMAGE_COUNT)
        return;
    sprites::SpriteSheet& sheet = images[size_t(image)];
    MenuSprite& item = buttons[size_t(button)];
    const s32 w = sheet.texture ? sheet.texture->getWidth() : 0;
    const s32 h = sheet.texture ? sheet.texture->getHeight() : 0;
    // The image is right-aligned: its right edge sits attachmentOffset.x from the button's right
    // edge, and it is centred vertically. For example, a 300-wide button, offset x -40 and a
    // 60-wide image put it at x 200.
    item.setAttachment(&sheet,
                       {item.getWidth() + attachmentOffset.x - w, attachmentOffset.y + (item.getHeight() - h) / 2});
}

void OptionsMenu::back(MenuSprite*) {
    // Saves before the slide-out, so the settings persist even if the opener never saves.
    if (progress::ProgressStore* store = progress::getProgressStore())
        store->save();
    playCue(audio::CUE_NEGATIVE_BLEEP);
    pendingState = CLOSED_BY_BACK;
    close();
}

void OptionsMenu::onClosed() {
    // Runs once the slide-out has finished. When the controls menu was asked for, it is shown
    // instead of ending the options screen. Only a plain close publishes pendingState, so state
    // turns to CLOSED_BY_BACK or CREDITS just after the slide.
    if (controlsState == CONTROLS_OPENING) {
        controls->show();
        controlsState = CONTROLS_SHOWN;
    } else if (controlsState == CONTROLS_NONE) {
        state = pendingState;
    }
}

void OptionsMenu::onItem(MenuSprite* item) {
    progress::ProgressStore* store = progress::getProgressStore();
    if (item == &buttons[BUTTON_MUSIC]) {
        stepMusicVolume();
    } else if (item == &buttons[BUTTON_SOUND_EFFECTS]) {
        stepEffectsVolume();
    } else if (item == &buttons[BUTTON_RUMBLE]) {
        if (!store)
            return;
        store->rumble = !store->rumble;
        input::RumbleManager* rumble = input::RumbleManager::getInstance();
        // The rumble manager is updated before the cue, so rumble stops before the cue plays, and
        // the confirming effect plays only once rumble is on.
        if (rumble) {
            rumble->enabled = store->rumble;
            if (!store->rumble)
                rumble->stopAll();
        }
        playCue(audio::CUE_POSITIVE_BLEEP);
        if (rumble && store->rumble)
            rumble->start(RUMBLE_CONFIRM_ENABLED);
        updateValueImages();
    } else if (item == &buttons[BUTTON_VISUAL_EFFECTS]) {
        if (!store)
            return;
        s32& level = store->visualEffectsLevel;
        // Cycles 1, 2, 3, 1, skipping 3 without pixel shader 2.0; any other stored value is left
        // unchanged.
        if (level == 1)
            level = 2;
        else if (level == 2)
            level = hasPixelShader2() ? 3 : 1;
        else if (level == 3)
            level = 1;
        if (applyVisualEffects)
            applyVisualEffects();
        playCue(audio::CUE_POSITIVE_BLEEP);
        updateValueImages();
    } else if (item == &buttons[BUTTON_FULL_SCREEN]) {
        if (!store)
            return;
        store->fullscreen = !store->fullscreen;
        playCue(audio::CUE_POSITIVE_BLEEP);
        updateValueImages();
        // The window follows the stored value; without an application only the store changes.
        if (qx::app::Application* app = qx::app::Application::getInstance())
            app->setFullscreen(store->fullscreen);
    } else if (item == &buttons[BUTTON_CONTROLS]) {
        playCue(audio::CUE_POSITIVE_BLEEP);
        if (!controls) {
            controls = new ControlsMenu();
            controls->updateLayout();
        }
        // The options menu slides out, and onClosed then shows the controls menu.
        controlsState = CONTROLS_OPENING;
        close();
    } else if (item == &buttons[BUTTON_CREDITS]) {
        playCue(audio::CUE_POSITIVE_BLEEP);
        // onClosed publishes this once the slide-out ends.
        pendingState = CREDITS;
        close();
    }
}

// Rounds to the nearest grid step, with cut points at 13, 37, 67 and 87, then advances one step.
// For example, 40 becomes 50 then 75, 95 becomes 100 then 0, and 10 becomes 0 then 25.
void OptionsMenu::nextVolumeStep(s32& percent) {
    if (percent < 13)
        percent = 0;
    else if (percent < 37)
        percent = 25;
    else if (percent < 67)
        percent = 50;
    else if (percent < 87)
        percent = 75;
    else
        percent = 100;
    percent = percent == 100 ? 0 : percent + 25;
}

// Unlike nextVolumeStep there is no 0 step: anything below 37, including 0, becomes 25.
void OptionsMenu::roundToVolumeStep(s32& percent) {
    if (percent < 37)
        percent = 25;
    else if (percent < 67)
        percent = 50;
    else if (percent < 87)
        percent = 75;
    else
        percent = 100;
}

void OptionsMenu::stepMusicVolume() {
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    // Read before the step, so that a change from off to on can be detected after updateMusicOn.
    const bool wasOn = store->musicOn;
    nextVolumeStep(store->musicVolume);
    store->updateMusicOn();
    audio::AudioManager* sound = audio::AudioManager::getInstance();
    if (store->musicOn) {
        // Music restarts only when it was off. From the main menu that means the title music; from
        // a level it means the playLevelMusic callback, if it is set.
        if (!wasOn) {
            if (fromMainMenu) {
                if (sound)
                    sound->playTitleMusic(audio::TITLE_MUSIC);
            } else if (playLevelMusic) {
                playLevelMusic();
            }
        }
        musicChanged = true;
    } else {
        if (sound)
            sound->stop(audio::Music);
        musicChanged = false;
    }
    // Jingles follow the music volume; a volume of 75, for example, gives 0.75.
    const f32 volume = f32(store->musicVolume) / 100.0f;
    if (sound) {
        sound->setVolume(audio::Music, volume);
        sound->setVolume(audio::Jingles, volume);
    }
    updateValueImages();
}

void OptionsMenu::stepEffectsVolume() {
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    nextVolumeStep(store->sfxVolume);
    store->updateSfxOn();
    const f32 volume = f32(store->sfxVolume) / 100.0f;
    if (audio::AudioManager* sound = audio::AudioManager::getInstance()) {
        // Ambient sound follows the effects volume. The cue plays after the new volume is set.
        sound->setVolume(audio::Effects, volume);
        sound->setVolume(audio::Ambient, volume);
    }
    playCue(audio::CUE_POSITIVE_BLEEP);
    updateValueImages();
}

ControlsMenu* OptionsMenu::getCapturingControls() const {
    // Null unless the controls menu exists and is waiting for a key.
    return controls && controls->isCapturing() ? controls : nullptr;
}

} // namespace pibwren::menu
