/*
 * Drives the game's front end. enter loads scenery and panel images, builds every screen's items,
 * picks the first screen and starts the fade-in. Each screen is a set of items that showScreen
 * puts into the menu; goToScreen slides the current set out, and once the slide ends
 * stepTransition replaces screen with nextScreen and slides the new set in. update runs once per
 * frame and handles fades, tab keys, the options screen's result, the fades to quit or credits,
 * and the camera pan that starts a level. render draws the scenery, the menu items, the options
 * screen and a black fade quad, while the constructor and destructor put textEntryWindowProc at
 * the head of the window's handler chain and later restore the previous handler.
 */
#include "pibwren/menu/PibMenu.h"

#include <algorithm>
#include <cmath>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/shoebox/Shoebox.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/host/Host.h"
#include "platform/online/Online.h"
#include "platform/input/VirtualKeys.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/input/KeyboardController.h"

namespace pibwren::menu {

namespace {

// Set by setOptionsScreenFactory; the options screen is made from it only when it is set and no
// screen exists yet.
OptionsScreenFactory gOptionsFactory;

s32 clampAlpha(s32 value) { return std::clamp(value, 0, 255); }

// A configured fade speed below 1 would leave a fade where it is.
s32 fadeStep(s32 speed) { return std::max(speed, 1); }

// Full volume when there is no progress store; otherwise the stored percent, so 80 gives 0.8.
f32 musicVolume() {
    const progress::ProgressStore* store = progress::getProgressStore();
    return store ? f32(store->musicVolume) / 100.0f : 1.0f;
}

} // namespace

// The menu whose name entry the window handler serves (PibMenuProfiles.cpp).
void registerTextEntryMenu(PibMenu* menu);

void setOptionsScreenFactory(OptionsScreenFactory factory) { gOptionsFactory = std::move(factory); }

// Orders by level type, then world, then level number. The name string is not compared, so IDs
// that differ only in it share one rule.
bool BonusRuleOrder::operator()(const levels::LevelID& a, const levels::LevelID& b) const {
    if (a.levelType != b.levelType)
        return a.levelType < b.levelType;
    if (a.world != b.world)
        return a.world < b.world;
    return a.levelNumber < b.levelNumber;
}

// Indexed by the PANEL_ constants, so the order must match them.
const char* const PibMenu::panelNames[PANEL_COUNT] = {
    "text_panel",     "square_button", "level_panel",  "tab",  "locked",       "solved",
    "wildcard",       "level_locked",  "level_solved", "level_wildcard", "special_locked", "edit",
    "edit_disabled",  "off",           "off_disabled", "more_games",
};

PibMenu::PibMenu(main::GameFlow& flow) : gameFlow(&flow) {
    registerTextEntryMenu(this);
    // Name entry reads characters at the head of the main window's handler chain.
    window_ = platform::host::getHWND();
    previousHandler_ = platform::host::getMessageHandler(window_);
    // If there is no handler to chain to, or installing fails, window_ is cleared so that the
    // destructor restores nothing.
    if (previousHandler_) {
        if (!platform::host::setMessageHandler(window_, &PibMenu::textEntryWindowProc))
            previousHandler_ = nullptr;
    }
    if (!previousHandler_)
        window_ = nullptr;
    // The game's start applies the current profile's full-screen setting.
    windowFromUnknownSettings = progress::areSettingsUnknown();
    fadeOutSpeed = utils::getConfigHive()->getInteger("pib.menu.fadeout_speed");
    worldNameKeys = {"WORLD_FORESTFALLS", "WORLD_CREEPYCASTLE", "WORLD_SLIMYSEWER", "WORLD_BUBBLEBARRAGE",
                     "WORLD_TESTLAB"};
    registerCallbacks();
    levelTexts.load("localization/leveltext.xml");

    // Every bonus level asks for membership of the community group; the
    // third of the forest brings the T-shirt.
    bonusRules[levels::LevelID(1, 3, levels::LEVEL_BONUS, "")] = {&PibMenu::isCommunityGroupMember,
                                                                   &PibMenu::showBonusLockedText,
                                                                   &PibMenu::unlockTshirtAchievement};
    // emplace never replaces an existing key. The forest's third bonus level therefore keeps the
    // T-shirt rule set above, and every other bonus level gets the plain membership rule.
    if (const progress::ProgressStore* store = progress::getProgressStore())
        for (s32 world = 1; world <= 5; ++world)
            for (s32 level = 1; level <= store->getBonusLevelCount(world); ++level)
                bonusRules.emplace(levels::LevelID(world, level, levels::LEVEL_BONUS, ""),
                                   BonusLevelRule{&PibMenu::isCommunityGroupMember, &PibMenu::showBonusLockedText,
                                                  nullptr});
}

PibMenu::~PibMenu() {
    unloadResources();
    deleteWorldScenery();
    optionsMenu.reset();
    layout.reset();
    // The previous handler is restored only while ours is still at the head; if another handler
    // was installed over it, the chain is left alone.
    if (window_ && previousHandler_ &&
        platform::host::getMessageHandler(window_) == &PibMenu::textEntryWindowProc)
        platform::host::setMessageHandler(window_, previousHandler_);
    registerTextEntryMenu(nullptr);
}

// ------------------------------------------------------------------ entry

void PibMenu::enter(s32 reason) {
    // Entering for a test level only makes sure the options screen exists; nothing is loaded and
    // the flow state is left unchanged.
    if (reason == main::GameFlow::ENTRY_TEST_LEVEL) {
        if (!optionsMenu && gOptionsFactory)
            optionsMenu = gOptionsFactory(*this);
        return;
    }
    unloadResources();
    previousTabKey.reset();
    nextTabKey.reset();

    progress::ProgressStore* store = progress::getProgressStore();
    // The marker of a level that was being started when the program ended.
    bool levelStarted = false;
    if (store) {
        // Read and cleared here, so the marker counts for one entry only; enterFirstScreen then
        // opens the level list for it.
        levelStarted = store->reservedFlag;
        store->reservedFlag = false;
        if (store->isEndingDue()) {
            const s32 last = store->getHardLevelCount(4) > 0 ? store->getNormalLevelCount(5)
                                                             : store->getLevelCount(levels::LEVEL_STANDARD, 4);
            // The chosen level number is at least 1, even when the count is 0.
            store->setCurrentLevel(levels::LevelID(4, std::max(last, 1), levels::LEVEL_STANDARD, ""));
        }
    }
    shownWorld = store ? store->currentWorld : 1;
    fadeSpeed = utils::getConfigHive()->getInteger("pib.menu.transition_fade_speed");
    editing = false;
    suppressTextInput = false;
    pendingHighSurrogate_ = 0;
    fullscreenQuad = &gameFlow->fadeQuad;

    loadWorldScenery();
    loadPanelImages();

    if (auto* particles = qx::engine::particles::ParticleManager::getInstance()) {
        // One cursor effect follows the pointer, however often the menu is entered.
        particles->removeTriggers("cursor");
        particles->createTrigger("fx/particles/effects/cursor.trigger", gameFlow->getPointerObject(), 1.0f, ~0u,
                                 -1);
        particles->trigger("cursor", qx::engine::particles::TriggerType_Start);
    }

    // The layout is made once, with the screen size at the first entry.
    if (!layout) {
        const qx::math::Point2 size = getScreenSize();
        layout = std::make_unique<MenuLayout>(size.x, size.y, panels[PANEL_MORE_GAMES], panels[PANEL_SQUARE_BUTTON],
                                              panels[PANEL_TEXT]);
    }
    lastWidth = getScreenSize().x;
    lastHeight = getScreenSize().y;
    if (!optionsMenu && gOptionsFactory)
        optionsMenu = gOptionsFactory(*this);
    buildScreens();

    musicFadeIn = reason != main::GameFlow::ENTRY_AFTER_LEVEL;
    nextScreen = SCREEN_NONE;
    previousScreen = SCREEN_NONE;
    enterFirstScreen(reason, levelStarted);

    fadeAlpha = 255;
    // With the fade-in, music starts at 0, and setMusicFade in update raises it as fadeAlpha falls
    // from 255 to 0.
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->setVolume(audio::Music, musicFadeIn ? 0.0f : musicVolume());
    if (reason == main::GameFlow::ENTRY_AFTER_CREDITS || reason == main::GameFlow::ENTRY_AFTER_LEVEL)
        playTitleMusic();

    const levels::LevelID current = getCurrentLevel();
    // The level tab follows the current level: bonus levels open tab 2, other non-standard types
    // tab 3, standard levels numbered past the world's normal count tab 1, and the rest tab 0.
    s32 tab = 0;
    if (current.levelType == levels::LEVEL_BONUS)
        tab = 2;
    else if (current.levelType != levels::LEVEL_STANDARD)
        tab = 3;
    else if (store && current.levelNumber > store->getNormalLevelCount(current.world))
        tab = 1;
    setLevelTab(tab, false);

    showScreen(false);
    gameFlow->setState(main::GameFlow::STATE_MENU);
}

void PibMenu::enterFirstScreen(s32 reason, bool levelStarted) {
    progress::ProgressStore* store = progress::getProgressStore();
    // Shows a text screen with the given menu-table text and makes next the current screen.
    auto message = [this](const char* key, s32 next) {
        setTextScreenText(getText(key, loc::TABLE_MENU));
        screen = next;
    };
    // Checked in priority order: a due ending, a finished game, a newly opened bonus world, then
    // the reason for entering.
    if (store && store->isEndingDue()) {
        message("CONGRATSMENU_NORMAL_TEXT", SCREEN_CONGRATS_ENDING);
    } else if (store && store->isGameComplete()) {
        message("CONGRATSMENU_TEXT", SCREEN_CONGRATS_ALL);
    } else if (s32 world = 0; store && store->findNewBonusWorld(&world)) {
        // Opened by progress, the levels may still ask for something the
        // player lacks (membership of the community group): say so.
        const bool locked = isLockedByRule(findBonusRule(levels::LevelID(world, 1, levels::LEVEL_BONUS, "")));
        message(locked ? "BONUS_UNLOCK_MEMBERS" : "BONUS_UNLOCK", SCREEN_BONUS_UNLOCKED);
    } else if (reason == main::GameFlow::ENTRY_AFTER_LEVEL) {
        // Only one wildcard notice is shown per entry, the used notice before the returned one,
        // and its flag is cleared so it appears once.
        if (store && store->wildcardUsedNotice) {
            store->wildcardUsedNotice = false;
            message("WILDCARD_USED", SCREEN_WILDCARD_USED);
        } else if (store && store->wildcardReturnedNotice) {
            store->wildcardReturnedNotice = false;
            message("WILDCARD_RETRIEVED", SCREEN_WILDCARD_RETRIEVED);
        } else {
            screen = SCREEN_LEVELS;
        }
    } else if (reason == main::GameFlow::ENTRY_AFTER_CREDITS) {
        screen = SCREEN_OPTIONS;
    } else if (reason == main::GameFlow::ENTRY_AFTER_SPLASH) {
        if (levelStarted) {
            screen = SCREEN_LEVELS;
        } else if (progress::countProfiles() == 1 &&
                   progress::getCurrentProfileIndex() < progress::PROFILE_SLOTS) {
            screen = SCREEN_MAIN;
        } else {
            progress::selectProfile(progress::NO_PROFILE);
            screen = SCREEN_PROFILES;
        }
    } else {
        screen = SCREEN_MAIN;
    }
}

// ------------------------------------------------------------------ screens

void PibMenu::showScreen(bool slideOut) {
    clearItems();
    const bool slideIn = !slideOut;
    switch (screen) {
    case SCREEN_MAIN:
        for (MenuSprite* item : {&mainTitle, &startButton, &optionsButton, &profilesButton, &levelEditorButton,
                                 &moreGamesButton, &exitButton})
            addItem(item);
        // A selection is made only while sliding in; during a slide-out the items are listed just
        // so they slide away.
        if (slideIn) {
            if (previousScreen == SCREEN_PROFILES)
                select(&profilesButton, false);
            else if (previousScreen == SCREEN_OPTIONS)
                select(&optionsButton, false);
            else
                select(&startButton, false);
        }
        break;
    case SCREEN_PROFILES: {
        addItem(&profileTitle);
        const s32 current = progress::getCurrentProfileIndex();
        for (s32 k = 0; k < 4; ++k) {
            if (slideIn) {
                setProfileButtonText(k, getProfileLabel(k), false);
            }
            addItem(&profileButtons[size_t(k)]);
            addItem(&editButtons[size_t(k)]);
            addItem(&eraseButtons[size_t(k)]);
        }
        if (slideIn)
            setProfileButtonsEnabled(true);
        if (slideIn && current >= 0 && current < 4)
            select(&profileButtons[size_t(current)], false);
        addBackButton();
        // Back is offered only when a profile is current, so a player without one has to pick one.
        backButton->visible = current >= 0 && current < progress::PROFILE_SLOTS;
        break;
    }
    case SCREEN_OPTIONS:
        // The options screen adds no items of its own; the options menu slides itself in.
        if (slideIn && optionsMenu)
            optionsMenu->open(true);
        break;
    case SCREEN_WORLDS: {
        const progress::ProgressStore* store = progress::getProgressStore();
        const qx::math::Point2 offset = utils::getConfigPoint("pib.menu.world_menu.attachment_offset");
        if (slideIn && store) {
            for (s32 w = 1; w <= 5; ++w) {
                MenuSprite& button = worldButtons[size_t(w - 1)];
                if (!button.active)
                    continue;
                sprites::SpriteSheet* image = nullptr;
                const bool unlocked = store->isWorldAvailable(w, store->currentLevelType);
                // One mark per world: a wildcarded level wins over solved, and solved wins over
                // locked.
                if (store->worldHasWildcardedLevel(w))
                    image = panel(PANEL_WILDCARD);
                else if (store->isWorldComplete(w, true))
                    image = panel(PANEL_SOLVED);
                else if (!unlocked)
                    image = panel(PANEL_LOCKED);
                const qx::math::Point2 textOffset = utils::getConfigPoint("pib.menu.normal_button.text_offset");
                if (image && image->texture) {
                    const s32 left = button.getWidth() - image->frameWidth + offset.x;
                    button.setAttachment(image, {left, (button.getHeight() - image->frameHeight) / 2 + offset.y});
                    // The name is centred in the room the mark leaves, clear of the arrow and the mark.
                    const s32 margin = utils::getConfigHive()->getInteger("pib.menu.normal_button.text_margin");
                    // For example, a 300-wide button, a 60-wide mark and offset.x -10 put the mark
                    // at 230; with a margin of 20, the text moves by (20 + 230 - 300) / 2 = -25.
                    button.setTextOffset({textOffset.x + (margin + left - button.getWidth()) / 2, textOffset.y});
                } else {
                    button.setAttachment(nullptr, {0, 0});
                    button.setTextOffset(textOffset);
                }
                // A locked world keeps its lock mark but still reacts: choosing it
                // tells what opens it.
                button.setEnabled(true);
                // Locked or not, the current world keeps the selection.
                if (w == store->currentWorld)
                    select(&button, false);
            }
        }
        addItem(&worldTitle);
        for (MenuSprite& button : worldButtons)
            if (button.active)
                addItem(&button);
        addBackButton();
        backButton->visible = true;
        break;
    }
    case SCREEN_LEVELS:
        for (MenuSprite* item : {&levelTitle, &levelPanel, &controlsTip, &tabButtons[0], &tabButtons[1],
                                 &tabButtons[2]})
            addItem(item);
        collectLevelButtons();
        addBackButton();
        backButton->visible = true;
        if (slideIn) {
            refreshControlsTip();
            selectCurrentLevelButton(false);
        }
        break;
    case SCREEN_LEVEL_TEXT:
    case SCREEN_WORLD_LOCKED:
    case SCREEN_BONUS_LOCKED:
    case SCREEN_CONGRATS_ENDING:
    case SCREEN_CONGRATS_ALL:
    case SCREEN_BONUS_UNLOCKED:
    case SCREEN_WILDCARD_USED:
    case SCREEN_WILDCARD_RETRIEVED:
        showTextScreenItems(slideOut);
        break;
    case SCREEN_ERASE:
        addItem(&eraseTitle);
        addItem(&yesButton);
        addItem(&noButton);
        // "No" is the default answer: a stray Return must not erase a profile.
        if (slideIn)
            select(&noButton, false);
        break;
    case SCREEN_LEVEL_EDITOR:
        addItem(&editorTitle);
        addItem(&editorPanel);
        addItem(&editorStartButton);
        // The editor is not part of the game: the player must be able to turn back.
        addBackButton();
        backButton->visible = true;
        break;
    case SCREEN_START_LEVEL:
        // A negative fadeAlpha tells panCameraToLevel to pan. This screen adds no items, so
        // settled becomes true.
        fadeAlpha = -2;
        if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
            particles->trigger("cursor", qx::engine::particles::TriggerType_Stop);
        break;
    default:
        break;
    }
    // The profile and level screens keep their own slide delays; the other screens get the
    // stagger.
    if (screen != SCREEN_PROFILES && screen != SCREEN_LEVELS)
        applyAnimStagger();
    startSlide(slideOut ? SLIDING_OUT : SLIDING_IN);
    // A screen with no items has nothing to wait for.
    settled = sprites.empty();
    // Phase 1 marks a slide-out, which stepTransition follows with the next screen; phase 0 marks
    // a slide-in.
    transitionPhase = slideOut ? 1 : 0;
}

void PibMenu::showTextScreenItems(bool slideOut) {
    if (screen == SCREEN_BONUS_LOCKED) {
        if (!slideOut) {
            const qx::math::Point2 pos{0, 0};
            makeNormalButton(pos, "JOIN_BUTTON", joinButton, FROM_RIGHT, loc::TABLE_MENU, true);
            // The platform joins the group without an overlay (openCommunityPage).
            joinButton.setEnabled(platform::online::friends() != nullptr);
            // Centred under the text block and moved by the configured offsets.
            joinButton.menuX = (getScreenSize().x - joinButton.getWidth()) / 2 +
                               utils::getConfigHive()->getInteger("pib.menu.join_button.offset_x");
            joinButton.menuY = textBlock.menuY + textBlock.getHeight() +
                               utils::getConfigHive()->getInteger("pib.menu.join_button.offset_y");
        }
        addItem(&joinButton);
    }
    if (screen == SCREEN_LEVEL_TEXT || screen == SCREEN_BONUS_LOCKED) {
        addBackButton();
        backButton->visible = true;
    }
    addItem(&textTitle);
    addItem(&textBlock);
    // On a slide-out only the items are listed; the texts stay as they are.
    if (slideOut)
        return;
    std::u16string title;
    switch (screen) {
    case SCREEN_LEVEL_TEXT:
        // The title is looked up through the level's entry in levelTexts, from the help-text
        // table.
        title = getText(levelTexts.getTitle(getCurrentLevel()), loc::TABLE_HELPTEXT);
        break;
    case SCREEN_WORLD_LOCKED:
    case SCREEN_BONUS_LOCKED:
        title = getText("TITLE_LOCKED", loc::TABLE_MENU);
        break;
    case SCREEN_WILDCARD_USED:
        title = getText("WILDCARD_USED_TITLE", loc::TABLE_MENU);
        break;
    case SCREEN_WILDCARD_RETRIEVED:
        title = getText("WILDCARD_RETRIEVED_TITLE", loc::TABLE_MENU);
        break;
    default:
        title = getText("CONGRATSMENU_TITLE", loc::TABLE_MENU);
        break;
    }
    textTitle.setText(title);
    fillTextBlock(textBlock);
}

// The current items slide out, and stepTransition changes the screen when the slide ends.
void PibMenu::goToScreen(s32 next) {
    nextScreen = next;
    showScreen(true);
}

bool PibMenu::stepTransition() {
    // Phase 0 means a slide-in has ended, so the menu becomes settled (phase 2).
    if (transitionPhase == 0) {
        transitionPhase = 2;
        nextScreen = SCREEN_NONE;
    } else if (transitionPhase == 1) {
        // Before the screen changes, these text screens are set up again with textBlockFromLeft
        // inverted.
        if (screen == SCREEN_LEVEL_TEXT || screen == SCREEN_WILDCARD_USED || screen == SCREEN_WILDCARD_RETRIEVED)
            setupTextScreen(!textBlockFromLeft);
        previousScreen = screen;
        screen = nextScreen;
        showScreen(false);
    }
    // True only once settled. After a slide-out it returns false, because showScreen sets phase 0
    // for the new slide-in.
    return transitionPhase == 2;
}

// ------------------------------------------------------------------ frame

void PibMenu::update(f32 dt) {
    // Network messages queued by another thread are taken over first, so this frame already shows
    // them.
    applyPendingNetworkMessage();
    if (currentScenery)
        currentScenery->update(dt);
    if (musicFadeIn) {
        // Music rises as the screen fades in; at fadeAlpha 128, for example, it plays at about
        // half the stored volume.
        setMusicFade(fadeAlpha);
        if (clampAlpha(fadeAlpha) == 0)
            musicFadeIn = false;
    }

    using qx::input::KeyboardController;
    const bool tab = KeyboardController::getKeyState(platform::input::VK_TAB).down;
    const bool shift = KeyboardController::getKeyState(platform::input::VK_SHIFT).down;
    // Shift+Tab selects the previous tab; Tab alone selects the next.
    previousTabKey.update(tab && shift);
    nextTabKey.update(tab && !shift);

    const input::InputController* input = getMenuInputController();
    if (screen == SCREEN_LEVELS && isSettled() && !editing) {
        const bool actionHeld = input && input->menuAction.down;
        // Tabs wrap over 0 to 2. The keyboard Tab is ignored while the menu action is held, but
        // the controller's buttons are not.
        if ((input && input->next.pressed) || (nextTabKey.pressed && !actionHeld)) {
            setLevelTab(currentTab >= 2 ? 0 : currentTab + 1, true);
            skipInputOnce = true;
        } else if ((input && input->previous.pressed) || (previousTabKey.pressed && !actionHeld)) {
            setLevelTab(currentTab <= 0 ? 2 : currentTab - 1, true);
            skipInputOnce = true;
        }
    }
    if (editing)
        blinkCaret();

    // The erase question and the locked-world text have no back button; the
    // back key (Escape, Backspace, right-click) still leaves them.
    if ((screen == SCREEN_ERASE || screen == SCREEN_WORLD_LOCKED) && input && input->menuBack.pressed &&
        isSettled() && inputEnabled && !skipInputOnce && !suppressTextInput && !editing)
        back(nullptr);

    bool restoreInput = false;
    bool savedInput = inputEnabled;
    // Input is disabled for this one Menu::update only, then restored to its earlier value.
    if (suppressTextInput) {
        suppressTextInput = false;
        restoreInput = true;
        inputEnabled = false;
    }
    // Becomes false once the current slide has ended, and that is when stepTransition runs below.
    const bool running = Menu::update();
    if (restoreInput)
        inputEnabled = savedInput;

    bool leftOptions = false;
    switch (screen) {
    case SCREEN_OPTIONS: {
        // Without an options screen the result counts as back, so the menu returns to the main
        // screen.
        const s32 result = optionsMenu ? optionsMenu->getResult() : OptionsScreen::RESULT_BACK;
        if (result == OptionsScreen::RESULT_BACK || result == OptionsScreen::RESULT_CREDITS) {
            if (result == OptionsScreen::RESULT_CREDITS) {
                // Under SCREEN_TO_CREDITS the screen fades up from 0 to 255 before the flow
                // changes state.
                fadeAlpha = 0;
                nextScreen = SCREEN_TO_CREDITS;
            } else {
                if (progress::ProgressStore* store = progress::getProgressStore())
                    store->save();
                nextScreen = SCREEN_MAIN;
            }
            // Cleared before leaving, so the same result is not read again on the next visit.
            if (optionsMenu)
                optionsMenu->resetResult();
            showScreen(true);
            // The options screen has no items to slide, so the transition is stepped in this same
            // frame.
            leftOptions = true;
        } else if (optionsMenu) {
            optionsMenu->update();
        }
        if (fadeAlpha > 0)
            fadeAlpha = clampAlpha(fadeAlpha - fadeStep(fadeSpeed));
        break;
    }
    case SCREEN_MAIN:
    case SCREEN_PROFILES:
    case SCREEN_LEVELS:
    case SCREEN_LEVEL_TEXT:
    case SCREEN_WORLD_LOCKED:
    case SCREEN_BONUS_LOCKED:
    case SCREEN_LEVEL_EDITOR:
    case SCREEN_CONGRATS_ENDING:
    case SCREEN_CONGRATS_ALL:
    case SCREEN_BONUS_UNLOCKED:
    case SCREEN_WILDCARD_USED:
    case SCREEN_WILDCARD_RETRIEVED:
        if (fadeAlpha > 0)
            fadeAlpha = clampAlpha(fadeAlpha - fadeStep(fadeSpeed));
        break;
    case SCREEN_QUIT:
    case SCREEN_TO_CREDITS:
        // Fades to black, and the music fades with it; setting screen to SCREEN_NONE makes the
        // state change happen only once.
        if (fadeAlpha >= 255) {
            if (screen == SCREEN_QUIT) {
                stopMusic();
                gameFlow->setState(main::GameFlow::STATE_QUIT);
            } else {
                gameFlow->setState(main::GameFlow::STATE_CREDITS);
            }
            screen = SCREEN_NONE;
        } else {
            fadeAlpha = clampAlpha(fadeAlpha + fadeStep(fadeSpeed));
        }
        setMusicFade(fadeAlpha);
        break;
    case SCREEN_START_LEVEL:
        panCameraToLevel();
        // Returns before stepTransition, because the pan drives this screen.
        return;
    default:
        break;
    }
    if (!running || leftOptions)
        stepTransition();
}

void PibMenu::setMusicFade(s32 alpha) {
    // At alpha 0 music plays at the stored volume and at 255 it is silent; for example, alpha 51
    // with volume 80 gives 204 / 255 × 0.8 = 0.64.
    alpha = clampAlpha(alpha);
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->setVolume(audio::Music, f32(255 - alpha) / 255.0f * musicVolume());
}

void PibMenu::panCameraToLevel() {
    if (!qx::engine::renderer::Renderer::getInstance())
        return;
    qx::engine::scene::CameraPtr camera = gameFlow->currentCamera;
    // Without a camera, the pan ends at the target on its first step.
    qx::math::Vector3 position = camera ? camera->position : qx::math::Vector3(0, panTargetY, 0);
    qx::math::Vector3 target = camera ? camera->target : qx::math::Vector3(0, panTargetY, 0);

    // A fadeAlpha below 0 means the pan is running. -1 marks its end, 0 starts the level, 1 to 254
    // fade out, and 255 enters the game.
    if (fadeAlpha < 0) {
        if (!panMinSpeedRead) {
            // Read once, on the first pan frame.
            panMinSpeed = utils::getConfigHive()->getReal("pib.menu.camera.min_speed");
            panMinSpeedRead = true;
        }
        // An acceleration of 0 (or a missing one) would stop the camera for good.
        const f32 acceleration = panAcceleration > 0.0f ? panAcceleration : 1.0f;
        const f32 y = position.y;
        // Speeds up within easeDistance of the start and slows within easeDistance of the target.
        // For example, speed 4 with acceleration 1.25 becomes 5 near the start and 3.2 near the
        // end.
        if (panStartY - y < easeDistance)
            panSpeed *= acceleration;
        else if (y - panTargetY < easeDistance)
            panSpeed /= acceleration;
        constexpr f32 SPEED_FLOOR = 1.0f;
        // Never drops below panMinSpeed or 1, so the pan always reaches its end.
        panSpeed = std::max({panSpeed, panMinSpeed, SPEED_FLOOR});
        position.y -= panSpeed;
        target.y -= panSpeed;
        // Past the target the camera is clamped to it and the pan ends; fadeAlpha -1 then becomes
        // 0 just below, in this same call.
        if (panTargetY > position.y || !camera) {
            fadeAlpha = -1;
            position.y = panTargetY;
            target.y = panTargetY;
        } else if (audio::AudioManager* audioManager = audio::AudioManager::getInstance()) {
            const f32 span = panStartY - panTargetY;
            // Music falls with the distance left; for example, with start 100, target 0 and the
            // camera at 40, it plays at 0.4 of the stored volume.
            const f32 share = span > 0.0f ? (position.y - panTargetY) / span : 0.0f;
            audioManager->setVolume(audio::Music, std::clamp(share * musicVolume(), 0.0f, 1.0f));
        }
    }

    if (fadeAlpha == -1) {
        fadeAlpha = 0;
    } else if (fadeAlpha == 0) {
        // Music stops and its volume is reset to the stored level for the level.
        if (audio::AudioManager* audioManager = audio::AudioManager::getInstance()) {
            audioManager->stop(audio::Music);
            audioManager->setVolume(audio::Music, musicVolume());
        }
        unloadResources();
        // Every scenery except the current one is freed; the current one stays drawn while the
        // screen fades out.
        for (shoebox::Shoebox*& scenery : sceneries)
            if (scenery != currentScenery) {
                delete scenery;
                scenery = nullptr;
            }
        const progress::ProgressStore* store = progress::getProgressStore();
        const levels::LevelID id = store ? store->getCurrentLevel() : levels::LevelID();
        // A level that cannot start has sent the flow back to the menu already.
        if (!gameFlow->gameWorld || !gameFlow->gameWorld->startLevel(id, false))
            return;
        // Starts the fade-out toward 255.
        fadeAlpha = 1;
    } else if (fadeAlpha >= 255) {
        // At full black the last scenery is freed and the level begins; setting screen to
        // SCREEN_NONE keeps this from running again.
        deleteWorldScenery();
        screen = SCREEN_NONE;
        gameFlow->state = main::GameFlow::STATE_IN_GAME;
        gameFlow->gameWorld->beginLevel(false);
        return;
    } else if (fadeAlpha > 0) {
        fadeAlpha = clampAlpha(fadeAlpha + fadeStep(fadeOutSpeed));
    }

    // Once the game is in play, the camera is left to it.
    if (camera && gameFlow->state != main::GameFlow::STATE_IN_GAME) {
        camera->position = position;
        camera->target = target;
        camera->viewDirty = true;
        camera->update();
    }
}

void PibMenu::render() {
    qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    if (!renderer)
        return;
    // Clamped, so the negative values used during the pan draw no fade.
    const s32 alpha = clampAlpha(fadeAlpha);
    if (currentScenery) {
        currentScenery->renderBackground();
        // The blend mode is reset after each scenery layer, so the HUD starts from mode 0.
        renderer->setBlendMode(0);
        currentScenery->renderForeground();
        renderer->setBlendMode(0);
    }
    renderer->beginHud();
    auto* particles = qx::engine::particles::ParticleManager::getInstance();
    // Particle layer 6 is drawn under the menu items and layer 5 over them.
    if (particles)
        particles->render(6);
    for (MenuSprite* sprite : sprites)
        sprite->render(255);
    if (screen == SCREEN_OPTIONS && optionsMenu)
        optionsMenu->render();
    if (particles)
        particles->render(5);
    const bool fades = screen == SCREEN_MAIN || screen == SCREEN_PROFILES || screen == SCREEN_OPTIONS ||
                       screen == SCREEN_LEVELS || screen == SCREEN_QUIT ||
                       (screen >= SCREEN_LEVEL_EDITOR && screen <= SCREEN_START_LEVEL);
    // The black quad covers only the screens that fade, and is skipped at zero alpha.
    if (fades && alpha != 0 && fullscreenQuad)
        fullscreenQuad->render(qx::engine::renderer::ColorRGBA(0, 0, 0, u8(alpha)));
    renderer->endHud(false);
}

// ------------------------------------------------------------------ audio

void PibMenu::playCueIfAudible(s32 cue) const {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Cues are silent at 0 effects volume; without a store they still play.
    if (store && store->sfxVolume <= 0)
        return;
    playCue(cue);
}

void PibMenu::playTitleMusic() const {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Without a store, the music plays.
    if (store && !store->musicOn)
        return;
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->playTitleMusic(audio::TITLE_MUSIC);
}

void PibMenu::stopMusic() const {
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->stop(audio::Music);
}

void PibMenu::playWorldAmbient(s32 world) const {
    static constexpr s32 ambience[] = {audio::AMBIENT_FOREST_FALLS, audio::AMBIENT_CREEPY_CASTLE,
                                       audio::AMBIENT_SLIMY_SEWER, audio::AMBIENT_BUBBLE_BARRAGE,
                                       audio::AMBIENT_TESTLAB};
    // Worlds 1 to 5 map onto the table; any other world plays nothing.
    if (world < 1 || world > 5)
        return;
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->playAmbient(ambience[world - 1]);
}

void PibMenu::clearParticles() {
    for (shoebox::Shoebox* scenery : sceneries)
        if (scenery)
            scenery->removeParticles();
}

// ------------------------------------------------------------------ network message

void PibMenu::showNetworkMessage(const std::u16string& text) {
    // Called from the request's thread: the main thread takes it over in update.
    std::lock_guard<std::mutex> lock(networkMutex_);
    // A newer message replaces one that has not been taken over yet.
    queuedNetworkMessage_ = text;
    networkMessageQueued_ = true;
}

void PibMenu::applyPendingNetworkMessage() {
    std::u16string text;
    {
        std::lock_guard<std::mutex> lock(networkMutex_);
        if (!networkMessageQueued_)
            return;
        networkMessageQueued_ = false;
        // The text is swapped out under the lock; the rest runs unlocked.
        text.swap(queuedNetworkMessage_);
    }
    // Text that matches what is already shown changes nothing.
    if (text == networkMessage)
        return;
    networkMessage = text;
    // Only the hidden level's text screen shows the network message. Its text is rebuilt, and
    // firstLine is kept across the rebuild so the reader stays on the same line.
    if (screen == SCREEN_LEVEL_TEXT && getCurrentLevel() == levels::LevelID::hiddenLevel()) {
        const std::string key = levelTexts.getText(getCurrentLevel());
        const u32 first = firstLine;
        setTextScreenText(key.empty() ? std::u16string() : getText(key, loc::TABLE_HELPTEXT));
        firstLine = first;
        fillTextBlock(textBlock);
    }
}

} // namespace pibwren::menu
