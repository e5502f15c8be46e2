#pragma once
// The game's main menu: the title screen and its buttons, the profile screen
// with name entry, the world and level choice, the options screen, the text
// and message screens, and the camera pan that carries the player from the
// menu into a level. The game flow builds one instance after the game world
// and keeps it for the whole run; its menu-entry state calls enter once
// with the reason, its menu state calls update every frame, and its render
// step calls render while the menu is shown.
//
// Every item is a MenuSprite owned by value; showScreen fills the Menu
// base's lists with the items of the current screen. A screen change slides
// the shown items out, switches the screen (stepTransition) and slides the
// new items in. Screens 7 (quit), 15 (credits) and 18 (start level) end the
// menu: the flow leaves its menu state and the menu rests at screen 0 until
// the next entry.
//
// Characters for name entry come from the main window's handler chain: the
// constructor puts textEntryWindowProc at its head and the destructor puts
// the replaced handler back.
//
// The files are split by concern: PibMenu.cpp (object, screens, frame, pan),
// PibMenuLevels.cpp (worlds, levels, bonus rules, scenery, music),
// PibMenuProfiles.cpp (profiles, name entry, text screens) and
// PibMenuScreens.cpp (layout, builders, callbacks, back, outside programs).
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pibwren/levels/LevelID.h"
#include "pibwren/menu/LevelTextDatabase.h"
#include "pibwren/menu/Menu.h"
#include "pibwren/sprites/SpriteSheet.h"
#include "platform/host/Window.h"
#include "qx/input/Button.h"

namespace pibwren::main {
class GameFlow;
class FullscreenQuad;
}
namespace pibwren::shoebox {
class Shoebox;
}

namespace pibwren::menu {

enum MenuScreen : s32 {
    SCREEN_NONE = 0,
    SCREEN_MAIN = 1,
    SCREEN_PROFILES = 2,
    SCREEN_OPTIONS = 3,
    SCREEN_WORLDS = 4,
    SCREEN_LEVELS = 5,
    SCREEN_LEVEL_TEXT = 6,
    SCREEN_QUIT = 7,
    SCREEN_ERASE = 8,
    SCREEN_WORLD_LOCKED = 9,
    SCREEN_BONUS_LOCKED = 10,
    SCREEN_LEVEL_EDITOR = 11,
    SCREEN_CONGRATS_ENDING = 12,
    SCREEN_CONGRATS_ALL = 13,
    SCREEN_BONUS_UNLOCKED = 14,
    SCREEN_TO_CREDITS = 15,
    SCREEN_WILDCARD_USED = 16,
    SCREEN_WILDCARD_RETRIEVED = 17,
    SCREEN_START_LEVEL = 18,
};

// The item positions of every screen for one screen size.
struct MenuLayout {
    static constexpr s32 POINT_COUNT = 28;
    // From the screen size, "pib.menu.text_block_spacing", the generic
    // button's size and the three panel images (missing ones count as 0 x 0).
    MenuLayout(s32 width, s32 height, const sprites::SpriteSheet& moreGames, const sprites::SpriteSheet& squareButton,
               const sprites::SpriteSheet& textPanel);
    std::array<qx::math::Point2, POINT_COUNT> points{};
};

class PibMenu;

// Who may play a bonus level, what happens when they may not, and what
// finishing it brings (null: nothing).
struct BonusLevelRule {
    bool (*condition)(PibMenu&) = nullptr;
    void (*lockedAction)(PibMenu&) = nullptr;
    void (*finishAction)(PibMenu&) = nullptr;
};

// Bonus rule keys: level type, then world, then level number.
struct BonusRuleOrder {
    bool operator()(const levels::LevelID& a, const levels::LevelID& b) const;
};

// The options screen as the main menu drives it. Until the options menu
// exists nothing is made and the options screen leads straight back.
class OptionsScreen {
public:
    static constexpr s32 RESULT_NONE = 0;
    static constexpr s32 RESULT_BACK = 2;
    static constexpr s32 RESULT_CREDITS = 3;
    virtual ~OptionsScreen() = default;
    virtual s32 getResult() const = 0;
    virtual void resetResult() = 0;
    virtual void open(bool fromMainMenu) = 0;
    virtual void update() = 0;
    virtual void render() = 0;
    virtual void updateLayout() = 0;
    // The controls menu's key capture: true when it took the message.
    virtual bool captureMessage(u32 message, u64 wParam, s64 lParam, s64& result) = 0;
};
using OptionsScreenFactory = std::function<std::unique_ptr<OptionsScreen>(PibMenu&)>;
void setOptionsScreenFactory(OptionsScreenFactory factory);

class PibMenu : public Menu {
public:
    static constexpr s32 PANEL_COUNT = 16;
    static constexpr s32 LEVEL_SLOTS = 36;
    static constexpr s32 TAB_SLOTS = 12;
    static constexpr s32 TEXT_LINES = 12;
    static constexpr s32 NO_EDIT_SLOT = 5;
    enum Panel : s32 {
        PANEL_TEXT = 0, PANEL_SQUARE_BUTTON, PANEL_LEVEL, PANEL_TAB, PANEL_LOCKED, PANEL_SOLVED, PANEL_WILDCARD,
        PANEL_LEVEL_LOCKED, PANEL_LEVEL_SOLVED, PANEL_LEVEL_WILDCARD, PANEL_SPECIAL_LOCKED, PANEL_EDIT,
        PANEL_EDIT_DISABLED, PANEL_OFF, PANEL_OFF_DISABLED, PANEL_MORE_GAMES,
    };
    static const char* const panelNames[PANEL_COUNT];

