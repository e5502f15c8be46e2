// The main menu's profile screen, the typing of a profile name from the
// window's character messages, and the text screens that page a localised
// text in blocks of twelve lines.
#include <algorithm>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/game/GameServices.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/main/FullscreenQuad.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/utils/Config.h"
#include "platform/host/Messages.h"
#include "qx/app/Application.h"
#include "qx/audio/player/MusicPlayer.h"
#include "qx/engine/glyph/Alignment.h"
#include "qx/engine/glyph/GlyphSet.h"
#include "qx/input/KeyboardController.h"
#include "qx/str/StringFormatter.h"
#include "qx/str/StringUtils.h"

namespace pibwren::menu {

using qx::math::Point2;

namespace {

// Set by registerTextEntryMenu. While it is null, the static window procedure returns 0 and does
// not forward to the previous handler.
PibMenu* gTextEntryMenu = nullptr;

// UTF-16 surrogate ranges, used to keep a letter outside the BMP in one piece.
bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads the text screen's glyph set name from config on every call.
s32 textScreenGlyphSet() {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    return resources::getGlyphSetFromName(hive->getString(hive->getStringHandle("pib.menu.text_screen.glyphset")));
}

// A 12-line block styled as the text screen's.
void setupTextPanel(MenuSprite& item, const Point2& pos, sprites::SpriteSheet* image, s32 direction) {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // The block gets TEXT_LINES lines of text in the configured text screen glyph set.
    MenuSprite::setupImageTextItem(pos, image, item, direction, textScreenGlyphSet(), false, PibMenu::TEXT_LINES);
    using qx::engine::glyph::getAlignmentFromName;
    const Alignment horizontal = getAlignmentFromName(
        hive->getString(hive->getStringHandle("pib.menu.text_screen.text_alignment.horizontal")));
    const Alignment vertical = getAlignmentFromName(
        hive->getString(hive->getStringHandle("pib.menu.text_screen.text_alignment.vertical")));
    // Only alignment names that parse are applied.
    if (qx::engine::glyph::isHorizontalAlignment(horizontal))
        item.setHorizontalAlignment(horizontal);
    if (qx::engine::glyph::isVerticalAlignment(vertical))
        item.setVerticalAlignment(vertical);
    item.setTextOffset(utils::getConfigPoint("pib.menu.text_screen.text_offset"));
    item.setTextColor(utils::getConfigColor("pib.menu.text_screen.text_color"));
    item.setShadowColor(utils::getConfigColor("pib.menu.text_screen.shadow_color"));
    // The shadow offset is set for the normal item state only.
    item.setShadowOffset(ITEM_NORMAL, utils::getConfigPoint("pib.menu.text_screen.shadow_offset"));
}

} // namespace

// ------------------------------------------------------------------ profile screen

void PibMenu::buildProfileMenu() {
    // Each row slides in (k + 1) * stagger after the title, which has no delay. For example, a
    // stagger of 5 gives rows at 5, 10, 15 and 20.
    const s32 stagger = utils::getConfigHive()->getInteger("pib.menu.anim_stagger");
    makeHeader("PROFILESELECTMENU_TITLE", profileTitle, FROM_TOP);
    profileTitle.slideDelay = profileTitle.delayCounter = 0;
    for (s32 k = 0; k < 4; ++k) {
        const size_t row = size_t(k);
        // Layout points 6 to 9 hold the profile buttons, 10 to 13 the edit buttons and 14 to 17
        // the erase buttons.
        makeNormalButton(layoutPoint(6 + k), "", profileButtons[row], FROM_LEFT, loc::TABLE_MENU, true);
        MenuSprite::setupImageItem(layoutPoint(10 + k), FROM_LEFT, editButtons[row], panel(PANEL_SQUARE_BUTTON), true,
                                   true);
        centreAttachment(editButtons[row], panel(PANEL_EDIT));
        MenuSprite::setupImageItem(layoutPoint(14 + k), FROM_LEFT, eraseButtons[row], panel(PANEL_SQUARE_BUTTON),
                                   true, true);
        centreAttachment(eraseButtons[row], panel(PANEL_OFF));
        for (MenuSprite* item : {&profileButtons[row], &editButtons[row], &eraseButtons[row]})
            item->slideDelay = item->delayCounter = (k + 1) * stagger;
    }
}

void PibMenu::setProfileButtonsEnabled(bool enable) {
    for (s32 k = 0; k < 4; ++k) {
        const size_t row = size_t(k);
        // Edit and erase need a named profile as well as enable. Their icons swap to the disabled
        // images whenever either is missing.
        const bool exists = !progress::getProfileRecord(k).name.empty();
        profileButtons[row].setEnabled(enable);
        editButtons[row].setEnabled(exists && enable);
        eraseButtons[row].setEnabled(exists && enable);
        centreAttachment(editButtons[row], panel(exists && enable ? PANEL_EDIT : PANEL_EDIT_DISABLED));
        centreAttachment(eraseButtons[row], panel(exists && enable ? PANEL_OFF : PANEL_OFF_DISABLED));
    }
}

// Gives the row of an item in a four-button column, or -1 if the item is not in it.
s32 PibMenu::findRow(const std::array<MenuSprite, 4>& row, const MenuSprite* item) const {
    for (s32 k = 0; k < 4; ++k)
        if (&row[size_t(k)] == item)
            return k;
    return -1;
}

void PibMenu::onProfileClicked(MenuSprite* item) {
    const s32 k = findRow(profileButtons, item);
    // Clicks are ignored during a name entry.
    if (editing || k < 0)
        return;
    // A profile whose name could not be read is still one to play; it is
    // neither named nor erased while nothing can be saved in its folder.
    if (!progress::getProfileRecord(k).name.empty() || progress::isProfileNameUnknown(k))
        selectProfile(k);
    else
        startNameEntry(k);
    // The bleep plays even when startNameEntry refuses to start.
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
}

void PibMenu::onEditProfileClicked(MenuSprite* item) {
    const s32 k = findRow(editButtons, item);
    // Only a named profile can be renamed.
    if (editing || k < 0 || progress::getProfileRecord(k).name.empty())
        return;
    startNameEntry(k);
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
}

void PibMenu::onEraseProfileClicked(MenuSprite* item) {
    const s32 k = findRow(eraseButtons, item);
    if (k < 0)
        return;
    // editSlot carries the row over to the confirmation screen.
    editSlot = k;
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_ERASE);
}

