// The main menu's world and level choice: the world buttons, the level menu
// with its three tabs of twelve buttons and their marks, the bonus rules,
// the world sceneries and the music the game world asks for.
#include <algorithm>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/audio/AudioManager.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/input/InputController.h"
#include "pibwren/input/InputDevices.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/ControlsMenu.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/shoebox/Shoebox.h"
#include "pibwren/utils/Config.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/str/StringFormatter.h"
#include "qx/str/Utf.h"

namespace pibwren::menu {

using qx::math::Point2;

namespace {

// Folder names indexed by world minus one, so entry 0 is world 1. They are used both for the level
// button image folders and for the menu scenery file names, and they cover worlds 1 to 5.
constexpr const char* kWorldFolders[5] = {"forestfalls", "creepycastle", "slimysewer", "bubblebarrage", "testlab"};

// Accepts a level type from 0 up to LEVEL_TEST and a world from 1 to 5. A LEVEL_LOCAL id also
// needs a profile of at most 3. Level clicks and mark drawing skip any id that fails this check.
bool isValidLevel(const levels::LevelID& id) {
    return id.levelType >= 0 && id.levelType <= levels::LEVEL_TEST && id.world >= 1 && id.world <= 5 &&
           !(id.levelType == levels::LEVEL_LOCAL && id.profile > 3);
}

} // namespace

// With no progress store this gives a default-constructed LevelID instead of failing.
levels::LevelID PibMenu::getCurrentLevel() const {
    const progress::ProgressStore* store = progress::getProgressStore();
    return store ? store->getCurrentLevel() : levels::LevelID();
}

// Any non-standard type yields 3, which is not one of the three tab indices 0 to 2, so bonus
// levels also give 3 here. A standard level numbered above the world's normal count is on the hard
// tab (1); otherwise it is on tab 0. For example, with 8 normal levels, level 9 gives 1 and level
// 8 gives 0. With no store the answer is 0.
s32 PibMenu::getLevelTab(const levels::LevelID& id) const {
    if (id.levelType != levels::LEVEL_STANDARD)
        return 3;
    const progress::ProgressStore* store = progress::getProgressStore();
    return store && id.levelNumber > store->getNormalLevelCount(id.world) ? 1 : 0;
}

// ------------------------------------------------------------------ level menu

void PibMenu::buildLevelMenu() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Records the world the buttons are built for. chooseWorld compares against it so the level
    // menu is rebuilt only when the world really changes.
    levelButtonsWorld = store ? store->currentWorld : 1;
    const Point2 screenSize = getScreenSize();
    makeHeader("LEVELMENU_TITLE", levelTitle, FROM_TOP);
    const sprites::SpriteSheet& panelImage = panels[PANEL_LEVEL];
    // Centres the panel on screen. For example, a 1024 wide screen and a 600 wide panel give x =
    // 212.
    const Point2 panelPos{(screenSize.x - panelImage.frameWidth) / 2, (screenSize.y - panelImage.frameHeight) / 2};
    MenuSprite::setupImageItem(panelPos, FROM_LEFT, levelPanel, panel(PANEL_LEVEL), false, true);
    // The tip may run along the whole bottom of the screen.
    makeLabel({std::max(panelImage.frameWidth, screenSize.x - 40), 64}, "", controlsTip, {20, screenSize.y - 40},
              qx::engine::glyph::ALIGN_LEFT, FROM_LEFT);
    // Fills the tip at once from the current mouse swap setting and the key bound to "use".
    refreshControlsTip();
    // Tab captions. The enabled state of each tab is set later by setLevelTab, and tabs are kept
    // out of keyboard navigation.
    static constexpr const char* tabKeys[3] = {"LEVELMENU_TAB_NORMAL", "LEVELMENU_TAB_HARD", "LEVELMENU_TAB_BONUS"};
    for (size_t k = 0; k < 3; ++k) {
        MenuSprite& tab = tabButtons[k];
        MenuSprite::setupImageTextItem({0, 0}, panel(PANEL_TAB), tab, FROM_LEFT, resources::GLYPH_FONT, true, 1);
        tab.setText(getText(tabKeys[k], loc::TABLE_MENU));
        tab.navigable = false;
        tab.setTextOffset({0, 3});
    }
    // layoutLevelMenu runs before the buttons exist. buildLevelButtons then lays them out itself,
    // and setLevelTab with announce false only sets visibility and tab states, without selecting
    // or playing a cue.
    layoutLevelMenu();
    buildLevelButtons();
    setLevelTab(currentTab, false);
}