    // What the menu starts outside the game; tests put spies here.
    struct Outside {
        // Opens a web page (overlay or browser).
        std::function<void(const std::string& url)> openUrl;
        // Starts a program without a shell or arguments; false when it did not start.
        std::function<bool(const std::string& path)> startProgram;
    };
    static Outside outside;

    explicit PibMenu(main::GameFlow& flow);
    ~PibMenu() override;

    void enter(s32 reason);
    void update(f32 dt);
    void render();
    void showScreen(bool slideOut);
    void goToScreen(s32 next);
    bool stepTransition();
    void setMusicFade(s32 alpha);
    void panCameraToLevel();

    // Audio helpers.
    void playCueIfAudible(s32 cue) const;
    void playTitleMusic() const;
    void stopMusic() const;
    void playWorldAmbient(s32 world) const;
    void clearParticles();

    // Worlds and levels.
    void buildLevelMenu();
    // The level screen's controls tip, naming the keyboard key bound to
    // using the item; refreshed each time the screen shows, after a rebind too.
    static std::u16string getControlsTipText();
    void refreshControlsTip();
    void buildLevelButtons();
    void updateLevelButtonOverlays();
    void resetLevelButtons();
    void collectLevelButtons();
    void setLevelTab(s32 tab, bool announce);
    void onLevelTabClicked(MenuSprite* item);
    void selectCurrentLevelButton(bool switchTab);
    levels::LevelID getCurrentLevel() const;
    s32 getLevelTab(const levels::LevelID& id) const;
    void onLevelButtonClicked(MenuSprite* item);
    void onWorldButtonClicked(MenuSprite* item);
    void chooseWorld(s32 world);
    void loadWorldScenery();
    void deleteWorldScenery();
    void onWorldChanged();
    void playLevelMusic(const levels::LevelID& id);
    void runBonusFinishAction(const levels::LevelID& id);
    const BonusLevelRule* findBonusRule(const levels::LevelID& id) const;
    // Whether the rule (null: none) keeps its level locked for now.
    bool isLockedByRule(const BonusLevelRule* rule);
    static bool isCommunityGroupMember(PibMenu& menu);
    static void showBonusLockedText(PibMenu& menu);
    static void unlockTshirtAchievement(PibMenu& menu);

    // Profiles, name entry, text screens.
    void buildProfileMenu();
    void setProfileButtonsEnabled(bool enable);
    void onProfileClicked(MenuSprite* item);
    void onEditProfileClicked(MenuSprite* item);
    void onEraseProfileClicked(MenuSprite* item);
    void onEraseConfirmed(MenuSprite* item);
    void onEraseCancelled(MenuSprite* item);
    void selectProfile(s32 slot);
    void applyProfileSettings(bool musicWasPlaying);
    void updateWelcomeText();
    // What the slot's button shows: the profile's name, a word for a name
    // that could not be read, or the empty slot's text.
    std::u16string getProfileLabel(s32 slot);
    bool startNameEntry(s32 slot);
    void cancelNameEntry();
    void finishNameEntry();
    void refreshNameEntry(const std::u16string& text);
    // The text of a profile's button, cut to the part that fits between the
    // plate's ends: its end when keepEnd (a name being typed), else its start.
    void setProfileButtonText(s32 slot, const std::u16string& text, bool keepEnd);
    void blinkCaret();
    static bool isProfileNameAllowed(const std::u16string& text);
    static s64 textEntryWindowProc(platform::host::Window* window, u32 message, u64 wParam, s64 lParam);
    s64 handleMessage(platform::host::Window* window, u32 message, u64 wParam, s64 lParam);
    void typeCharacter(char16_t c);
    void setupTextScreen(bool fromLeft);
    void setTextScreenText(const std::u16string& text);
    void showLevelText();
    void continueTextScreen();
    void showNetworkMessage(const std::u16string& text);
    void fillTextBlock(MenuSprite& block) const;