void PibMenu::onEraseConfirmed(MenuSprite*) {
    // Deletes only a slot within the store's profile range, then returns to the profile list
    // either way.
    if (editSlot >= 0 && editSlot < progress::PROFILE_SLOTS)
        progress::deleteProfile(editSlot);
    goToScreen(SCREEN_PROFILES);
}

void PibMenu::onEraseCancelled(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_PROFILES);
}

void PibMenu::selectProfile(s32 slot) {
    // Reloading happens only for a different profile. Choosing the current one just refreshes the
    // greeting and goes to the main menu.
    if (slot != progress::getCurrentProfileIndex()) {
        const audio::AudioManager* audioManager = audio::AudioManager::getInstance();
        qx::audio::player::MusicPlayer* player = audioManager ? audioManager->getMusicPlayer() : nullptr;
        // Whether music plays is read before the switch, so applyProfileSettings can keep a
        // running tune.
        const bool playing = player && player->isPlaying();
        progress::selectProfile(slot);
        progress::storeCurrentProfile();
        const Point2 size = getScreenSize();
        // Menus are rebuilt for the new profile's progress: layout first, then worlds, then levels
        // starting on tab 0, and finally the current level's tab.
        layout = std::make_unique<MenuLayout>(size.x, size.y, panels[PANEL_MORE_GAMES], panels[PANEL_SQUARE_BUTTON],
                                              panels[PANEL_TEXT]);
        buildWorldMenu();
        currentTab = 0;
        buildLevelMenu();
        selectCurrentLevelButton(true);
        applyProfileSettings(playing);
    }
    updateWelcomeText();
    goToScreen(SCREEN_MAIN);
}