namespace {

// Started with "swapmousebuttons", the right button walks and the left one drags the view.
bool mouseButtonsSwapped() {
    // Uses the swap setting of the first mouse device found on the menu controller. With no
    // controller or no mouse the answer is false.
    if (const input::InputController* controller = getMenuInputController())
        for (const input::InputInterfacePtr& device : controller->devices)
            if (const auto* mouse = dynamic_cast<const input::MouseInput*>(device.get()))
                return mouse->swapButtons;
    return false;
}

} // namespace

// Picks the swapped or the normal tip text, then fills its placeholder with the name of the key
// bound to "use".
std::u16string PibMenu::getControlsTipText() {
    qx::str::StringFormatter tip(
        getText(mouseButtonsSwapped() ? "LEVELMENU_CONTROLS_TIP_SWAPPED" : "LEVELMENU_CONTROLS_TIP", loc::TABLE_MENU),
        true);
    tip << ControlsMenu::getBoundKeyName("use");
    return tip.getResult();
}

void PibMenu::refreshControlsTip() { controlsTip.setText(getControlsTipText()); }

// Clears every slot of all tabs, including images, buttons and ids, and zeroes the tab counts. If
// building later stops early, code that walks tabCounts then sees no used slots.
void PibMenu::resetLevelButtons() {
    for (size_t i = 0; i < LEVEL_SLOTS; ++i) {
        levelButtons[i].reset();
        levelButtons[i].isButton = false;
        levelButtonImages[i].reset();
        levelIds[i] = levels::LevelID();
    }
    tabCounts = {0, 0, 0};
}

void PibMenu::buildLevelButtons() {
    resetLevelButtons();
    const progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    // Buttons are built from the store's current world, not from any argument. A world outside 1
    // to 5 leaves everything reset.
    const s32 world = store->currentWorld;
    if (world < 1 || world > 5)
        return;
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const std::string key = "pib.menu.level_menu.buttons.";
    const s32 width = hive->getInteger(key + "width");
    const s32 height = hive->getInteger(key + "height");
    // An alignment name that does not parse is not applied later, so the button keeps the
    // alignment setupImageTextItem gave it.
    const Alignment horizontal = qx::engine::glyph::getAlignmentFromName(
        hive->getString(hive->getStringHandle(key + "text.align.horizontal")));
    const Alignment vertical = qx::engine::glyph::getAlignmentFromName(
        hive->getString(hive->getStringHandle(key + "text.align.vertical")));
    const Point2 textOffset = utils::getConfigPoint(key + "text.offset");
    const s32 glyphSet =
        resources::getGlyphSetFromName(hive->getString(hive->getStringHandle(key + "text.glyphset")));

    // The hard tab takes the standard levels after the normal ones. For example, 8 normal and 14
    // standard levels give normal levels 1 to 8 and hard levels 9 to 14 (a count of 6). Bonus
    // levels are numbered from 1 in their own type.
    const s32 normalCount = store->getNormalLevelCount(world);
    const s32 standardCount = store->getLevelCount(levels::LEVEL_STANDARD, world);
    const struct {
        const char* folder;
        s32 first, count, type;
    } tabs[3] = {{"normal", 1, normalCount, levels::LEVEL_STANDARD},
                 {"hard", normalCount + 1, standardCount - normalCount, levels::LEVEL_STANDARD},
                 {"bonus", 1, store->getBonusLevelCount(world), levels::LEVEL_BONUS}};
    // Every world's buttons live below the forest's folder.
    const std::string folder = std::string("menu/forestfalls/levelbuttons/") + kWorldFolders[world - 1];
    for (s32 tab = 0; tab < 3; ++tab) {
        // A negative count, as when a world has fewer standard than normal levels, becomes 0. More
        // levels than TAB_SLOTS are cut to TAB_SLOTS.
        const s32 count = std::clamp(tabs[tab].count, 0, TAB_SLOTS);
        const std::string tabFolder = folder + "/" + tabs[tab].folder + "/";
        for (s32 k = 0; k < TAB_SLOTS; ++k) {
            // Slots are laid out tab by tab: tab t, position k is slot t * TAB_SLOTS + k.
            const size_t slot = size_t(tab * TAB_SLOTS + k);
            sprites::SpriteSheet& image = levelButtonImages[slot];
            MenuSprite& button = levelButtons[slot];
            // Slots past the tab's count get the shared unused image, a plain image item and a
            // default id.
            const bool used = k < count;
            // A missing image ends the building here.
            if (!image.load(used ? tabFolder + std::to_string(k + 1) + ".png" : folder + "/unused_slot.png", width,
                            height))
                return;
            // A load failure returns before tabCounts is set for this tab. This tab and every
            // later one then keep a count of 0, and neither layout nor marks run.
            if (used) {
                MenuSprite::setupImageTextItem({0, 0}, &image, button, FROM_LEFT, glyphSet, true, 1);
                // A hard tab counts from 1 too.
                button.setText(qx::str::utf8ToUtf16(std::to_string(k + 1)));
                if (qx::engine::glyph::isHorizontalAlignment(horizontal))
                    button.setHorizontalAlignment(horizontal);
                if (qx::engine::glyph::isVerticalAlignment(vertical))
                    button.setVerticalAlignment(vertical);
                button.setTextOffset(textOffset);
                // The id uses the real level number, so the second hard button of the example
                // above is level 10.
                levelIds[slot] = levels::LevelID(world, tabs[tab].first + k, tabs[tab].type, "");
                // A button starts disabled when the store says its level is not available.
                button.setEnabled(store->isLevelAvailable(levelIds[slot]));
            } else {
                MenuSprite::setupImageItem({0, 0}, FROM_LEFT, button, &image, false, false);
                levelIds[slot] = levels::LevelID();
            }
        }
        tabCounts[size_t(tab)] = count;
    }
    // Layout and marks come last, once every slot has its image and size.
    layoutLevelButtons();
    updateLevelButtonOverlays();
}

