#pragma once
// The base of every menu screen: a set of MenuSprite items that slide onto
// the screen, one of which is selected. The player moves the selection with
// the direction buttons (to the nearest item in that direction) or the
// pointer, activates it with the menu action button or a click, and leaves
// with the back button or the menu back button. Concrete menus own their
// items as members, register a handler per activatable item, build the
// items (set-up, clearItems, addItem in order, addBackButton, stagger), then
// open the menu and call update and render once per frame; update answers
// false on the frame the slide-out ends, after onClosed.
//
// Texts come from the three localisation sheets by key (getText); the
// standard items (header, label, buttons) are built from the configuration
// keys under "pib.menu.". The menu images (MenuImages.h) are read through
// helpers that take a missing image as one of size 0 that draws nothing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pibwren/menu/MenuImages.h"
#include "pibwren/menu/MenuSprite.h"
#include "qx/input/Button.h"
#include "qx/input/Pointer.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"

namespace pibwren::audio {
class AudioManager;
}
namespace pibwren::input {
class InputController;
}

namespace pibwren::menu {

using MenuCallback = std::function<void(MenuSprite*)>;

enum NavDirection : s32 { NAV_RIGHT = 1, NAV_LEFT = 2, NAV_UP = 4, NAV_DOWN = 8 };

// What the menus read of the input controller's frame; only the "went down
// this frame" flags of the buttons are used.
struct MenuInput {
    qx::input::Button left, right, up, down, menuOpen, menuBack, menuAction, click;
    qx::input::Pointer pointer;

    static MenuInput from(const input::InputController& controller);
};

// The controller every menu reads (not owned); without one menus see no input.
void setMenuInputController(const input::InputController* controller);
const input::InputController* getMenuInputController();

// A menu image's frame size; (0, 0) for an image that did not load.
qx::math::Point2 getMenuImageSize(MenuImageID id);

class Menu {
public:
    Menu();
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Moves the selection by the pressed direction; true when one was taken.
    virtual bool handleDirection(const MenuInput& input);
    // Asked when the action or click comes with nothing selected or the
    // pointer beside the items; true consumes it.
    virtual bool handleConfirmOutsideItems();
    // Once, by update, when the slide-out has ended.
    virtual void onClosed();
    // "negative-bleep", then close.
    virtual void back(MenuSprite* item);

    // The frame's step; false only on the frame in which the menu finished closing.
    bool update();
    void render();
    void open();
    void close();
    void startSlide(s32 slideState);
    bool isSettled() const { return settled; }
    // Moves the selection to the item (null: none); "generic-bleep" with bleep.
    void select(MenuSprite* item, bool bleep);
    // Selects the first eligible item when nothing is; whether something is selected.
    bool selectFirstItem();
    static bool isSelectable(const MenuSprite& item, bool requireNavigable);
    void addItem(MenuSprite* item);
    void clearItems();
    // The first handler of an item stays.
    void registerCallback(MenuSprite* item, MenuCallback handler);
    // Creates the back button when missing and appends it to both lists.
    void addBackButton();
    void updateBackButtonPosition();
    qx::math::PointRect getBackButtonRect() const;
    // The k-th sprite waits k × "pib.menu.anim_stagger" frames.
    void applyAnimStagger();
    MenuSprite* findNearestItem(MenuSprite* current, s32 direction, bool wrap) const;
    qx::math::PointRect getSearchRect(MenuSprite* item, s32 direction) const;

    // The key's text in sheet 0 "menu", 1 "ingame" or 2 "helptext"; "" when
    // the sheet lacks it; the key and "!" when its text is the error text.
    static std::u16string getText(const std::string& key, s32 sheet);
    // Loads every sheet of the map from "pib.menu.images.<name>.filename",
    // ".width" and ".height"; one that fails stays empty.
    static void loadImageSheets(std::map<std::string, sprites::SpriteSheet*>& sheets);
    // The pattern with $VAR1$ filled in by value, the value shortened at its
    // end and closed by an ellipsis until the whole is at most room pixels
    // wide in the glyph set (an unknown set measures nothing). A letter
    // outside the BMP goes as a whole.
    static std::u16string fitValue(const std::u16string& pattern, const std::u16string& value, s32 glyphSet,
                                   s32 room);
    // Drops the last letter of a non-empty text; a letter outside the BMP
    // (a surrogate pair) goes as a whole.
    static void dropLastLetter(std::u16string& text);
    // The room the header plate leaves its text.
    static s32 getHeaderTextRoom();
    static qx::math::Point2 getHeaderPosition();
    static qx::math::Point2 getScreenSize();
    static void makeHeader(const std::string& key, MenuSprite& item, s32 direction);
    static void layoutHeader(MenuSprite& item);
    static void makeLabel(const qx::math::Point2& size, const std::string& key, MenuSprite& item,
                          const qx::math::Point2& pos, Alignment horizontal, s32 direction);
    static void makeNormalButton(const qx::math::Point2& pos, const std::string& key, MenuSprite& item,
                                 s32 direction, s32 sheet, bool enabled);
    static void makeButtonWithAttachment(const qx::math::Point2& pos, const std::string& key, MenuSprite& item,
                                         s32 direction, s32 sheet, bool enabled);

    audio::AudioManager* audioManager = nullptr;
    std::map<MenuSprite*, MenuCallback> callbacks;
    std::vector<MenuSprite*> sprites;
    std::vector<MenuSprite*> items;
    MenuSprite* selected = nullptr;
    MenuSprite* returnSelection = nullptr;
    qx::math::Point2 backButtonPos{0, 0};
    MenuSprite* backButton = nullptr;
    bool settled = true;
    bool inputEnabled = true;
    bool skipInputOnce = false;

protected:
    void playCue(s32 cue) const;
};

} // namespace pibwren::menu