    // Screens, layout, callbacks.
    void buildScreens();
    void buildMainMenu();
    void buildWorldMenu();
    void buildLevelEditorScreen();
    void loadPanelImages();
    void unloadResources();
    void relayout();
    void onScreenSizeChanged();
    void layoutMainMenu();
    void layoutProfileMenu();
    void layoutWorldMenu();
    void layoutLevelMenu();
    void layoutLevelButtons();
    void layoutTextScreen();
    void layoutLevelEditorScreen();
    void registerCallbacks();
    bool handleConfirmOutsideItems() override;
    void back(MenuSprite* item) override;
    void onStart(MenuSprite* item);
    void onOptions(MenuSprite* item);
    void onProfiles(MenuSprite* item);
    void onLevelEditor(MenuSprite* item);
    void onExitGame(MenuSprite* item);
    void onStartLevelEditor(MenuSprite* item);
    void openPromotionalPage(MenuSprite* item);
    void openCommunityPage(MenuSprite* item);
    static void centreAttachment(MenuSprite& item, sprites::SpriteSheet* image);
    sprites::SpriteSheet* panel(Panel p) { return &panels[size_t(p)]; }
    qx::math::Point2 layoutPoint(s32 index) const;
    s32 findRow(const std::array<MenuSprite, 4>& row, const MenuSprite* item) const;

    main::GameFlow* gameFlow;
    std::array<std::string, 5> worldNameKeys;
    std::unique_ptr<MenuLayout> layout;
    std::array<sprites::SpriteSheet, PANEL_COUNT> panels;

    // Main menu.
    MenuSprite mainTitle, startButton, optionsButton, profilesButton, moreGamesButton, levelEditorButton,
        exitButton;
    // Level editor screen.
    MenuSprite editorTitle, editorPanel, editorStartButton;
    // Profile screen.
    MenuSprite profileTitle;
    std::array<MenuSprite, 4> profileButtons, editButtons, eraseButtons;
    // World menu.
    MenuSprite worldTitle;
    std::array<MenuSprite, 5> worldButtons;
    // Erase confirmation.
    MenuSprite eraseTitle, yesButton, noButton;
    std::unique_ptr<OptionsScreen> optionsMenu;
    // Level menu.
    MenuSprite levelTitle, levelPanel, controlsTip;
    std::array<MenuSprite, 3> tabButtons;
    s32 currentTab = 0;
    s32 levelButtonsWorld = 0;
    MenuSprite joinButton;
    std::array<sprites::SpriteSheet, LEVEL_SLOTS> levelButtonImages;
    std::array<MenuSprite, LEVEL_SLOTS> levelButtons;
    std::array<levels::LevelID, LEVEL_SLOTS> levelIds;
    std::array<s32, 3> tabCounts{};
    // Text screens.
    MenuSprite textTitle, textBlock;
    bool textBlockFromLeft = false;

    s32 screen = SCREEN_NONE, nextScreen = SCREEN_NONE, previousScreen = SCREEN_NONE;
    s32 transitionPhase = 2;
    s32 fadeSpeed = 0;
    s32 fadeAlpha = 0;
    bool musicFadeIn = false;
    LevelTextDatabase levelTexts;
    std::map<levels::LevelID, BonusLevelRule, BonusRuleOrder> bonusRules;
    std::vector<std::u16string> textLines;
    u32 firstLine = 0;
    qx::input::Button previousTabKey, nextTabKey;
    std::array<shoebox::Shoebox*, 5> sceneries{};
    shoebox::Shoebox* currentScenery = nullptr;
    s32 shownWorld = 1;
    // The window's full-screen state came from a profile's defaults for
    // settings that could not be read: no profile takes it over.
    bool windowFromUnknownSettings = false;
    s32 editSlot = NO_EDIT_SLOT;
    bool editing = false;
    std::u16string editName;
    bool suppressTextInput = false;
    bool caretOn = false;
    s32 caretFrames = 0;
    s32 lastWidth = 0, lastHeight = 0;
    std::u16string networkMessage;
    f32 easeDistance = 0, panSpeed = 0, panStartY = 0, panTargetY = 0, panAcceleration = 0;
    f32 panMinSpeed = 0;
    bool panMinSpeedRead = false;
    s32 fadeOutSpeed = 0;
    main::FullscreenQuad* fullscreenQuad = nullptr;

private:
    void enterFirstScreen(s32 reason, bool levelStarted);
    void showTextScreenItems(bool slideOut);
    void applyPendingNetworkMessage();
    void fadeTowards(s32 target);

    platform::host::Window* window_ = nullptr;
    platform::host::MessageHandler previousHandler_ = nullptr;
    // A high surrogate typed without its partner yet.
    char16_t pendingHighSurrogate_ = 0;
    std::mutex networkMutex_;
    std::u16string queuedNetworkMessage_;
    bool networkMessageQueued_ = false;
};

} // namespace pibwren::menu