void PibMenu::applyProfileSettings(bool musicWasPlaying) {
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    if (qx::app::Application* app = qx::app::Application::getInstance()) {
        // A profile that never recorded a fullscreen choice adopts the window's state once, unless
        // the window came from unknown settings. The profile's choice is applied after that.
        if (!store->profile.fullscreenTaken && !windowFromUnknownSettings) {
            store->fullscreen = app->isFullscreen();
            store->setFullscreenTaken();
        }
        app->setFullscreen(store->fullscreen);
        // Remembered for the next profile switch.
        windowFromUnknownSettings = progress::areSettingsUnknown();
    }
    // A running tune keeps playing unless the new profile turns music off. When nothing is
    // playing, title music starts only if music is on.
    if (musicWasPlaying) {
        if (!store->musicOn)
            stopMusic();
    } else if (store->musicOn) {
        playTitleMusic();
    } else {
        stopMusic();
    }
    game::applyVolumes();
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance()) {
        rumble->enabled = store->rumble;
        if (!rumble->enabled)
            rumble->stopAll();
    }
    main::setupPostProcessing();
    // Shows the new profile's world scenery if it differs.
    onWorldChanged();
}

void PibMenu::updateWelcomeText() {
    const progress::ProgressStore* store = progress::getProgressStore();
    // The header's glyph set is larger than the one a name is measured in
    // when it is typed: a long name is shortened to fit the plate (in the
    // narrower set the header falls back to).
    const bool narrow = mainTitle.narrowGlyphSet >= 0 && mainTitle.narrowGlyphSet < resources::GLYPH_SET_COUNT;
    const std::u16string name = store ? store->profile.name : std::u16string();
    // A title without lines is left untouched.
    if (mainTitle.lineCount == 0)
        return;
    // An unreadable name gets the greeting without a name. An empty but readable name still uses
    // the normal greeting.
    if (name.empty() && progress::isProfileNameUnknown(progress::getCurrentProfileIndex()))
        mainTitle.setText(getText("MAINMENU_WELCOME_NO_NAME", loc::TABLE_MENU));
    else
        mainTitle.setText(fitValue(getText("MAINMENU_WELCOME", loc::TABLE_MENU), name,
                                   narrow ? mainTitle.narrowGlyphSet : mainTitle.glyphSet, getHeaderTextRoom()));
}

// Falls back to the unreadable label or the empty label when the profile has no name.
std::u16string PibMenu::getProfileLabel(s32 slot) {
    const std::u16string name = progress::getProfileRecord(slot).name;
    if (!name.empty())
        return name;
    return getText(progress::isProfileNameUnknown(slot) ? "PROFILE_NAME_UNREADABLE" : "EMPTY_PROFILE", loc::TABLE_MENU);
}

// ------------------------------------------------------------------ name entry

bool PibMenu::startNameEntry(s32 slot) {
    // Only the window handler can end an entry: without it none may start.
    if (!window_ || !previousHandler_ || slot < 0 || slot >= progress::PROFILE_SLOTS)
        return false;
    // Disables every row, then enables and selects only the one being named.
    setProfileButtonsEnabled(false);
    MenuSprite& button = profileButtons[size_t(slot)];
    button.setEnabled(true);
    select(&button, false);
    // A rename starts from the stored name; a new profile starts from an empty one.
    editName = progress::getProfileRecord(slot).name;
    pendingHighSurrogate_ = 0;
    editSlot = slot;
    editing = true;
    // handleMessage types characters only while suppressTextInput is false, so the entry waits
    // until that flag is cleared. Menu input stays off meanwhile.
    suppressTextInput = true;
    inputEnabled = false;
    qx::input::KeyboardController::resetKeys();
    refreshNameEntry(editName);
    return true;
}

void PibMenu::setProfileButtonText(s32 slot, const std::u16string& text, bool keepEnd) {
    if (slot < 0 || slot >= 4)
        return;
    MenuSprite& button = profileButtons[size_t(slot)];
    const bool known = button.glyphSet >= 0 && button.glyphSet < resources::GLYPH_SET_COUNT;
    const qx::engine::glyph::GlyphSet* glyphs = known ? resources::glyphSets[size_t(button.glyphSet)] : nullptr;
    // Room is the width minus a margin on each side. For example, 200 pixels with a margin of 12
    // leaves 176.
    const s32 room = button.getWidth() - 2 * utils::getConfigHive()->getInteger("pib.menu.normal_button.text_margin");
    // A name wider than the plate shows the part that fits: its end while it
    // is typed (where the caret is), else its start and an ellipsis. A letter
    // outside the BMP goes as a whole.
    if (!keepEnd) {
        // Outside typing, the whole name goes through fitValue with a bare placeholder. With no
        // room it is shown whole.
        button.setText(room > 0 ? fitValue(u"$VAR1$", text, button.glyphSet, room) : text);
        return;
    }
    std::u16string shown = text;
    // Leading units are dropped until the rest fits. A surrogate pair goes in one step. With no
    // glyph set or no room the text is shown whole.
    while (glyphs && room > 0 && !shown.empty() && glyphs->getStringPixelWidth(shown) > room) {
        const bool pair = shown.size() >= 2 && isHighSurrogate(shown[0]) && isLowSurrogate(shown[1]);
        shown.erase(0, pair ? 2 : 1);
    }
    button.setText(shown);
}