// Refreshes the small marks on the used buttons of all three tabs. It can be called again after
// progress changes, because each mark is first cleared.
void PibMenu::updateLevelButtonOverlays() {
    const progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    const Point2 offset = utils::getConfigPoint("pib.menu.level_menu.buttons.overlay.offset");
    for (s32 tab = 0; tab < 3; ++tab)
        for (s32 k = 0; k < tabCounts[size_t(tab)]; ++k) {
            const size_t slot = size_t(tab * TAB_SLOTS + k);
            const levels::LevelID& id = levelIds[slot];
            MenuSprite& button = levelButtons[slot];
            if (!isValidLevel(id))
                continue;
            // Clears any earlier mark, so a level that is now plain shows none.
            button.setAttachment(nullptr, {0, 0});
            // A level locked by a bonus rule shows only the centred special lock. It skips the
            // progress marks.
            if (isLockedByRule(findBonusRule(id))) {
                centreAttachment(button, panel(PANEL_SPECIAL_LOCKED));
                continue;
            }
            sprites::SpriteSheet* image = nullptr;
            // The checks run in order: a used wildcard wins over a solution, and both win over a
            // lock. An available, unsolved level gets no mark.
            if (store->isWildcardUsed(id))
                image = panel(PANEL_LEVEL_WILDCARD);
            else if (store->isCompleted(id))
                image = panel(PANEL_LEVEL_SOLVED);
            else if (!store->isLevelAvailable(id))
                image = panel(PANEL_LEVEL_LOCKED);
            // The mark sits at the bottom right corner, shifted by the configured offset. For
            // example, a 64 by 64 button, a 16 by 16 mark and an offset of (-4, -4) give (44, 44).
            // A mark without a texture is not attached.
            if (image && image->texture)
                button.setAttachment(image, {button.getWidth() - image->frameWidth + offset.x,
                                             button.getHeight() - image->frameHeight + offset.y});
        }
}

void PibMenu::collectLevelButtons() {
    for (size_t i = 0; i < LEVEL_SLOTS; ++i) {
        // Every active slot is added, also those of hidden tabs. Only the current tab's slots are
        // made visible.
        levelButtons[i].visible = s32(i) / TAB_SLOTS == currentTab;
        if (levelButtons[i].active)
            addItem(&levelButtons[i]);
    }
}

