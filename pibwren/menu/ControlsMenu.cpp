/*
 * Shows the game's controls on keyboard, mouse and game pad tabs, and lets the player rebind the
 * keyboard's actions. Every tab's items exist at once; switching tabs only changes which of them
 * are visible. Clicking a key button starts a capture, during which update and back do nothing and
 * the window's message handler feeds keys to handleKeyMessage. A bindable key is written into the
 * keyboard bindings and removed from every other row, and the labels are read again from the
 * bindings. Closing copies pendingState into state.
 */
#include "pibwren/menu/ControlsMenu.h"

#include <algorithm>
#include <map>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/input/InputController.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/utils/Config.h"
#include "platform/host/Messages.h"
#include "platform/input/KeyNames.h"
#include "qx/input/KeyBindings.h"
#include "qx/input/KeyboardController.h"
#include "qx/str/Utf.h"

namespace pibwren::menu {

using qx::engine::glyph::ALIGN_BOTTOM;
using qx::engine::glyph::ALIGN_CENTER;
using qx::engine::glyph::ALIGN_LEFT;
using qx::engine::glyph::ALIGN_RIGHT;
using qx::engine::glyph::ALIGN_TOP;
using qx::math::Point2;

namespace {

// The binding set that every lookup and write in this menu goes to.
constexpr const char* KEYBOARD = "keyboard";
// Key codes read directly: tab and shift for cycling tabs, escape for cancelling a capture.
constexpr u32 KEY_TAB = 9, KEY_SHIFT = 16, KEY_ESCAPE = 27;

// Shared by every instance; onKeyButton starts no capture while it is false.
bool g_keyHandlerInstalled = false;

// Maps a row index to its action name in the bindings. The order matches the key places in
// updateLayout: 0 up, 1 left, 2 down, 3 right, 4 use, 5 scroll, 6 previous, 7 next, then the item
// keys.
const std::array<const char*, ControlsMenu::ROW_COUNT> ROW_ACTIONS = {
    "up", "left", "down", "right", "use", "scroll_modifier_dir", "previous", "next",
    "item1", "item2", "item3", "item4", "item5", "item6",
};

const std::array<const char*, ControlsMenu::TAB_COUNT> TAB_KEYS = {
    "CONTROLSMENU_TAB_KEYBOARD", "CONTROLSMENU_TAB_MOUSE", "CONTROLSMENU_TAB_JOYPAD"};

// Text key, width in pixels and alignment of one label; each label is made 32 pixels high.
struct LabelDesc {
    const char* key;
    s32 width;
    Alignment alignment;
};

// Indexed in step with keyboardLabels, so it needs at least as many entries; the mouse and pad
// tables below are indexed the same way.
const LabelDesc KEYBOARD_LABELS[] = {
    {"CONTROLSMENU_KEY_MOVE", 256, ALIGN_CENTER},
    {"CONTROLSMENU_KEY_USE", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_SCROLL", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_CYCLE_TOOLS", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_SELECT_USE", 256, ALIGN_LEFT},
};
const LabelDesc MOUSE_LABELS[] = {
    {"CONTROLSMENU_KEY_SCROLL", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_USE", 256, ALIGN_RIGHT},
    {"CONTROLSMENU_KEY_MOVE", 256, ALIGN_RIGHT},
    {"CONTROLSMENU_KEY_CYCLE_TOOLS", 256, ALIGN_RIGHT},
};
const LabelDesc JOYPAD_LABELS[] = {
    {"CONTROLSMENU_KEY_PREVIOUS_ITEM", 256, ALIGN_RIGHT},
    {"CONTROLSMENU_KEY_NEXT_ITEM", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_MOVE", 256, ALIGN_RIGHT},
    {"CONTROLSMENU_KEY_SCROLL_LEFT_STICK", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_BACK", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_USE", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_REWIND", 256, ALIGN_LEFT},
    {"CONTROLSMENU_KEY_SCROLL_RIGHT_STICK", 256, ALIGN_LEFT},
};

// Key codes with a name of their own.
const std::map<u32, const char*> NAMED_KEYS = {
    {9, "KEY_TAB"},        {13, "KEY_ENTER"},         {16, "KEY_SHIFT"},   {17, "KEY_CONTROL"},
    {32, "KEY_SPACE"},     {33, "KEY_PAGEUP"},        {34, "KEY_PAGEDOWN"}, {35, "KEY_END"},
    {36, "KEY_HOME"},      {37, "KEY_LEFT"},          {38, "KEY_UP"},       {39, "KEY_RIGHT"},
    {40, "KEY_DOWN"},      {45, "KEY_INSERT"},        {46, "KEY_DELETE"},   {106, "KEY_NUM_ASTERISK"},
    {111, "KEY_SLASH"},    {187, "KEY_NUM_PLUS"},     {188, "KEY_COMMA"},   {189, "KEY_MINUS"},
    {190, "KEY_PERIOD"},
};

// Punctuation the layout names by its character, shown with a text of its own.
const std::map<std::string, const char*> PUNCTUATION_KEYS = {
    {"'", "KEY_QUOTE"},        {";", "KEY_SEMICOLON"},      {"=", "KEY_EQUALS"}, {"[", "KEY_OPEN_BRACKET"},
    {"\\", "KEY_BACKSLASH"},   {"]", "KEY_CLOSE_BRACKET"},  {"`", "KEY_GRAVE"},
};

void placeAt(MenuSprite& item, s32 x, s32 y) {
    item.menuX = x;
    item.menuY = y;
}

} // namespace

// Sheet names in the order of the images array, so IMAGE_NAMES[i] is loaded into images[i].
const std::array<const char*, ControlsMenu::IMAGE_COUNT> ControlsMenu::IMAGE_NAMES = {
    "key_button", "mouse", "joypad", "level_panel", "tab"};

// Builds the items of all tabs once: callbacks first, then the sheets, then each sprite. setTab
// then decides which tab's items are visible and selects a key button, and updateLayout places
// everything.
ControlsMenu::ControlsMenu() {
    for (MenuSprite& tab : tabs)
        registerCallback(&tab, [this](MenuSprite* item) { onTabClicked(item); });
    registerCallback(&resetButton, [this](MenuSprite* item) { onReset(item); });
    for (MenuSprite& button : keyButtons)
        registerCallback(&button, [this](MenuSprite* item) { onKeyButton(item); });

    // Pairs each sheet name with its slot so that a single call loads them all.
    std::map<std::string, sprites::SpriteSheet*> sheets;
    for (size_t i = 0; i < images.size(); ++i)
        sheets[IMAGE_NAMES[i]] = &images[i];
    loadImageSheets(sheets);

    makeHeader("CONTROLSMENU_TITLE", header, slideDirection);
    MenuSprite::setupImageItem({0, 0}, slideDirection, panel, &images[IMAGE_LEVEL_PANEL], false, true);
    for (size_t k = 0; k < tabs.size(); ++k) {
        MenuSprite& tab = tabs[k];
        MenuSprite::setupImageTextItem({0, 0}, &images[IMAGE_TAB], tab, slideDirection, resources::GLYPH_FONT, true,
                                       1);
        // The caption sits inside the plate, as on the level menu's tabs.
        tab.setHorizontalAlignment(ALIGN_CENTER);
        tab.setVerticalAlignment(ALIGN_CENTER);
        tab.setTextOffset({0, 3});
        // Kept out of navigation; tabs change by click, by the next and previous inputs or by the
        // tab key.
        tab.navigable = false;
        tab.setText(getText(TAB_KEYS[k], loc::TABLE_MENU));
    }
    for (size_t k = 0; k < keyboardLabels.size(); ++k)
        makeLabel({KEYBOARD_LABELS[k].width, 32}, KEYBOARD_LABELS[k].key, keyboardLabels[k], {0, 0},
                  KEYBOARD_LABELS[k].alignment, slideDirection);
    makeNormalButton({0, 0}, "RESET_KEYBINDING", resetButton, slideDirection, loc::TABLE_MENU, true);
    const Point2 shadow = utils::getConfigPoint("pib.menu.text.label.shadow_offset");
    for (MenuSprite& button : keyButtons) {
        MenuSprite::setupImageTextItem({0, 0}, &images[IMAGE_KEY_BUTTON], button, slideDirection,
                                       resources::GLYPH_SMALLFONT, true, 1);
        // The same shadow offset in every item state, so the key name's shadow stays put whatever
        // state the button is in.
        for (s32 s = 0; s < ITEM_STATE_COUNT; ++s)
            button.setShadowOffset(MenuItemState(s), shadow);
        button.setHorizontalAlignment(ALIGN_CENTER);
        button.setVerticalAlignment(ALIGN_BOTTOM);
    }
    MenuSprite::setupImageItem({0, 0}, slideDirection, mouseImage, &images[IMAGE_MOUSE], false, true);
    for (size_t k = 0; k < mouseLabels.size(); ++k)
        makeLabel({MOUSE_LABELS[k].width, 32}, MOUSE_LABELS[k].key, mouseLabels[k], {0, 0}, MOUSE_LABELS[k].alignment,
                  slideDirection);
    MenuSprite::setupImageItem({0, 0}, slideDirection, joypadImage, &images[IMAGE_JOYPAD], false, true);
    for (size_t k = 0; k < joypadLabels.size(); ++k)
        makeLabel({JOYPAD_LABELS[k].width, 32}, JOYPAD_LABELS[k].key, joypadLabels[k], {0, 0},
                  JOYPAD_LABELS[k].alignment, slideDirection);
    setTab(currentTab, false);
    updateLayout();

    // Every item slides at once: no stagger.
    clearItems();
    addItem(&header);
    addItem(&panel);
    for (MenuSprite& tab : tabs)
        addItem(&tab);
    for (MenuSprite& button : keyButtons)
        addItem(&button);
    for (MenuSprite& label : keyboardLabels)
        addItem(&label);
    addItem(&resetButton);
    addItem(&mouseImage);
    for (MenuSprite& label : mouseLabels)
        addItem(&label);
    addItem(&joypadImage);
    for (MenuSprite& label : joypadLabels)
        addItem(&label);
    addBackButton();
}

ControlsMenu::~ControlsMenu() = default;

void ControlsMenu::setKeyHandlerInstalled(bool installed) { g_keyHandlerInstalled = installed; }

bool ControlsMenu::isKeyHandlerInstalled() { return g_keyHandlerInstalled; }

// Resets both tab-key trackers, drops any capture, reads the key names afresh from the bindings
// and shows the tab last open, with its remembered row selected.
void ControlsMenu::show() {
    shiftTabButton.reset();
    tabButton.reset();
    captureRow = NO_CAPTURE;
    refreshKeyLabels();
    setTab(currentTab, false);
    open();
    state = OPEN;
    pendingState = CLOSED;
}

// During a capture nothing else runs, not even the base menu's update, so only handleKeyMessage
// can act.
bool ControlsMenu::update() {
    if (captureRow != NO_CAPTURE)
        return true;
    using qx::input::KeyboardController;
    // Tab alone moves forward and shift with tab moves back; the two conditions exclude each
    // other, so one press drives at most one tracker.
    const bool tabDown = KeyboardController::getKeyState(u8(KEY_TAB)).down;
    const bool shiftDown = KeyboardController::getKeyState(u8(KEY_SHIFT)).down;
    shiftTabButton.update(tabDown && shiftDown);
    tabButton.update(tabDown && !shiftDown);
    // Tabs switch only when isSettled() is true and the menu action is not held. Forward wraps
    // with a modulo; backward adds TAB_COUNT first so the result stays non-negative: with three
    // tabs, from tab 0 it gives (0 + 3 - 1) % 3 = 2.
    if (isSettled()) {
        const input::InputController* controller = getMenuInputController();
        const bool held = controller && controller->menuAction.down;
        const bool next = (controller && controller->next.pressed) || tabButton.pressed;
        const bool previous = (controller && controller->previous.pressed) || shiftTabButton.pressed;
        if (next && !held) {
            setTab((currentTab + 1) % TAB_COUNT, true);
            skipInputOnce = true;
        } else if (previous && !held) {
            setTab((currentTab + TAB_COUNT - 1) % TAB_COUNT, true);
            skipInputOnce = true;
        }
    }
    return Menu::update();
}

// Draws every sprite in the sprites list, passing 255 to each.
void ControlsMenu::render() {
    for (MenuSprite* sprite : sprites)
        sprite->render(255);
}

// Places the items of every tab for the current screen. The panel is centred, and most other items
// are positioned from its corner.
void ControlsMenu::updateLayout() {
    updateBackButtonPosition();
    layoutHeader(header);
    // Clears the header's slide delay and its counter, so that it does not lag behind the other
    // items.
    header.slideDelay = header.delayCounter = 0;

    const Point2 screen = getScreenSize();
    const s32 pw = images[IMAGE_LEVEL_PANEL].frameWidth, ph = images[IMAGE_LEVEL_PANEL].frameHeight;
    const s32 px = (screen.x - pw) / 2, py = (screen.y - ph) / 2;
    placeAt(panel, px, py);

    const s32 tw = images[IMAGE_TAB].frameWidth, th = images[IMAGE_TAB].frameHeight;
    // Centres the three tabs on the panel and sets them on its bottom edge: with pw 400 and tw
    // 100, x0 is px + 50 and the tabs start at px + 50, px + 150 and px + 250.
    const s32 x0 = px + (pw - 3 * tw) / 2;
    for (s32 k = 0; k < TAB_COUNT; ++k)
        placeAt(tabs[size_t(k)], x0 + k * tw, py + ph - th);

    // Keyboard: the arrows as an inverted T, use above previous and next,
    // scroll at the panel's far side so that use's label has room, the six
    // item keys in one row.
    const s32 kw = images[IMAGE_KEY_BUTTON].frameWidth, kh = images[IMAGE_KEY_BUTTON].frameHeight;
    // Key pitch: one button's width plus a 4-pixel gap.
    const s32 K = kw + 4;
    const Point2 keys[ROW_COUNT] = {
        {px + 24 + K, py + 92 - kh},     {px + 24, py + 96},          {px + 24 + K, py + 96},
        {px + 24 + 2 * K, py + 96},      {px + 24 + 4 * K, py + 92 - kh}, {px + pw - 24 - kw, py + 92 - kh},
        {px + 24 + 4 * K, py + 144},     {px + 24 + 5 * K, py + 144},
    };
    for (s32 row = 0; row < ROW_COUNT; ++row) {
        // Rows past the eight fixed places are the item keys, one pitch apart on a line at py +
        // 206: row 10 lands at px + 24 + 2K.
        const Point2 p = row < 8 ? keys[row] : Point2{px + 24 + (row - 8) * K, py + 206};
        placeAt(keyButtons[size_t(row)], p.x, p.y);
    }
    const MenuSprite& up = keyButtons[0];
    MenuSprite* labels = keyboardLabels.data();
    // The move label is centred 24 pixels above the up key. The others sit 4 pixels right of and
    // 24 pixels above the key they describe, and the select label sits at the panel's left above
    // the item row.
    placeAt(labels[0], up.menuX + (up.getWidth() - labels[0].getWidth()) / 2, up.menuY - 24);
    placeAt(labels[1], keyButtons[4].menuX + 4, keyButtons[4].menuY - 24);
    placeAt(labels[2], keyButtons[5].menuX + 4, keyButtons[5].menuY - 24);
    placeAt(labels[3], keyButtons[6].menuX + 4, keyButtons[6].menuY - 24);
    placeAt(labels[4], px + 28, keyButtons[8].menuY - 24);
    // The reset button is centred on the screen, 24 pixels below the tabs.
    placeAt(resetButton, (screen.x - getMenuImageSize(MENU_IMAGE_GENERIC_BUTTON).x) / 2,
            tabs[0].menuY + tabs[0].getHeight() + 24);

    // Mouse: each label's text is level with the end of the picture's
    // callout line to its part (rows 60, 100 and 130 of the picture; a
    // label's text is centred 4 pixels below its top).
    const s32 mw = images[IMAGE_MOUSE].frameWidth;
    const s32 mx = px + (pw - mw) / 2, my = py + 32;
    placeAt(mouseImage, mx, my);
    placeAt(mouseLabels[0], mx + mw + 5, my + 56);
    placeAt(mouseLabels[1], mx - 5 - mouseLabels[1].getWidth(), my + 96);
    placeAt(mouseLabels[2], mx - 5 - mouseLabels[2].getWidth(), my + 56);
    placeAt(mouseLabels[3], mx - 5 - mouseLabels[3].getWidth(), my + 126);

    // Game pad: as on the mouse tab, each label's text is level with the end
    // of the picture's callout line to its control (the rows below), the
    // bumpers' labels at the top, move on the left, the buttons and the
    // right stick on the right.
    const s32 jw = images[IMAGE_JOYPAD].frameWidth;
    const s32 jx = px + (pw - jw) / 2, jy = py + 56;
    placeAt(joypadImage, jx, jy);
    // One entry per pad label, in the order of JOYPAD_LABELS: which side of the picture it goes
    // on, and the picture row its text lines up with. Four is taken off because a label's text is
    // centred 4 pixels below its top.
    const struct {
        bool right;
        s32 row;
    } pad[8] = {{false, 14}, {true, 14}, {false, 84}, {true, 40}, {true, 60}, {true, 80}, {true, 100}, {true, 122}};
    for (size_t k = 0; k < joypadLabels.size(); ++k) {
        MenuSprite& label = joypadLabels[k];
        // Right-hand labels start 5 pixels after the picture; left-hand ones end 5 pixels before
        // it.
        placeAt(label, pad[k].right ? jx + jw + 5 : jx - 5 - label.getWidth(), jy + pad[k].row - 4);
    }
}

// Besides publishing the answer, it clears any capture.
void ControlsMenu::onClosed() {
    state = pendingState;
    captureRow = NO_CAPTURE;
}

// Ignored during a capture, where escape cancels instead. On the keyboard tab the selected key's
// row is kept, so the next show selects it again.
void ControlsMenu::back(MenuSprite*) {
    if (captureRow != NO_CAPTURE)
        return;
    if (currentTab == TAB_KEYBOARD) {
        const s32 row = rowOf(selected);
        if (row >= 0)
            selectedRow = row;
    }
    playCue(audio::CUE_NEGATIVE_BLEEP);
    pendingState = CLOSED_BY_BACK;
    close();
}

// Index of the item among the key buttons, or -1 for any other item, null included.
s32 ControlsMenu::rowOf(const MenuSprite* item) const {
    for (s32 row = 0; row < ROW_COUNT; ++row)
        if (item == &keyButtons[size_t(row)])
            return row;
    return -1;
}

// Refused during a capture and for an index outside the tabs. Leaving the keyboard tab saves the
// selected key's row. The current tab's button is disabled and the others are enabled. Returning
// to the keyboard tab selects the saved row, clamped into range so that -1 still picks a key.
void ControlsMenu::setTab(s32 tab, bool bleep) {
    if (captureRow != NO_CAPTURE)
        return;
    if (tab < 0 || tab >= TAB_COUNT)
        return;
    if (currentTab == TAB_KEYBOARD && tab != TAB_KEYBOARD) {
        const s32 row = rowOf(selected);
        if (row >= 0)
            selectedRow = row;
    }
    currentTab = tab;
    for (s32 k = 0; k < TAB_COUNT; ++k)
        tabs[size_t(k)].setEnabled(k != tab);
    setTabItemsVisible();
    if (tab == TAB_KEYBOARD)
        select(&keyButtons[size_t(std::clamp(selectedRow, 0, ROW_COUNT - 1))], false);
    if (bleep)
        playCue(audio::CUE_ITEM_SWITCH);
}

// Each tab's items are visible only while that tab is current; the header, panel, tabs and back
// button are left as they are.
void ControlsMenu::setTabItemsVisible() {
    const bool keyboard = currentTab == TAB_KEYBOARD, mouse = currentTab == TAB_MOUSE,
               joypad = currentTab == TAB_JOYPAD;
    for (MenuSprite& label : keyboardLabels)
        label.visible = keyboard;
    resetButton.visible = keyboard;
    for (MenuSprite& button : keyButtons)
        button.visible = keyboard;
    mouseImage.visible = mouse;
    for (MenuSprite& label : mouseLabels)
        label.visible = mouse;
    joypadImage.visible = joypad;
    for (MenuSprite& label : joypadLabels)
        label.visible = joypad;
}

// Maps the clicked tab back to its index; an item that is not a tab is ignored.
void ControlsMenu::onTabClicked(MenuSprite* item) {
    for (s32 k = 0; k < TAB_COUNT; ++k)
        if (item == &tabs[size_t(k)]) {
            setTab(k, true);
            return;
        }
}

// Puts back the controller's default keyboard bindings. Without a controller the bindings stay as
// they are and only the labels are read again.
void ControlsMenu::onReset(MenuSprite*) {
    if (const input::InputController* controller = getMenuInputController())
        qx::input::setKeyBindings(KEYBOARD, controller->defaultKeyboardBindings);
    refreshKeyLabels();
}

void ControlsMenu::onKeyButton(MenuSprite* item) {
    // Only the window's message handler can end a capture: without one the
    // menu would wait for good.
    if (captureRow != NO_CAPTURE || currentTab != TAB_KEYBOARD || !g_keyHandlerInstalled)
        return;
    const s32 row = rowOf(item);
    if (row >= 0)
        startCapture(row);
}

// Also records the row as the selection to restore. The other buttons and reset are disabled and
// the back button is hidden, so only a key message ends the wait. The button shows "..." until
// endCapture reads the labels again.
void ControlsMenu::startCapture(s32 row) {
    if (currentTab != TAB_KEYBOARD || row < 0 || row >= ROW_COUNT)
        return;
    captureRow = selectedRow = row;
    setKeyButtonsEnabled(false, row);
    if (backButton)
        backButton->visible = false;
    keyButtons[size_t(row)].setText(u"...");
}

void ControlsMenu::endCapture() {
    captureRow = NO_CAPTURE;
    setKeyButtonsEnabled(true, NO_CAPTURE);
    if (backButton)
        backButton->visible = true;
    refreshKeyLabels();
}

// The button at exceptRow keeps its current enabled state.
void ControlsMenu::setKeyButtonsEnabled(bool enabled, s32 exceptRow) {
    resetButton.setEnabled(enabled);
    for (s32 row = 0; row < ROW_COUNT; ++row)
        if (row != exceptRow)
            keyButtons[size_t(row)].setEnabled(enabled);
}

// Outside a capture it leaves every message alone. During one, it marks key-down, key-up and
// character messages handled, but acts only on key-down. Escape ends the capture with nothing
// changed, a bindable key is bound before the capture ends, and any other key leaves it waiting.
// The result is always 0.
s32 ControlsMenu::handleKeyMessage(u32 message, u32 key, bool& handled) {
    using namespace platform::host;
    if (captureRow == NO_CAPTURE)
        return 0;
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_CHAR)
        return 0;
    handled = true;
    if (message != WM_KEYDOWN)
        return 0;
    if (key == KEY_ESCAPE) {
        endCapture();
    } else if (isBindableKey(key)) {
        rebindKey(captureRow, key);
        endCapture();
    }
    return 0;
}

// A key is refused when it falls in any of the inclusive ranges listed, and accepted otherwise,
// codes above 254 included: 9 is accepted, while 112 is refused by the range 112 to 145.
bool ControlsMenu::isBindableKey(u32 key) {
    static constexpr struct {
        u32 first, last;
    } refused[] = {{1, 8},     {10, 12},   {14, 15},   {18, 31},   {41, 44},   {47, 47},   {58, 64},
                   {91, 95},   {112, 145}, {151, 185}, {193, 218}, {224, 224}, {229, 229}, {231, 232},
                   {246, 254}};
    for (const auto& range : refused)
        if (key >= range.first && key <= range.last)
            return false;
    return true;
}

const char* ControlsMenu::getRowActionName(s32 row) {
    return row >= 0 && row < ROW_COUNT ? ROW_ACTIONS[size_t(row)] : nullptr;
}

// The action gets this key alone, dropping its earlier ones, and the key is removed from every
// other row's action, so one key never drives two rows. If left held only the key now bound to up,
// left ends up empty and shows KEY_NONE. Actions outside the rows are left alone, and the key is
// stored as its low byte.
void ControlsMenu::rebindKey(s32 row, u32 key) {
    const char* action = getRowActionName(row);
    if (!action)
        return;
    const u8 code = u8(key);
    qx::input::KeyBindings bindings = qx::input::getKeyBindings(KEYBOARD);
    bindings[action] = {code};
    for (s32 other = 0; other < ROW_COUNT; ++other) {
        if (other == row)
            continue;
        const auto found = bindings.find(ROW_ACTIONS[size_t(other)]);
        if (found != bindings.end())
            std::erase(found->second, code);
    }
    qx::input::setKeyBindings(KEYBOARD, bindings);
}

// Tries, in order: the named-key table; digits and capital letters as themselves, so 65 gives "A";
// then the layout's own name, with punctuation swapped for its text. No name, or a code above
// 0xFF, gives the text of KEY_NONE.
std::u16string ControlsMenu::getKeyName(u32 key) {
    const auto named = NAMED_KEYS.find(key);
    if (named != NAMED_KEYS.end())
        return getText(named->second, loc::TABLE_MENU);
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::u16string(1, char16_t(key));
    const std::string name = key <= 0xFF ? platform::input::keyName(u8(key)) : std::string();
    if (name.empty())
        return getText("KEY_NONE", loc::TABLE_MENU);
    const auto punctuation = PUNCTUATION_KEYS.find(name);
    if (punctuation != PUNCTUATION_KEYS.end())
        return getText(punctuation->second, loc::TABLE_MENU);
    return qx::str::utf8ToUtf16(name);
}

// Shows the last key bound to the action; an action that is absent, or bound to nothing, shows the
// text of KEY_NONE.
std::u16string ControlsMenu::getBoundKeyName(const char* action) {
    const qx::input::KeyBindings& bindings = qx::input::getKeyBindings(KEYBOARD);
    const auto found = bindings.find(action);
    return found != bindings.end() && !found->second.empty() ? getKeyName(found->second.back())
                                                             : getText("KEY_NONE", loc::TABLE_MENU);
}

// Also replaces the "..." that a capture leaves on its button.
void ControlsMenu::refreshKeyLabels() {
    for (s32 row = 0; row < ROW_COUNT; ++row)
        keyButtons[size_t(row)].setText(getBoundKeyName(ROW_ACTIONS[size_t(row)]));
}

} // namespace pibwren::menu