void PibMenu::refreshNameEntry(const std::u16string& text) {
    // Every change restarts the blink, so the caret state resets while typing.
    caretOn = true;
    caretFrames = 0;
    setProfileButtonText(editSlot, text, true);
}

void PibMenu::blinkCaret() {
    // The caret toggles on every 20th call, appending "|" while it is on.
    if (++caretFrames < 20)
        return;
    caretFrames = 0;
    caretOn = !caretOn;
    setProfileButtonText(editSlot, caretOn ? editName + u"|" : editName, true);
}

void PibMenu::cancelNameEntry() {
    // Puts back the stored name or label, dropping whatever was typed.
    if (editSlot >= 0 && editSlot < 4)
        setProfileButtonText(editSlot, getProfileLabel(editSlot), false);
    setProfileButtonsEnabled(true);
    editing = false;
    pendingHighSurrogate_ = 0;
    suppressTextInput = true;
    inputEnabled = true;
}

void PibMenu::finishNameEntry() {
    // An empty name is not saved, and the entry stays open.
    if (editName.empty())
        return;
    const s32 slot = editSlot;
    if (slot < 0 || slot >= progress::PROFILE_SLOTS)
        return;
    progress::ProfileRecord record = progress::getProfileRecord(slot);
    const bool wasEmpty = record.name.empty();
    // Compared before the record is overwritten, so only a real rename of the active profile
    // counts.
    const bool renamedCurrent = slot == progress::getCurrentProfileIndex() && record.name != editName;
    record.name = editName;
    progress::setProfileRecord(slot, record);
    setProfileButtonText(slot, editName, false);
    editing = false;
    pendingHighSurrogate_ = 0;
    suppressTextInput = true;
    inputEnabled = true;
    setProfileButtonsEnabled(true);
    const s32 current = progress::getCurrentProfileIndex();
    // The back button shows only when some profile is active, which is not the case after creating
    // the first one.
    if (backButton)
        backButton->visible = current >= 0 && current < progress::PROFILE_SLOTS;
    // A newly named profile is selected at once, which also goes to the main menu. Renaming the
    // active profile only refreshes its greeting and world menu.
    if (wasEmpty) {
        selectProfile(slot);
    } else if (renamedCurrent) {
        updateWelcomeText();
        const Point2 size = getScreenSize();
        layout = std::make_unique<MenuLayout>(size.x, size.y, panels[PANEL_MORE_GAMES], panels[PANEL_SQUARE_BUTTON],
                                              panels[PANEL_TEXT]);
        buildWorldMenu();
    }
}

bool PibMenu::isProfileNameAllowed(const std::u16string& text) {
    // The profile file keeps MAX_PROFILE_NAME units: a longer name would be cut at the next start.
    if (text.size() > progress::MAX_PROFILE_NAME)
        return false;
    const qx::engine::glyph::GlyphSet* glyphs = resources::glyphSets[resources::GLYPH_FONT];
    // Without the font the width counts as 0, and only the length limit applies.
    const s32 width = glyphs ? glyphs->getStringPixelWidth(text) : 0;
    return width <= utils::getConfigHive()->getInteger("pib.menu.max_profile_name_pixel_width");
}