void PibMenu::setLevelTab(s32 tab, bool announce) {
    // The shown tab's button is disabled so it cannot be clicked again, and the other two are
    // enabled.
    currentTab = tab;
    for (s32 k = 0; k < 3; ++k) {
        MenuSprite& button = tabButtons[size_t(k)];
        button.setEnabled(k != tab);
    }
    for (size_t i = 0; i < LEVEL_SLOTS; ++i)
        levelButtons[i].visible = s32(i) / TAB_SLOTS == tab;
    // Drops a selection that the tab change just hid.
    if (selected && !selected->visible)
        select(nullptr, false);
    if (announce) {
        // Selects the current level's button only when it lies on this tab. Otherwise it selects
        // this tab's first button, and the tab itself does not change.
        selectCurrentLevelButton(false);
        playCueIfAudible(audio::CUE_ITEM_SWITCH);
    }
}

void PibMenu::onLevelTabClicked(MenuSprite* item) {
    for (s32 k = 0; k < 3; ++k)
        if (item == &tabButtons[size_t(k)]) {
            setLevelTab(k, true);
            return;
        }
}

// Finds the current level's 1-based position within its tab. For example, with 8 normal levels,
// standard level 11 is on tab 1 at index 3, which is slot TAB_SLOTS + 2. Levels that are neither
// standard nor bonus select nothing.
void PibMenu::selectCurrentLevelButton(bool switchTab) {
    const levels::LevelID id = getCurrentLevel();
    const progress::ProgressStore* store = progress::getProgressStore();
    s32 tab = 0, index = 0;
    if (id.levelType == levels::LEVEL_BONUS) {
        tab = 2;
        index = id.levelNumber;
    } else if (id.levelType == levels::LEVEL_STANDARD) {
        const s32 normal = store ? store->getNormalLevelCount(id.world) : 0;
        if (id.levelNumber > normal) {
            tab = 1;
            index = id.levelNumber - normal;
        } else {
            index = id.levelNumber;
        }
    } else {
        return;
    }
    // With switchTab the shown tab follows the level. Without it, the first button of the shown
    // tab is chosen instead.
    if (tab != currentTab) {
        if (switchTab)
            setLevelTab(tab, false);
        else
            index = 1;
    }
    // The index must fall within the used slots of the shown tab. The button must also be a real,
    // visible and enabled button before it is selected.
    if (index >= 1 && index - 1 < tabCounts[size_t(currentTab)]) {
        MenuSprite& button = levelButtons[size_t(currentTab * TAB_SLOTS + index - 1)];
        if (button.isButton && button.visible && button.enabled)
            select(&button, false);
    }
}

void PibMenu::onLevelButtonClicked(MenuSprite* item) {
    // Finds the slot by the clicked item's address. Items outside levelButtons are ignored.
    const auto it = std::find_if(levelButtons.begin(), levelButtons.end(),
                                 [item](const MenuSprite& button) { return &button == item; });
    if (it == levelButtons.end())
        return;
    const s32 slot = s32(it - levelButtons.begin());
    // Ignores clicks on another tab's slots and on unused slots.
    if (slot / TAB_SLOTS != currentTab || slot % TAB_SLOTS >= tabCounts[size_t(currentTab)])
        return;
    const levels::LevelID id = levelIds[size_t(slot)];
    if (!isValidLevel(id))
        return;
    // The bleep plays before the rule check, so a rule-locked level bleeps too.
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    const BonusLevelRule* rule = findBonusRule(id);
    // A locked level runs its rule's locked action, if it has one, and stays on the level menu.
    if (isLockedByRule(rule)) {
        if (rule->lockedAction)
            rule->lockedAction(*this);
        return;
    }
    if (progress::ProgressStore* store = progress::getProgressStore()) {
        // The level becomes both the current and the last level, before any text screen or start.
        store->setCurrentLevel(id);
        store->setLastLevel(id);
    }
    // A level with a text, or the hidden level, first shows its text screen. showLevelText fills
    // the lines before setupTextScreen builds the panel. Other levels start straight away.
    if (levelTexts.hasText(id) || id == levels::LevelID::hiddenLevel()) {
        showLevelText();
        setupTextScreen(false);
        nextScreen = SCREEN_LEVEL_TEXT;
    } else {
        nextScreen = SCREEN_START_LEVEL;
    }
    showScreen(true);
}

