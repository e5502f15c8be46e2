// The main menu's screen builders, the item layout for a screen size, the
// panel images, the button callbacks, back and confirm per screen, and the
// two things it starts outside the game: the level editor and web pages.
#include "pibwren/audio/AudioManager.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/host/StartProgram.h"
#include "platform/online/Online.h"
#include "qx/steam/Achievements.h"

namespace pibwren::menu {

using qx::math::Point2;

namespace {

// Starts the program with no arguments and no shell.
bool spawnProgram(const std::string& path) { return platform::host::startProgram(path, {path}, false) == 0; }

// Looks the key up as a string handle in the config hive and returns that handle's string; the two
// outside page addresses below come from here.
std::string configString(const std::string& key) {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    return hive->getString(hive->getStringHandle(key));
}

} // namespace

// Default exits from the game: page opening goes through qx::steam::openUrl and program starts
// through spawnProgram. The member is not const, so either hook can be replaced, and every caller
// below checks a hook before calling it.
PibMenu::Outside PibMenu::outside = {[](const std::string& url) { qx::steam::openUrl(url); }, &spawnProgram};

// ------------------------------------------------------------------ layout

MenuLayout::MenuLayout(s32 W, s32 H, const sprites::SpriteSheet& moreGames, const sprites::SpriteSheet& squareButton,
                       const sprites::SpriteSheet& textPanel) {
    // Fills all 28 anchor points from the screen size, the configured row spacing s and the frame
    // sizes of three panel sheets. The x of the single column is centred for the generic button,
    // then nudged 3 px left. The d row start centres five rows of the main column: with H=600,
    // bh=40 and s=50, d=(600-40-200)/2=180, so the rows fall at 180, 230, 280, 330 and 380.
    const s32 s = utils::getConfigHive()->getInteger("pib.menu.text_block_spacing");
    const Point2 button = getMenuImageSize(MENU_IMAGE_GENERIC_BUTTON);
    const s32 bw = button.x, bh = button.y;
    const s32 e = (W - bw) / 2 - 3;
    const s32 d = (H - bh - 4 * s) / 2;
    // The main column's five rows go to points 0, 1, 2, 4 and 5. Point 3 holds the more-games
    // image instead.
    points[0] = {e, d};
    points[1] = {e, d + s};
    points[2] = {e, d + 2 * s};
    // The more-games image is centred across the screen, less 3 px, and its bottom edge sits 10 px
    // above the bottom of the screen.
    points[3] = {(W - moreGames.frameWidth) / 2 - 3, H - moreGames.frameHeight - 10};
    points[4] = {e, d + 3 * s};
    points[5] = {e, d + 4 * s};
    // The profile grid has four rows of three cells: a generic button, then two square buttons,
    // with 4 px between cells, and the whole row is centred. With W=800, bw=200 and a square width
    // of 60, x6=(800-120-200-8)/2-3=233, giving columns at 233, 437 and 501.
    const s32 x6 = (W - 2 * squareButton.frameWidth - bw - 8) / 2 - 3;
    // v centres the four profile rows vertically. Column one uses points 6 to 9, column two uses
    // 10 to 13, and column three uses 14 to 17.
    const s32 v = (H - (3 * s + bh)) / 2;
    for (s32 k = 0; k < 4; ++k) {
        points[size_t(6 + k)] = {x6, v + k * s};
        points[size_t(10 + k)] = {x6 + bw + 4, v + k * s};
        points[size_t(14 + k)] = {x6 + bw + 4 + squareButton.frameWidth + 4, v + k * s};
    }
    // The world column has five rows at points 18 to 22. Its start E is the same value as d.
    const s32 E = (H - (4 * s + bh)) / 2;
    for (s32 k = 0; k < 5; ++k)
        points[size_t(18 + k)] = {(W - bw) / 2 - 3, E + k * s};
    // Point 23 centres the text panel on the screen.
    points[23] = {(W - textPanel.frameWidth) / 2, (H - textPanel.frameHeight) / 2};
    // L centres two rows, the yes and no buttons of the erase screen, at points 24 and 25.
    const s32 L = (H - (s + bh)) / 2;
    points[24] = {(W - bw) / 2 - 3, L};
    points[25] = {(W - bw) / 2 - 3, L + s};
    // The editor panel shares the text panel's spot. The editor's start button, at point 27, sits
    // directly under that panel's bottom edge.
    points[26] = points[23];
    points[27] = {(W - bw) / 2 - 3, points[23].y + textPanel.frameHeight};
}

// Falls back to {0,0} when there is no layout, which is the case before relayout and after
// unloadResources. It does the same when the index is outside 0 to POINT_COUNT-1.
Point2 PibMenu::layoutPoint(s32 index) const {
    return layout && index >= 0 && index < MenuLayout::POINT_COUNT ? layout->points[size_t(index)] : Point2{0, 0};
}

// Centres the image over the item as an attachment. With a 100x40 item and a 30x30 image, the
// offset is (35,5), and odd differences round down. Nothing is attached when the image or its
// texture is missing, or when the item has no positive size yet.
void PibMenu::centreAttachment(MenuSprite& item, sprites::SpriteSheet* image) {
    if (!image || !image->texture)
        return;
    const s32 width = item.getWidth(), height = item.getHeight();
    if (width <= 0 || height <= 0)
        return;
    item.setAttachment(image, {(width - image->frameWidth) / 2, (height - image->frameHeight) / 2});
}

// ------------------------------------------------------------------ builders

void PibMenu::buildScreens() {
    buildMainMenu();
    buildProfileMenu();
    buildWorldMenu();
    buildLevelEditorScreen();
    // The erase screen is its header plus the yes and no buttons at points 24 and 25.
    makeHeader("ERASEMENU_TITLE", eraseTitle, FROM_TOP);
    makeNormalButton(layoutPoint(24), "MENU_YES", yesButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton(layoutPoint(25), "MENU_NO", noButton, FROM_LEFT, loc::TABLE_MENU, true);
    buildLevelMenu();
    // Runs after buildLevelEditorScreen, which left the editor help text as the text screen's
    // text.
    setupTextScreen(false);
}

void PibMenu::buildMainMenu() {
    // Each main menu item is reset before it is made again.
    for (MenuSprite* item :
         {&mainTitle, &startButton, &optionsButton, &profilesButton, &moreGamesButton, &levelEditorButton, &exitButton})
        item->reset();
    makeHeader("MAINMENU_TITLE", mainTitle, FROM_TOP);
    makeNormalButton(layoutPoint(0), "MAINMENU_START", startButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton(layoutPoint(1), "MAINMENU_OPTIONS", optionsButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton(layoutPoint(2), "MAINMENU_PROFILES", profilesButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton(layoutPoint(4), "MAINMENU_LEVELEDITOR", levelEditorButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton(layoutPoint(5), "MAINMENU_EXITGAME", exitButton, FROM_LEFT, loc::TABLE_MENU, true);
    // The more-games entry is an image button rather than a text button. It uses the more-games
    // panel and comes in FROM_BOTTOM, while the text buttons come in FROM_LEFT.
    MenuItemDesc desc;
    desc.kind = KIND_IMAGE;
    desc.sheet = panel(PANEL_MORE_GAMES);
    desc.direction = FROM_BOTTOM;
    desc.x = layoutPoint(3).x;
    desc.y = layoutPoint(3).y;
    desc.isButton = true;
    desc.enabled = true;
    desc.apply(moreGamesButton);
    updateWelcomeText();
}

void PibMenu::buildWorldMenu() {
    makeHeader("WORLDMENU_TITLE", worldTitle, FROM_TOP);
    // The five world buttons take their text keys from worldNameKeys and their positions from
    // points 18 to 22.
    for (s32 k = 0; k < 5; ++k)
        makeNormalButton(layoutPoint(18 + k), worldNameKeys[size_t(k)], worldButtons[size_t(k)], FROM_LEFT,
                         loc::TABLE_MENU, true);
}

void PibMenu::buildLevelEditorScreen() {
    // Reuses the main menu's start text.
    makeNormalButton(layoutPoint(27), "MAINMENU_START", editorStartButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeHeader("LEVELEDITOR_TITLE", editorTitle, FROM_TOP);
    // Styled as the text screen's block.
    const bool savedDirection = textBlockFromLeft;
    setupTextScreen(false);
    textBlockFromLeft = savedDirection;
    // The editor panel is an image-text item on the text panel sheet. It uses the text block's
    // glyph set and TEXT_LINES lines, and the calls after it copy the rest of the block's
    // normal-state style.
    MenuSprite::setupImageTextItem(layoutPoint(26), panel(PANEL_TEXT), editorPanel, FROM_RIGHT, textBlock.glyphSet,
                                   false, TEXT_LINES);
    editorPanel.setHorizontalAlignment(textBlock.horizontalAlignment);
    editorPanel.setVerticalAlignment(textBlock.verticalAlignment);
    editorPanel.setTextOffset(textBlock.textOffset);
    editorPanel.setTextColor(textBlock.textColors[ITEM_NORMAL]);
    editorPanel.setShadowColor(textBlock.shadowColors[ITEM_NORMAL]);
    editorPanel.setShadowOffset(ITEM_NORMAL, textBlock.shadowOffsets[ITEM_NORMAL]);
    // The text must be set on the text screen before fillTextBlock copies it into the editor
    // panel.
    setTextScreenText(getText("LEVEL_EDITOR", loc::TABLE_HELPTEXT));
    fillTextBlock(editorPanel);
}

void PibMenu::loadPanelImages() {
    // Maps each panel name to its slot so that loadImageSheets fills the slots in place. If two
    // names in panelNames were equal, only the later slot would be kept.
    std::map<std::string, sprites::SpriteSheet*> sheets;
    for (s32 k = 0; k < PANEL_COUNT; ++k)
        sheets[panelNames[k]] = &panels[size_t(k)];
    loadImageSheets(sheets);
}

void PibMenu::unloadResources() {
    // The selection and the return selection are dropped before the sprites are reset. The layout
    // is freed last, so layoutPoint gives {0,0} until the next relayout.
    clearItems();
    select(nullptr, false);
    returnSelection = nullptr;
    for (MenuSprite* item : {&mainTitle, &startButton, &optionsButton, &profilesButton, &moreGamesButton,
                             &levelEditorButton, &exitButton, &editorTitle, &editorPanel, &editorStartButton,
                             &profileTitle, &worldTitle, &eraseTitle, &yesButton, &noButton, &levelTitle, &levelPanel,
                             &controlsTip, &joinButton, &textTitle, &textBlock})
        item->reset();
    for (auto* row : {&profileButtons, &editButtons, &eraseButtons})
        for (MenuSprite& item : *row)
            item.reset();
    for (MenuSprite& item : worldButtons)
        item.reset();
    for (MenuSprite& item : tabButtons)
        item.reset();
    resetLevelButtons();
    for (sprites::SpriteSheet& sheet : panels)
        sheet.reset();
    layout.reset();
}

// ------------------------------------------------------------------ relayout

void PibMenu::relayout() {
    // Rebuilds the layout from the current screen size and the frame sizes of three panel sheets,
    // so it relies on the panels already being loaded. Each layout function below then moves items
    // to the new points.
    const Point2 size = getScreenSize();
    layout = std::make_unique<MenuLayout>(size.x, size.y, panels[PANEL_MORE_GAMES], panels[PANEL_SQUARE_BUTTON],
                                          panels[PANEL_TEXT]);
    updateBackButtonPosition();
    // Only active headers are laid out again.
    for (MenuSprite* header : {&mainTitle, &profileTitle, &worldTitle, &eraseTitle, &levelTitle, &textTitle,
                               &editorTitle})
        if (header->active)
            layoutHeader(*header);
    // The header's glyph set follows the screen's height.
    updateWelcomeText();
    layoutMainMenu();
    layoutProfileMenu();
    layoutWorldMenu();
    // The yes and no buttons are moved here directly, since no layout helper covers the erase
    // screen.
    yesButton.menuX = layoutPoint(24).x;
    yesButton.menuY = layoutPoint(24).y;
    noButton.menuX = layoutPoint(25).x;
    noButton.menuY = layoutPoint(25).y;
    layoutLevelMenu();
    layoutLevelButtons();
    layoutTextScreen();
    layoutLevelEditorScreen();
}

// Does nothing when the size matches the last one seen. Otherwise it stores the size, reloads the
// world scenery, relays out the menu, and updates the options menu when one exists.
void PibMenu::onScreenSizeChanged() {
    const Point2 size = getScreenSize();
    if (size.x == lastWidth && size.y == lastHeight)
        return;
    lastWidth = size.x;
    lastHeight = size.y;
    loadWorldScenery();
    relayout();
    if (optionsMenu)
        optionsMenu->updateLayout();
}

namespace {
// Sets only the item's menu position; nothing else about the item changes.
void place(MenuSprite& item, const Point2& pos) {
    item.menuX = pos.x;
    item.menuY = pos.y;
}
} // namespace

void PibMenu::layoutMainMenu() {
    place(startButton, layoutPoint(0));
    place(optionsButton, layoutPoint(1));
    place(profilesButton, layoutPoint(2));
    place(moreGamesButton, layoutPoint(3));
    place(levelEditorButton, layoutPoint(4));
    place(exitButton, layoutPoint(5));
}

// Each of the four profile rows gets its profile, edit and erase buttons from the three grid
// columns.
void PibMenu::layoutProfileMenu() {
    for (s32 k = 0; k < 4; ++k) {
        place(profileButtons[size_t(k)], layoutPoint(6 + k));
        place(editButtons[size_t(k)], layoutPoint(10 + k));
        place(eraseButtons[size_t(k)], layoutPoint(14 + k));
    }
}

// Inactive world buttons keep their old position.
void PibMenu::layoutWorldMenu() {
    for (s32 k = 0; k < 5; ++k)
        if (worldButtons[size_t(k)].active)
            place(worldButtons[size_t(k)], layoutPoint(18 + k));
}

// Centres the level panel and pins the controls tip 20 px from the left and 40 px above the
// bottom. The three tabs sit side by side, centred along the inside of the panel's bottom edge.
// For example, with a 600 px panel and 100 px tabs, they start at left+150, left+250 and left+350.
void PibMenu::layoutLevelMenu() {
    const Point2 size = getScreenSize();
    const sprites::SpriteSheet& panelImage = panels[PANEL_LEVEL];
    const s32 left = (size.x - panelImage.frameWidth) / 2;
    const s32 top = (size.y - panelImage.frameHeight) / 2;
    place(levelPanel, {left, top});
    place(controlsTip, {20, size.y - 40});
    const sprites::SpriteSheet& tab = panels[PANEL_TAB];
    for (s32 k = 0; k < 3; ++k)
        place(tabButtons[size_t(k)], {left + (panelImage.frameWidth - 3 * tab.frameWidth) / 2 + k * tab.frameWidth,
                                      top + panelImage.frameHeight - tab.frameHeight});
}

// Lays the level buttons out as a grid six columns wide inside the level panel. The index is taken
// modulo TAB_SLOTS, so every tab's buttons reuse the same cells. Button k sits in column k%6 and
// row k/6; for example, k=7 lands in column 1, row 1.
void PibMenu::layoutLevelButtons() {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const std::string key = "pib.menu.level_menu.buttons.";
    const s32 spacingX = hive->getInteger(key + "spacing.x");
    const s32 spacingY = hive->getInteger(key + "spacing.y");
    const s32 width = hive->getInteger(key + "width");
    const s32 height = hive->getInteger(key + "height");
    const Point2 size = getScreenSize();
    const sprites::SpriteSheet& panelImage = panels[PANEL_LEVEL];
    // Centres six buttons and five gaps within the centred panel. With a 600 px panel, a width of
    // 80 and a spacing of 10, the grid starts (600-480-50)/2=35 px inside the panel.
    const s32 x0 = (panelImage.frameWidth - 6 * width - 5 * spacingX) / 2 + (size.x - panelImage.frameWidth) / 2;
    const s32 y0 = hive->getInteger(key + "top_offset") + (size.y - panelImage.frameHeight) / 2;
    for (s32 i = 0; i < LEVEL_SLOTS; ++i) {
        const s32 k = i % TAB_SLOTS;
        place(levelButtons[size_t(i)], {x0 + (k % 6) * (width + spacingX), y0 + (k / 6) * (height + spacingY)});
    }
}

void PibMenu::layoutTextScreen() { place(textBlock, layoutPoint(23)); }

void PibMenu::layoutLevelEditorScreen() {
    place(editorPanel, layoutPoint(26));
    place(editorStartButton, layoutPoint(27));
}

// ------------------------------------------------------------------ callbacks

void PibMenu::registerCallbacks() {
    // Wraps a member handler into a callback that captures this, so the menu must outlive the
    // registered callbacks. Each handler receives the clicked sprite, which is how shared handlers
    // such as the one for the level buttons tell their buttons apart.
    auto bind = [this](MenuSprite& item, void (PibMenu::*handler)(MenuSprite*)) {
        registerCallback(&item, [this, handler](MenuSprite* sprite) { (this->*handler)(sprite); });
    };
    bind(startButton, &PibMenu::onStart);
    bind(optionsButton, &PibMenu::onOptions);
    bind(profilesButton, &PibMenu::onProfiles);
    bind(moreGamesButton, &PibMenu::openPromotionalPage);
    bind(levelEditorButton, &PibMenu::onLevelEditor);
    bind(exitButton, &PibMenu::onExitGame);
    bind(editorStartButton, &PibMenu::onStartLevelEditor);
    for (size_t k = 0; k < 4; ++k) {
        bind(profileButtons[k], &PibMenu::onProfileClicked);
        bind(editButtons[k], &PibMenu::onEditProfileClicked);
        bind(eraseButtons[k], &PibMenu::onEraseProfileClicked);
    }
    for (MenuSprite& button : worldButtons)
        bind(button, &PibMenu::onWorldButtonClicked);
    bind(yesButton, &PibMenu::onEraseConfirmed);
    bind(noButton, &PibMenu::onEraseCancelled);
    for (MenuSprite& tab : tabButtons)
        bind(tab, &PibMenu::onLevelTabClicked);
    bind(joinButton, &PibMenu::openCommunityPage);
    for (MenuSprite& button : levelButtons)
        bind(button, &PibMenu::onLevelButtonClicked);
}

void PibMenu::onStart(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_WORLDS);
}

void PibMenu::onOptions(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_OPTIONS);
}

void PibMenu::onProfiles(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    // Progress is saved only when the current profile index is a real slot.
    if (progress::getCurrentProfileIndex() < progress::PROFILE_SLOTS)
        if (progress::ProgressStore* store = progress::getProgressStore())
            store->save();
    goToScreen(SCREEN_PROFILES);
}

void PibMenu::onLevelEditor(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_LEVEL_EDITOR);
}

void PibMenu::onExitGame(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    goToScreen(SCREEN_QUIT);
}

void PibMenu::onStartLevelEditor(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    // Asks to quit before launching; the existing comment below explains why the launch result
    // does not matter.
    goToScreen(SCREEN_QUIT);
    // The editor is an outside program; the game quits whether it started or not.
    if (outside.startProgram)
        outside.startProgram(utils::getDataRoot() + "leveleditor/PibLevelEditor.exe");
}

void PibMenu::openPromotionalPage(MenuSprite*) {
    playCueIfAudible(audio::CUE_POSITIVE_BLEEP);
    if (outside.openUrl)
        outside.openUrl(online::pageUrl(configString("pib.menu.more_games_url")));
}

void PibMenu::openCommunityPage(MenuSprite*) {
    // Without a friends service, no page opens and only the negative cue plays.
    platform::online::Friends* friends = platform::online::friends();
    if (friends) {
        // The platform shows no overlay: the page opens in the browser, and the
        // platform takes the player into the group as its page would. It then
        // reports the overlay closed, and the membership is checked again.
        if (outside.openUrl)
            outside.openUrl(online::pageUrl(configString("pib.menu.community_url")));
        const online::NetworkWin* network = online::getNetwork();
        // Uses the group id from the running network when there is one; otherwise the network
        // settings are read afresh.
        friends->joinGroup(network ? network->getSettings().groupId : online::readNetworkSettings().groupId);
    }
    playCueIfAudible(friends ? audio::CUE_POSITIVE_BLEEP : audio::CUE_NEGATIVE_BLEEP);
}

// ------------------------------------------------------------------ back and confirm

void PibMenu::back(MenuSprite*) {
    // Chooses the screen to return to from the current one. Screens with no case return silently,
    // without playing a sound.
    s32 next = SCREEN_NONE;
    switch (screen) {
    case SCREEN_PROFILES:
        // Leaving the profiles screen is refused, with a negative cue, until the current profile
        // index is a valid slot.
        if (progress::getCurrentProfileIndex() >= progress::PROFILE_SLOTS) {
            playCueIfAudible(audio::CUE_NEGATIVE_BLEEP);
            return;
        }
        next = SCREEN_MAIN;
        break;
    case SCREEN_OPTIONS:
        // Options are saved on the way back to the main menu.
        if (progress::ProgressStore* store = progress::getProgressStore())
            store->save();
        next = SCREEN_MAIN;
        break;
    case SCREEN_WORLDS:
    case SCREEN_LEVEL_EDITOR:
        next = SCREEN_MAIN;
        break;
    case SCREEN_LEVELS:
    case SCREEN_WORLD_LOCKED:
        next = SCREEN_WORLDS;
        break;
    case SCREEN_LEVEL_TEXT:
        // Back pages the level text up by TEXT_LINES while it is past the first page, and stays on
        // that screen. With firstLine at 2*TEXT_LINES, two presses bring it to 0, and the third
        // returns to the levels screen.
        if (firstLine > 0) {
            firstLine -= TEXT_LINES;
            next = SCREEN_LEVEL_TEXT;
        } else {
            next = SCREEN_LEVELS;
        }
        break;
    case SCREEN_BONUS_LOCKED:
        next = SCREEN_LEVELS;
        break;
    case SCREEN_ERASE:
        next = SCREEN_PROFILES;
        break;
    default:
        return;
    }
    playCueIfAudible(audio::CUE_NEGATIVE_BLEEP);
    goToScreen(next);
}

// Returns true on the text-style screens, where a confirm continues the text screen whatever is
// selected. On any other screen it returns false and does nothing.
bool PibMenu::handleConfirmOutsideItems() {
    switch (screen) {
    case SCREEN_LEVEL_TEXT:
    case SCREEN_WORLD_LOCKED:
    case SCREEN_CONGRATS_ENDING:
    case SCREEN_CONGRATS_ALL:
    case SCREEN_BONUS_UNLOCKED:
    case SCREEN_WILDCARD_USED:
    case SCREEN_WILDCARD_RETRIEVED:
        continueTextScreen();
        return true;
    default:
        return false;
    }
}

} // namespace pibwren::menu