void PibMenu::typeCharacter(char16_t c) {
    switch (c) {
    // Backspace clears any half-typed surrogate and removes the last letter, if there is one.
    case 8: {
        pendingHighSurrogate_ = 0;
        if (editName.empty())
            return;
        dropLastLetter(editName);
        refreshNameEntry(editName);
        return;
    }
    // Tab is ignored.
    case 9:
        return;
    // Enter saves the name through finishNameEntry, which keeps the entry open when the name is
    // empty.
    case 13:
        pendingHighSurrogate_ = 0;
        finishNameEntry();
        return;
    // Escape abandons the entry.
    case 27:
        cancelNameEntry();
        return;
    default:
        break;
    }
    std::u16string candidate = editName;
    // A high surrogate is held until its low partner comes; a second one replaces a lone first.
    if (isHighSurrogate(c)) {
        // Held until its partner comes; a second one replaces a lone first.
        pendingHighSurrogate_ = c;
        return;
    }
    if (isLowSurrogate(c)) {
        if (!pendingHighSurrogate_)
            return; // a lone half is no letter
        candidate.push_back(pendingHighSurrogate_);
        pendingHighSurrogate_ = 0;
    } else {
        // A plain BMP character drops any pending high half.
        pendingHighSurrogate_ = 0;
    }
    candidate.push_back(c);
    // A letter that would make the name too long or too wide is refused with the cannot-use cue,
    // and the name stays as it was.
    if (isProfileNameAllowed(candidate)) {
        editName = candidate;
        refreshNameEntry(editName);
    } else {
        playCue(audio::CUE_CANNOT_USE_ITEM);
    }
}

// Static procedure for the host window. It forwards each message to the registered menu.
s64 PibMenu::textEntryWindowProc(platform::host::Window* window, u32 message, u64 wParam, s64 lParam) {
    if (gTextEntryMenu)
        return gTextEntryMenu->handleMessage(window, message, wParam, lParam);
    return 0;
}

s64 PibMenu::handleMessage(platform::host::Window* window, u32 message, u64 wParam, s64 lParam) {
    using namespace platform::host;
    s64 result = 0;
    // The options menu gets the first chance at each message, for instance while it waits for a
    // key binding.
    if (optionsMenu && optionsMenu->captureMessage(message, wParam, lParam, result))
        return result;
    // During an entry, key down and key up messages are swallowed and characters are typed.
    // Everything else, and everything outside an entry, goes to the previous handler.
    if (editing && !suppressTextInput) {
        if (message == WM_KEYDOWN || message == WM_KEYUP)
            return 0;
        if (message == WM_CHAR) {
            typeCharacter(char16_t(wParam));
            return 0;
        }
    }
    return callMessageHandler(previousHandler_, window, message, wParam, lParam);
}

// Passing null stops the forwarding.
void registerTextEntryMenu(PibMenu* menu) { gTextEntryMenu = menu; }

// ------------------------------------------------------------------ text screens

void PibMenu::setupTextScreen(bool fromLeft) {
    // The header starts empty and slides from the same side as the block. textBlockFromLeft
    // remembers that side.
    const s32 direction = fromLeft ? FROM_LEFT : FROM_RIGHT;
    makeHeader("", textTitle, direction);
    setupTextPanel(textBlock, layoutPoint(23), panel(PANEL_TEXT), direction);
    textBlockFromLeft = fromLeft;
}

void PibMenu::setTextScreenText(const std::u16string& text) {
    // Starts again at the first line. Empty text leaves no lines at all.
    textLines.clear();
    firstLine = 0;
    if (text.empty())
        return;
    const qx::engine::glyph::GlyphSet* glyphs = resources::glyphSets[size_t(textScreenGlyphSet())];
    std::vector<std::u16string> pages;
    if (glyphs) {
        const s32 width = utils::getConfigHive()->getInteger("pib.menu.text_screen.available_width");
        // A page holds TEXT_LINES lines. For example, a 20 point set with 4 pixels of spacing and
        // 12 lines gives 288 pixels. Without a glyph set, the whole text is one page.
        const s32 height = (glyphs->getPointSize() + glyphs->getLineSpacing()) * TEXT_LINES;
        glyphs->splitIntoPages(text, pages, width, height, 0, 0, 0, 0, false);
    } else {
        pages.push_back(text);
    }
    for (const std::u16string& page : pages) {
        const size_t start = textLines.size();
        size_t from = 0;
        while (true) {
            const size_t cut = page.find(u'\n', from);
            // Each page is split at its newlines into separate lines.
            textLines.push_back(page.substr(from, cut == std::u16string::npos ? std::u16string::npos : cut - from));
            if (cut == std::u16string::npos)
                break;
            from = cut + 1;
        }
        // Only a short page is filled up to a screen; a longer one runs on.
        if (textLines.size() - start < size_t(TEXT_LINES))
            textLines.resize(start + size_t(TEXT_LINES));
    }
    // Trailing blank lines are removed, so no empty screen closes the text.
    while (!textLines.empty() && qx::str::isEmptyOrWhitespace(textLines.back()))
        textLines.pop_back();
}

