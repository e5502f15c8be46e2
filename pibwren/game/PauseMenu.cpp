/*
 * Runs the in-game pause menu: `show` opens it, `update` runs every frame and returns true once it
 * has finished, and each button handler records a choice and starts the close animation. When
 * closing ends, `onClosed` acts on the choice: restart, wildcard, quit and resume end the menu,
 * while options and exit game hand control to the shared options menu or the confirmation menu,
 * which `update` drives before reopening this one. While shown, the world's darkness, blur and HUD
 * alpha fade towards the paused look and back.
 */
#include <algorithm>
#include <map>
#include <string>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/menu/LevelTextDatabase.h"
#include "pibwren/menu/OptionsMenu.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/utils/Config.h"
#include "platform/online/Online.h"
#include "qx/steam/Achievements.h"

namespace pibwren::game {

using menu::MenuSprite;
using qx::math::Point2;

namespace {

// A button's label key and the string table it is looked up in.
struct ButtonDesc {
    const char* key;
    s32 sheet;
};

// Entry i labels buttons[i], so the order must follow the button index constants.
const ButtonDesc BUTTONS[PauseMenu::BUTTON_COUNT] = {
    {"INGAMEMENU_CONTINUE", loc::TABLE_INGAME}, {"INGAMEMENU_RESTART", loc::TABLE_INGAME},
    {"INGAMEMENU_WILDCARD", loc::TABLE_INGAME}, {"MAINMENU_OPTIONS", loc::TABLE_MENU},
    {"MAINMENU_ACHIEVEMENTS", loc::TABLE_MENU}, {"MAINMENU_EXITGAME", loc::TABLE_MENU},
    {"INGAMEMENU_QUIT", loc::TABLE_INGAME},
};

// Indexed by world - 1 for worlds 1 to 5.
const char* const WORLD_KEYS[] = {"WORLD_FORESTFALLS", "WORLD_CREEPYCASTLE", "WORLD_SLIMYSEWER",
                                  "WORLD_BUBBLEBARRAGE", "WORLD_TESTLAB"};

// Plays even with sound effects turned off, unlike playGatedCue; silent only without an audio
// manager.
void playCueAlways(s32 cue) {
    if (audio::AudioManager* audio = audio::AudioManager::getInstance())
        audio->playCue(cue);
}

// "<world>, <tab> <number>" for the level in play.
std::u16string headerText(const levels::LevelID& id) {
    // A world outside 1 to 5 gets no name, so the text starts with the separator.
    std::u16string text;
    if (id.world >= 1 && id.world <= 5)
        text = menu::Menu::getText(WORLD_KEYS[id.world - 1], loc::TABLE_MENU);
    text += u", ";
    s32 number = id.levelNumber;
    if (id.levelType == levels::LEVEL_BONUS) {
        text += menu::Menu::getText("LEVELMENU_TAB_BONUS", loc::TABLE_MENU);
    } else {
        const progress::ProgressStore* store = progress::getProgressStore();
        // Without a progress store, normal equals the level number, so the normal tab is always
        // chosen.
        const s32 normal = store ? store->getNormalLevelCount(id.world) : number;
        if (number <= normal) {
            text += menu::Menu::getText("LEVELMENU_TAB_NORMAL", loc::TABLE_MENU);
        } else {
            text += menu::Menu::getText("LEVELMENU_TAB_HARD", loc::TABLE_MENU);
            // Hard levels are numbered after the normal ones: with 5 normal levels, level 7 shows
            // as hard 2.
            number -= normal;
        }
    }
    text += u" ";
    for (const char c : std::to_string(number))
        text.push_back(char16_t(c));
    return text;
}

} // namespace

PauseMenu::PauseMenu(GameWorld& world_, InGameMenus& holder_)
    : world(&world_), holder(&holder_), options(world_.host.getOptionsMenu()) {
    attachmentOffset = utils::getConfigPoint("pib.menu.pause_menu.attachment_offset");
    const bool testLevel = inTestLevel();
    registerCallback(&buttons[BUTTON_CONTINUE], [this](MenuSprite* item) { onContinue(item); });
    registerCallback(&buttons[BUTTON_RESTART], [this](MenuSprite* item) { onRestart(item); });
    registerCallback(&buttons[BUTTON_OPTIONS], [this](MenuSprite* item) { onOptions(item); });
    registerCallback(&buttons[BUTTON_EXIT_GAME], [this](MenuSprite* item) { onExitGame(item); });
    // In a test level wildcard, quit and achievements get no callback.
    if (!testLevel) {
        registerCallback(&buttons[BUTTON_WILDCARD], [this](MenuSprite* item) { onWildcard(item); });
        registerCallback(&buttons[BUTTON_QUIT], [this](MenuSprite* item) { onQuit(item); });
        registerCallback(&buttons[BUTTON_ACHIEVEMENTS], [this](MenuSprite* item) { onAchievements(item); });
    }

    const levels::LevelID& id = world->levelId;
    const progress::ProgressStore* store = progress::getProgressStore();
    if (!testLevel && store) {
        bool open = true;
        // Only standard and bonus levels are checked for completion; other types count as open.
        if (id.levelType == levels::LEVEL_STANDARD || id.levelType == levels::LEVEL_BONUS)
            open = !store->isCompleted(id);
        const menu::LevelTextDatabase* texts = world->host.getLevelTexts();
        wildcardAvailable = open && store->hasWildcards() && (!texts || texts->allowsWildcard(id)) &&
                            !store->isWildcardUsed(id);
    }
    // Either name loads into wildcardImage, so the attachment below shows whichever matches
    // availability.
    std::map<std::string, sprites::SpriteSheet*> sheets{
        {wildcardAvailable ? "wildcard" : "wildcard_unavailable", &wildcardImage}};
    loadImageSheets(sheets);

    makeHeader("", header, menu::FROM_RIGHT);
    if (!testLevel)
        header.setText(headerText(id));
    for (s32 i = 0; i < BUTTON_COUNT; ++i) {
        MenuSprite& button = buttons[size_t(i)];
        // The last argument is wildcardAvailable for the wildcard button, and false only for quit
        // in a test level.
        if (i == BUTTON_WILDCARD)
            makeButtonWithAttachment({0, 0}, BUTTONS[i].key, button, menu::FROM_RIGHT, BUTTONS[i].sheet,
                                     wildcardAvailable);
        else
            makeNormalButton({0, 0}, BUTTONS[i].key, button, menu::FROM_RIGHT, BUTTONS[i].sheet,
                             i != BUTTON_QUIT || !testLevel);
    }
    // The achievements page needs the platform's overlay.
    const platform::online::Utils* platformUtils = platform::online::utils();
    if (!platformUtils || !platformUtils->isOverlayEnabled())
        buttons[BUTTON_ACHIEVEMENTS].setEnabled(false);
    if (wildcardImage.texture) {
        MenuSprite& button = buttons[BUTTON_WILDCARD];
        const s32 w = wildcardImage.texture->getWidth(), h = wildcardImage.texture->getHeight();
        // Right-aligned in the button and centred vertically: a 200 × 50 button with a 40 × 30
        // image and zero offset puts it at (160, 10).
        button.setAttachment(&wildcardImage, {attachmentOffset.x + button.getWidth() - w,
                                              attachmentOffset.y + (button.getHeight() - h) / 2});
    }
    // Positions come first; the header is then added ahead of the buttons in index order.
    updateLayout();
    clearItems();
    addItem(&header);
    for (MenuSprite& button : buttons)
        addItem(&button);
}

PauseMenu::~PauseMenu() {
    // The shared options menu outlives the level.
    if (options)
        options->playLevelMusic = nullptr;
}

bool PauseMenu::inTestLevel() const { return world->levelId.levelType == levels::LEVEL_TEST; }

void PauseMenu::show(s32 resume) {
    // The state restored through setState when the menu closes without a leaving choice.
    resumeState = resume;
    choice = NONE;
    shown = true;
    closed = closing = false;
    if (options)
        options->musicChanged = false;
    select(&buttons[BUTTON_CONTINUE], false);
    open();
}

void PauseMenu::updateLayout() {
    layoutHeader(header);
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const s32 spacing = hive->getInteger("pib.menu.text_block_spacing");
    const s32 stagger = hive->getInteger("pib.menu.anim_stagger");
    const Point2 size = menu::getMenuImageSize(menu::MENU_IMAGE_GENERIC_BUTTON);
    const s32 step = size.x + 5;
    const Point2 screen = getScreenSize();
    // Rows of two in button order: the last row holds quit alone.
    s32 y = (screen.y - 3 * spacing - size.y) / 2;
    for (s32 row = 0; row * 2 < BUTTON_COUNT; ++row) {
        const s32 first = row * 2;
        const bool pair = first + 1 < BUTTON_COUNT;
        // A pair is size.x + step wide and a single button size.x, each centred.
        const s32 x = (screen.x - size.x - (pair ? step : 0)) / 2;
        for (s32 k = 0; k < (pair ? 2 : 1); ++k) {
            MenuSprite& button = buttons[size_t(first + k)];
            button.menuX = x + k * step;
            button.menuY = y;
            // Each row starts sliding one stagger later than the row above.
            button.slideDelay = button.delayCounter = row * stagger;
        }
        y += spacing;
    }
    confirmation.updateLayout();
    if (options)
        options->updateLayout();
}

void PauseMenu::playGatedCue(s32 cue) const {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Without a progress store the cue plays.
    if (!store || store->sfxOn)
        playCueAlways(cue);
}

void PauseMenu::resumeMusic() {
    // After a music change in the options the volume comes from the stored percentage (80 gives
    // 0.8) with musicFade 0; otherwise musicFade is 1 and the volume starts at 0.
    if (options && options->musicChanged) {
        world->musicFade = 0;
        const progress::ProgressStore* store = progress::getProgressStore();
        world->musicVolume = store ? f32(store->musicVolume) / 100.0f : 1.0f;
    } else {
        world->musicFade = 1;
        world->musicVolume = 0.0f;
    }
}

void PauseMenu::closeWith(s32 cue, s32 newChoice, bool resume) {
    playGatedCue(cue);
    if (resume)
        resumeMusic();
    // closing switches update to the fade-out branch; choice is what onClosed acts on.
    closing = true;
    choice = newChoice;
    close();
}

// NONE reaches onClosed's default case and restores the saved state.
void PauseMenu::onContinue(MenuSprite*) { closeWith(audio::CUE_POSITIVE_BLEEP, NONE, true); }

void PauseMenu::onRestart(MenuSprite*) {
    world->playScreenEffect("level_end");
    closeWith(audio::CUE_POSITIVE_BLEEP, RESTART, false);
}

void PauseMenu::onWildcard(MenuSprite*) { closeWith(audio::CUE_POSITIVE_BLEEP, WILDCARD, false); }

void PauseMenu::onQuit(MenuSprite*) { closeWith(audio::CUE_POSITIVE_BLEEP, QUIT, false); }

void PauseMenu::onOptions(MenuSprite*) {
    // Without the shared options menu there is nothing to open.
    if (!options)
        return;
    playCueAlways(audio::CUE_POSITIVE_BLEEP);
    // closing stays false, so the darkness keeps its paused level while the options menu is open.
    choice = OPTIONS;
    close();
}

void PauseMenu::onExitGame(MenuSprite*) {
    playCueAlways(audio::CUE_POSITIVE_BLEEP);
    // onClosed shows the exit confirmation instead of ending the menu.
    choice = EXIT_GAME;
    close();
}

void PauseMenu::onAchievements(MenuSprite*) {
    playCueAlways(audio::CUE_POSITIVE_BLEEP);
    if (qx::steam::Achievements* achievements = qx::steam::Achievements::getInstance())
        achievements->showAchievements();
}

bool PauseMenu::update() {
    // Any state other than OPEN or CLOSED means the options menu has finished; it is marked closed
    // and this menu reopens on the options button.
    if (options && options->state != menu::OptionsMenu::CLOSED) {
        if (options->state == menu::OptionsMenu::OPEN) {
            options->update();
        } else {
            options->state = menu::OptionsMenu::CLOSED;
            open();
            select(&buttons[BUTTON_OPTIONS], false);
            choice = NONE;
        }
    } else {
        switch (confirmation.state) {
        case menu::ConfirmationMenu::NOT_SHOWN:
            // isSettled keeps a press during the open or close animation from closing the menu;
            // returning early skips this frame's fade step.
            if (isSettled() && (world->input.menuOpen.pressed || world->input.menuBack.pressed)) {
                closeWith(audio::CUE_NEGATIVE_BLEEP, RESUME, true);
                return false;
            }
            Menu::update();
            break;
        case menu::ConfirmationMenu::OPEN:
            confirmation.update();
            break;
        // Yes saves progress before asking the host to quit.
        case menu::ConfirmationMenu::ANSWERED_YES:
            confirmation.state = menu::ConfirmationMenu::NOT_SHOWN;
            if (progress::ProgressStore* store = progress::getProgressStore())
                store->save();
            world->host.setFlowState(GameWorld::EXIT_QUIT);
            choice = NONE;
            break;
        case menu::ConfirmationMenu::ANSWERED_NO:
            confirmation.state = menu::ConfirmationMenu::NOT_SHOWN;
            open();
            select(&buttons[BUTTON_EXIT_GAME], false);
            choice = NONE;
            break;
        default:
            break;
        }
    }
    const s32 fade = GameWorld::getFadeSpeed();
    if (!closing) {
        // Darkness rises by the fade speed up to 70 while open and falls to 0 while closing.
        world->darkness = std::clamp(world->darkness + fade, 0, 70);
        world->fadeInBlur();
        world->changeHudAlpha(-40);
    } else {
        world->darkness = std::clamp(world->darkness - fade, 0, 255);
        // On the frame it acted the choice is already cleared.
        const s32 acted = closed ? closedChoice : choice;
        // Blur is kept for restart, quit and exit game.
        if (acted != QUIT && acted != RESTART && acted != EXIT_GAME)
            world->fadeOutBlur();
        world->changeHudAlpha(40);
    }
    // True only after onClosed handled a choice that ends the menu.
    return closed;
}

void PauseMenu::render() {
    // Menu sprites, then the options menu, then the confirmation sprites, in that order.
    for (MenuSprite* sprite : sprites)
        sprite->render(255);
    if (options && options->state != menu::OptionsMenu::CLOSED)
        options->render();
    if (confirmation.state != menu::ConfirmationMenu::NOT_SHOWN)
        for (MenuSprite* sprite : confirmation.sprites)
            sprite->render(255);
}

void PauseMenu::onClosed() {
    // Kept for update's blur test after choice is cleared below.
    closedChoice = choice;
    switch (choice) {
    case RESTART:
        world->requestRestart(false);
        break;
    case WILDCARD:
        world->finishLevel(true);
        break;
    case QUIT:
        world->leaveLevel();
        break;
    case OPTIONS:
        if (options) {
            // Cleared in the destructor, since it captures the world pointer.
            options->playLevelMusic = [w = world] { w->playLevelMusic(); };
            options->open(false);
        }
        // Returns without setting closed, so the menu stays shown and update drives the submenu.
        return;
    case EXIT_GAME:
        confirmation.show(std::string("EXITMENU_TITLE"));
        return;
    default:
        // NONE and RESUME return the world to the state saved by show.
        world->setState(resumeState);
        break;
    }
    shown = false;
    closed = true;
    choice = NONE;
    holder->active = InGameMenus::NONE;
}

} // namespace pibwren::game