void PibMenu::onWorldButtonClicked(MenuSprite* item) {
    // Maps the clicked world button to world 1 to 5. Other items do nothing.
    for (s32 w = 1; w <= 5; ++w)
        if (item == &worldButtons[size_t(w - 1)]) {
            chooseWorld(w);
            return;
        }
}

void PibMenu::chooseWorld(s32 world) {
    // The bleep plays even when there is no store.
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    // Choosing a world other than the one shown resets the level type to standard. Availability is
    // then checked for that type.
    if (world != shownWorld)
        store->currentLevelType = levels::LEVEL_STANDARD;
    if (!store->isWorldAvailable(world, store->currentLevelType)) {
        setTextScreenText(getText("TEXT_LOCKED", loc::TABLE_MENU));
        goToScreen(SCREEN_WORLD_LOCKED);
        return;
    }
    // Entering another world restores its last bonus level, if it has bonus levels, and then its
    // last standard level. Because the standard call comes last, a standard level is current
    // afterwards.
    if (world != getCurrentLevel().world) {
        if (store->getBonusLevelCount(world) > 0)
            store->setCurrentLevel(
                levels::LevelID(world, store->getLastLevel(levels::LEVEL_BONUS, world), levels::LEVEL_BONUS, ""));
        store->setCurrentLevel(
            levels::LevelID(world, store->getLastLevel(levels::LEVEL_STANDARD, world), levels::LEVEL_STANDARD, ""));
    }
    // Updates scenery and particles before the level menu is rebuilt.
    onWorldChanged();
    // Rebuilds only for a world other than the one the buttons show. It starts on tab 0, then
    // moves to the tab holding the current level.
    if (world != levelButtonsWorld) {
        currentTab = 0;
        buildLevelMenu();
        selectCurrentLevelButton(true);
    }
    goToScreen(SCREEN_LEVELS);
}

// ------------------------------------------------------------------ bonus rules

const BonusLevelRule* PibMenu::findBonusRule(const levels::LevelID& id) const {
    // Rules are keyed by LevelID. A level without a rule gives null.
    const auto it = bonusRules.find(id);
    return it == bonusRules.end() ? nullptr : &it->second;
}

// Only an existing rule with a condition that returns false locks a level. A null rule, or a rule
// with no condition, never locks.
bool PibMenu::isLockedByRule(const BonusLevelRule* rule) {
    return rule && rule->condition && !rule->condition(*this);
}

// Runs the level's finish action if it has a rule with one. Otherwise this does nothing.
void PibMenu::runBonusFinishAction(const levels::LevelID& id) {
    const BonusLevelRule* rule = findBonusRule(id);
    if (rule && rule->finishAction)
        rule->finishAction(*this);
}

// Rule condition form. Without a store it returns false, which locks any level that uses it.
bool PibMenu::isCommunityGroupMember(PibMenu&) {
    const progress::ProgressStore* store = progress::getProgressStore();
    return store && store->getGlobalRecord().groupMember;
}

// Locked action form: it shows the help text on the bonus-locked screen of the given menu.
void PibMenu::showBonusLockedText(PibMenu& menu) {
    menu.setTextScreenText(getText("LEVEL_BONUS_3_TEXT", loc::TABLE_HELPTEXT));
    menu.goToScreen(SCREEN_BONUS_LOCKED);
}

// Finish action form: it ignores the menu and unlocks the achievement.
void PibMenu::unlockTshirtAchievement(PibMenu&) { achievements::unlock(achievements::TSHIRT, true); }

// ------------------------------------------------------------------ scenery

void PibMenu::deleteWorldScenery() {
    // The array owns the sceneries. Each one is deleted and nulled, so a second call does not
    // delete it twice.
    for (shoebox::Shoebox*& scenery : sceneries) {
        delete scenery;
        scenery = nullptr;
    }
    // currentScenery only points into the array, so it must be cleared along with it.
    currentScenery = nullptr;
}