void PibMenu::fillTextBlock(MenuSprite& block) const {
    // A short last page shows its missing lines empty.
    for (s32 i = 0; i < TEXT_LINES; ++i) {
        // Shows TEXT_LINES lines starting at firstLine.
        const size_t index = size_t(firstLine) + size_t(i);
        block.setText(i, index < textLines.size() ? textLines[index] : std::u16string());
    }
}

void PibMenu::showLevelText() {
    textLines.clear();
    // A level without a text key ends with no lines.
    const std::string key = levelTexts.getText(getCurrentLevel());
    setTextScreenText(key.empty() ? std::u16string() : getText(key, loc::TABLE_HELPTEXT));
}

void PibMenu::continueTextScreen() {
    progress::ProgressStore* store = progress::getProgressStore();
    switch (screen) {
    case SCREEN_LEVEL_TEXT:
    case SCREEN_WILDCARD_USED:
    case SCREEN_WILDCARD_RETRIEVED:
        playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
        // Moves one screen on while lines remain and stays on the same screen. For example, with
        // 30 lines firstLine goes 0, 12, 24, and from 24 the screen is left.
        if (firstLine + TEXT_LINES < textLines.size()) {
            firstLine += TEXT_LINES;
            nextScreen = screen;
        } else if (screen == SCREEN_LEVEL_TEXT) {
            nextScreen = SCREEN_START_LEVEL;
        } else if (store && store->isGameComplete()) {
            store->setAllCompleteSeen();
            store->save();
            nextScreen = SCREEN_MAIN;
        } else {
            nextScreen = SCREEN_LEVELS;
        }
        break;
    case SCREEN_WORLD_LOCKED:
        playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
        nextScreen = SCREEN_WORLDS;
        break;
    case SCREEN_CONGRATS_ENDING:
    case SCREEN_CONGRATS_ALL:
    case SCREEN_BONUS_UNLOCKED:
        playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
        if (store) {
            // Each congratulation records that it was seen and saves, so it is not shown again.
            if (screen == SCREEN_CONGRATS_ENDING && !store->endingSeen) {
                store->setEndingSeen();
                store->save();
            } else if (screen == SCREEN_CONGRATS_ALL && !store->allCompleteSeen && !store->wildcardReturnedNotice) {
                store->setAllCompleteSeen();
                store->save();
            } else if (screen == SCREEN_BONUS_UNLOCKED) {
                s32 world = 0;
                // Marks every newly reached bonus world until the store reports none left.
                while (store->findNewBonusWorld(&world))
                    store->setBonusReached(world);
                store->save();
            }
        }
        // Pending wildcard notices are shown before leaving, the used one before the returned one.
        // Each flag is cleared as its text is set.
        if (store && store->wildcardUsedNotice) {
            store->wildcardUsedNotice = false;
            setTextScreenText(getText("WILDCARD_USED", loc::TABLE_MENU));
            nextScreen = SCREEN_WILDCARD_USED;
        } else if (store && store->wildcardReturnedNotice) {
            store->wildcardReturnedNotice = false;
            setTextScreenText(getText("WILDCARD_RETRIEVED", loc::TABLE_MENU));
            nextScreen = SCREEN_WILDCARD_RETRIEVED;
        } else {
            // The all-complete text leads to the main menu; the other texts lead to the level
            // menu.
            nextScreen = screen == SCREEN_CONGRATS_ALL ? SCREEN_MAIN : SCREEN_LEVELS;
        }
        break;
    default:
        // Screens not listed here ignore the continue action.
        return;
    }
    showScreen(true);
}

} // namespace pibwren::menu