void PibMenu::loadWorldScenery() {
    // Replaces any earlier set, so loading again does not leak.
    deleteWorldScenery();
    auto* particles = qx::engine::particles::ParticleManager::getInstance();
    if (particles) {
        // Removes the old trigger before creating a new one, so repeated loads do not stack world
        // switch effects.
        particles->removeTriggers("world_switch");
        particles->createTrigger("fx/particles/effects/world_switch.trigger", nullptr, 1.0f, ~0u, -1);
    }
    const Point2 size = getScreenSize();
    // Scenery and camera distances scale with screen height against 576. For example, 720 pixels
    // high gives 1.25. The acceleration is not scaled.
    const f32 scale = f32(size.y) / 576.0f;
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    easeDistance = hive->getReal("pib.menu.camera.ease_distance") * scale;
    panSpeed = 0.5f;
    // Panning starts from the camera's current height, or from 0 when there is no camera.
    panStartY = gameFlow->currentCamera ? gameFlow->currentCamera->position.y : 0.0f;
    panTargetY = hive->getReal("pib.menu.camera.target_y") * scale;
    panAcceleration = hive->getReal("pib.menu.camera.acceleration");
    for (s32 w = 0; w < 5; ++w) {
        auto* scenery = new shoebox::Shoebox();
        // A scenery that fails to load is deleted, and its world keeps a null entry.
        if (scenery->load(std::string("menu/menu_") + kWorldFolders[w] + ".xml", size.x, size.y, scale)) {
            sceneries[size_t(w)] = scenery;
        } else {
            delete scenery;
        }
    }
    // Picks the shown world's scenery, or none when shownWorld is out of range.
    currentScenery = shownWorld >= 1 && shownWorld <= 5 ? sceneries[size_t(shownWorld - 1)] : nullptr;
}

void PibMenu::onWorldChanged() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // Returns when the world is unchanged, so the switch effect plays once per change.
    if (!store || store->currentWorld == shownWorld)
        return;
    shownWorld = store->currentWorld;
    // Picks from the loaded sceneries. Before loadWorldScenery has run, these entries are null.
    currentScenery = shownWorld >= 1 && shownWorld <= 5 ? sceneries[size_t(shownWorld - 1)] : nullptr;
    auto* particles = qx::engine::particles::ParticleManager::getInstance();
    if (!particles)
        return;
    if (qx::engine::particles::ParticleTrigger* trigger = particles->getTrigger("world_switch")) {
        if (gameFlow->currentCamera)
            trigger->setOrigin(gameFlow->currentCamera->position);
        // Starts the burst at the camera and advances the particles one short step (0.0167 s), so
        // it shows at once.
        particles->trigger("world_switch", qx::engine::particles::TriggerType_Start);
        particles->update(0.0167f, ~0u);
    }
}

// ------------------------------------------------------------------ music

void PibMenu::playLevelMusic(const levels::LevelID& id) {
    std::string name;
    // Standard and bonus levels take their tune from the level texts. Test levels pick one by
    // world, where world 5 maps to an empty name and so plays nothing. A test world out of range
    // falls back to the forest tune.
    if (id.levelType == levels::LEVEL_STANDARD || id.levelType == levels::LEVEL_BONUS) {
        name = levelTexts.getMusic(id);
    } else if (id.levelType == levels::LEVEL_TEST) {
        static constexpr const char* tunes[5] = {"ForestFalls1", "CreepyCastle1", "SlimySewer1", "BubbleBarrage1",
                                                 ""};
        name = id.world >= 1 && id.world <= 5 ? tunes[id.world - 1] : "ForestFalls1";
    } else {
        return;
    }
    const progress::ProgressStore* store = progress::getProgressStore();
    // No tune is played for an empty name or when the profile has music off. With no store at all,
    // music plays.
    if (name.empty() || (store && !store->musicOn))
        return;
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance()) {
        // Maps the 0 to 100 setting to a gain, so 80 becomes 0.8. Without a store the full volume
        // 1.0 is used.
        audioManager->setVolume(audio::Music, store ? f32(store->musicVolume) / 100.0f : 1.0f);
        audioManager->playMusic(name);
    }
}

} // namespace pibwren::menu
