/*
 * Base of the menus: it keeps a draw list (sprites) and a list of selectable buttons (items),
 * drives their slide-in and slide-out animations, and turns the shared input controller's state
 * into navigation, hover, confirm and back. update steps every sprite each frame; only once all of
 * them have settled does it detect the end of a slide-out (the first sprite hidden) or read input.
 * Direction presses go through findNearestItem, which tries up to four geometric searches. The
 * rest are helpers that build headers, labels and buttons from config hive keys, fetch localized
 * text and shorten values with an ellipsis to fit a pixel width.
 */
#include "pibwren/menu/Menu.h"

#include <algorithm>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/input/InputController.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/utils/Config.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/loc/LocStr.h"
#include "qx/str/StringFormatter.h"

namespace pibwren::menu {

using qx::math::Point2;
using qx::math::PointRect;

namespace {

// One controller shared by every menu; while it is null, update reads a default MenuInput, which
// has no presses.
const input::InputController* g_inputController = nullptr;

// Inclusive on pixels.
bool overlaps(const PointRect& item, const PointRect& r) {
    // The s64 casts keep position plus size from overflowing s32. Example: an item at x=10 with
    // width 5 covers 10 to 14, so it overlaps a region starting at 14 but not one starting at 15.
    return s64(item.position.x) + item.width - 1 >= r.position.x &&
           item.position.x <= s64(r.position.x) + r.width - 1 &&
           s64(item.position.y) + item.height - 1 >= r.position.y &&
           item.position.y <= s64(r.position.y) + r.height - 1;
}

// Returns 0 for an unknown direction; getSearchRect and halfPlane turn 0 into a 1x1 rectangle at
// the origin.
s32 opposite(s32 direction) {
    switch (direction) {
    case NAV_RIGHT:
        return NAV_LEFT;
    case NAV_LEFT:
        return NAV_RIGHT;
    case NAV_UP:
        return NAV_DOWN;
    case NAV_DOWN:
        return NAV_UP;
    default:
        return 0;
    }
}

// The region beyond the item's far edge in that direction, across the screen.
PointRect halfPlane(const PointRect& c, s32 direction, const Point2& screen) {
    const s32 W = screen.x, H = screen.y;
    switch (direction) {
    case NAV_RIGHT:
        // Example: an item at x=100 of width 50 on a 640-wide screen gives x from 150 with width
        // 490.
        return {c.position.x + c.width, 0, W - c.position.x - c.width, H + 1};
    case NAV_LEFT:
        return {0, 0, c.position.x, H + 1};
    case NAV_UP:
        return {0, 0, W + 1, c.position.y};
    case NAV_DOWN:
        return {0, c.position.y + c.height, W + 1, H - c.position.y - c.height};
    default:
        return {0, 0, 1, 1};
    }
}

// The glyph set and offsets of the header for the current screen height.
struct HeaderStyle {
    // The glyph set and the text and shadow offsets read from config for the chosen size.
    s32 glyphSet;
    Point2 textOffset, shadowOffset;
};

s32 headerGlyphSet(bool large) {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // Builds a key such as "pib.menu.header.glyphset.large.glyphset".
    const std::string key = std::string("pib.menu.header.glyphset.") + (large ? "large" : "normal") + ".glyphset";
    return resources::getGlyphSetFromName(hive->getString(hive->getStringHandle(key)));
}

HeaderStyle headerStyle() {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // The large set is used only when the screen height is strictly above the configured
    // threshold.
    const bool large =
        hive->getInteger("pib.menu.header.glyphset.use_large_if_screen_taller_than") < Menu::getScreenSize().y;
    const std::string key = std::string("pib.menu.header.glyphset.") + (large ? "large" : "normal");
    return {headerGlyphSet(large), utils::getConfigPoint(key + ".text_offset"),
            utils::getConfigPoint(key + ".shadow_offset")};
}

// A text too wide for the plate in the large set falls back to the normal one.
void setHeaderFallback(MenuSprite& item) {
    const s32 normal = headerGlyphSet(false);
    // A header already in the normal set gets no fallback (NO_GLYPH_SET); the room is the plate
    // width minus both margins.
    item.setNarrowGlyphSet(item.glyphSet == normal ? NO_GLYPH_SET : normal, Menu::getHeaderTextRoom());
}

// A button on the generic button image, its text styled by the keys below prefix.
void makeButton(const std::string& prefix, const Point2& pos, const std::string& key, MenuSprite& item,
                s32 direction, s32 sheet, bool enabled) {
    MenuSprite::setupImageTextItem(pos, menuImages[MENU_IMAGE_GENERIC_BUTTON], item, direction,
                                   resources::GLYPH_FONT, true, 1);
    // An empty key leaves the text unset, for the caller to fill later.
    if (!key.empty())
        item.setText(Menu::getText(key, sheet));
    item.setTextOffset(utils::getConfigPoint(prefix + "text_offset"));
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    using qx::engine::glyph::getAlignmentFromName;
    const Alignment horizontal =
        getAlignmentFromName(hive->getString(hive->getStringHandle(prefix + "text_alignment.horizontal")));
    const Alignment vertical =
        getAlignmentFromName(hive->getString(hive->getStringHandle(prefix + "text_alignment.vertical")));
    // An alignment from config is applied only when its name resolves to an alignment of that
    // axis; otherwise the item keeps the one it has.
    if (qx::engine::glyph::isHorizontalAlignment(horizontal))
        item.setHorizontalAlignment(horizontal);
    if (qx::engine::glyph::isVerticalAlignment(vertical))
        item.setVerticalAlignment(vertical);
    item.setEnabled(enabled);
}

} // namespace

MenuInput MenuInput::from(const input::InputController& c) {
    MenuInput in;
    in.left = c.left;
    in.right = c.right;
    in.up = c.up;
    in.down = c.down;
    in.menuOpen = c.menuOpen;
    in.menuBack = c.menuBack;
    in.menuAction = c.menuAction;
    in.click = c.click;
    in.pointer = c.pointer;
    return in;
}

void setMenuInputController(const input::InputController* controller) { g_inputController = controller; }

const input::InputController* getMenuInputController() { return g_inputController; }

Point2 getMenuImageSize(MenuImageID id) {
    // An id out of range or a missing sheet gives a size of 0 by 0.
    const sprites::SpriteSheet* sheet = id >= 0 && id < MENU_IMAGE_COUNT ? menuImages[size_t(id)] : nullptr;
    return sheet ? Point2{sheet->frameWidth, sheet->frameHeight} : Point2{0, 0};
}

// ------------------------------------------------------------------ Menu

Menu::Menu() : audioManager(audio::AudioManager::getInstance()) { updateBackButtonPosition(); }

// Menu owns the back button, which addBackButton creates on first use.
Menu::~Menu() { delete backButton; }

void Menu::playCue(s32 cue) const {
    if (audioManager)
        audioManager->playCue(cue);
}

bool Menu::handleDirection(const MenuInput& input) {
    // Counts the items the direction buttons can reach, which decides wrapping.
    const auto navigable = std::count_if(items.begin(), items.end(), [](const MenuSprite* item) {
        return item->isButton && item->enabled && item->navigable && item->visible;
    });
    // Two items never wrap.
    const bool wrap = navigable > 2;
    // Only one direction is taken per frame, in the order left, up, right, down.
    s32 direction = 0;
    if (input.left.pressed)
        direction = NAV_LEFT;
    else if (input.up.pressed)
        direction = NAV_UP;
    else if (input.right.pressed)
        direction = NAV_RIGHT;
    else if (input.down.pressed)
        direction = NAV_DOWN;
    else
        return false;
    // With nothing selected findNearestItem returns null, so the press is not consumed and update
    // goes on to hover and confirm.
    MenuSprite* found = findNearestItem(selected, direction, wrap);
    if (!found)
        return false;
    if (found == selected)
        return true;
    if (selected)
        selected->setSelected(false);
    selected = found;
    found->setSelected(true);
    playCue(audio::CUE_GENERIC_BLEEP);
    return true;
}

bool Menu::handleConfirmOutsideItems() { return false; }

void Menu::onClosed() {}

void Menu::back(MenuSprite*) {
    playCue(audio::CUE_NEGATIVE_BLEEP);
    close();
}

bool Menu::update() {
    // settled is true only if every sprite's update returned true; while any sprite is still
    // moving, no input is read.
    settled = true;
    for (MenuSprite* sprite : sprites)
        if (!sprite->update())
            settled = false;
    if (!settled)
        return true;
    // A hidden first sprite marks a finished slide-out: the selection is cleared, onClosed runs,
    // and false tells the caller the menu is done.
    if (!sprites.empty() && sprites.front()->isHidden()) {
        if (selected)
            selected->setSelected(false);
        selected = nullptr;
        returnSelection = nullptr;
        onClosed();
        return false;
    }
    if (!selected)
        selectFirstItem();
    if (selected && !selected->selected)
        selected->setSelected(true);
    // skipInputOnce drops exactly one settled frame of input and resets itself; it is also cleared
    // while input is disabled.
    if (!inputEnabled || skipInputOnce) {
        skipInputOnce = false;
        return true;
    }
    const MenuInput input = g_inputController ? MenuInput::from(*g_inputController) : MenuInput{};
    // A direction press ends the frame before hover and confirm are checked.
    if (handleDirection(input))
        return true;

    // Hover: the topmost item under the pointer takes the selection.
    bool pointerOnItem = items.empty();
    // Walked from the back because later items are drawn later, over the earlier ones.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        MenuSprite* item = *it;
        if (!item->isButton || !item->visible || !item->enabled || !item->containsPointer(input.pointer))
            continue;
        pointerOnItem = true;
        if (item != selected) {
            // Moving from a navigable selection onto a pointer-only item, such as the back button,
            // remembers the old selection for when the pointer leaves.
            if (selected && !item->navigable && selected->navigable)
                returnSelection = selected;
            select(item, true);
        }
        break;
    }
    // Leaving a pointer-only item gives the selection back.
    if (selected && !selected->navigable && !selected->containsPointer(input.pointer)) {
        if (!returnSelection) {
            selected->setSelected(false);
            selected = nullptr;
        } else if (isSelectable(*returnSelection, false)) {
            select(returnSelection, true);
        }
        returnSelection = nullptr;
    }

    if (input.menuAction.pressed || input.click.pressed) {
        // The subclass gets the first chance when nothing is selected or the pointer is beside the
        // items.
        if ((!selected || !pointerOnItem) && handleConfirmOutsideItems())
            return true;
        // A click beside the items does nothing; the action button acts on the selection.
        if (input.click.pressed && !pointerOnItem)
            return true;
        if (!selected)
            return true;
        // The back button goes to back rather than to a registered callback.
        if (selected == backButton) {
            back(backButton);
            return true;
        }
        // A selected item with no callback does nothing and plays no sound.
        const auto handler = callbacks.find(selected);
        if (handler != callbacks.end()) {
            playCue(audio::CUE_GENERIC_BLEEP);
            handler->second(selected);
        }
    } else if (input.menuBack.pressed) {
        // The back press acts only while the back button is in this menu's items and selectable.
        if (backButton && std::find(items.begin(), items.end(), backButton) != items.end() &&
            isSelectable(*backButton, false))
            back(backButton);
    }
    return true;
}

void Menu::render() {
    for (MenuSprite* sprite : sprites)
        sprite->render(255);
}

void Menu::open() {
    // Clearing settled keeps the next update from reading input before the sprites have stepped.
    settled = false;
    startSlide(SLIDING_IN);
}

void Menu::close() {
    settled = false;
    startSlide(SLIDING_OUT);
}

void Menu::startSlide(s32 slideState) {
    // Sliding out drops the selection, and the remembered one, so that nothing stays highlighted
    // or can be restored during the exit.
    if (slideState == SLIDING_OUT) {
        if (selected)
            selected->setSelected(false);
        selected = nullptr;
        returnSelection = nullptr;
    }
    for (MenuSprite* sprite : sprites) {
        sprite->slideState = slideState;
        sprite->setAnimation(sprite->state, MenuSprite::getSlideName(sprite->state), 0, false);
    }
}

void Menu::select(MenuSprite* item, bool bleep) {
    // Selecting the current item again is a no-op, without the bleep.
    if (item == selected)
        return;
    if (selected)
        selected->setSelected(false);
    selected = item;
    if (item)
        item->setSelected(true);
    if (bleep)
        playCue(audio::CUE_GENERIC_BLEEP);
}

bool Menu::selectFirstItem() {
    if (items.empty())
        return false;
    // An existing selection is kept; otherwise the first navigable selectable item in item order
    // is taken.
    if (!selected) {
        const auto it = std::find_if(items.begin(), items.end(),
                                     [](const MenuSprite* item) { return isSelectable(*item, true); });
        selected = it == items.end() ? nullptr : *it;
    }
    if (selected)
        selected->setSelected(true);
    return selected != nullptr;
}

bool Menu::isSelectable(const MenuSprite& item, bool requireNavigable) {
    return item.isButton && item.visible && item.enabled && (!requireNavigable || item.navigable);
}

void Menu::addItem(MenuSprite* item) {
    // Null is ignored; every item is drawn, but only buttons enter the selectable list.
    if (!item)
        return;
    sprites.push_back(item);
    if (item->isButton)
        items.push_back(item);
}

void Menu::clearItems() {
    // Swapping with empty vectors also frees their storage; callbacks and the back button are left
    // as they are.
    std::vector<MenuSprite*>().swap(sprites);
    std::vector<MenuSprite*>().swap(items);
}

void Menu::registerCallback(MenuSprite* item, MenuCallback handler) { callbacks.emplace(item, std::move(handler)); }

void Menu::addBackButton() {
    // The button is created once; each call adds it to the lists again, as needed after
    // clearItems.
    if (!backButton) {
        backButton = new MenuSprite();
        MenuSprite::setupImageItem(backButtonPos, FROM_TOP, *backButton, menuImages[MENU_IMAGE_BACK_BUTTON], true,
                                   true);
        // The direction buttons never reach it: it holds the selection only
        // while the pointer is on it.
        backButton->navigable = false;
    }
    addItem(backButton);
}

void Menu::updateBackButtonPosition() {
    // Read again from config so that a layout change moves an existing button too.
    backButtonPos = utils::getConfigPoint("pib.menu.back_button_pos");
    if (backButton) {
        backButton->menuX = backButtonPos.x;
        backButton->menuY = backButtonPos.y;
    }
}

PointRect Menu::getBackButtonRect() const {
    const Point2 size = getMenuImageSize(MENU_IMAGE_BACK_BUTTON);
    return {backButtonPos, size.x, size.y};
}

void Menu::applyAnimStagger() {
    const s32 stagger = utils::getConfigHive()->getInteger("pib.menu.anim_stagger");
    for (size_t k = 0; k < sprites.size(); ++k)
        sprites[k]->slideDelay = sprites[k]->delayCounter = s32(k) * stagger;
}

PointRect Menu::getSearchRect(MenuSprite* item, s32 direction) const {
    if (!item)
        return {0, 0, 1, 1};
    const PointRect c = item->getRect();
    const Point2 screen = getScreenSize();
    const s32 cx = c.position.x, cy = c.position.y;
    switch (direction) {
    case NAV_RIGHT:
        // The beam is the item's own row or column, stretched to the screen edge. Example: an item
        // at (100,200), 50 by 20, going right on a 640-wide screen gives x 100 to 639, y 200 to
        // 219.
        return {cx, cy, screen.x - cx, c.height};
    case NAV_LEFT:
        return {0, cy, cx + c.width, c.height};
    case NAV_UP:
        return {cx, 0, c.width, cy + c.height};
    case NAV_DOWN:
        return {cx, cy, c.width, screen.y - cy};
    default:
        return {0, 0, 1, 1};
    }
}

MenuSprite* Menu::findNearestItem(MenuSprite* current, s32 direction, bool wrap) const {
    if (!current)
        return nullptr;
    const PointRect c = current->getRect();
    const s64 cx = c.position.x, cy = c.position.y;
    const Point2 screen = getScreenSize();

    // One pass: the candidates overlapping the region; the first found stays
    // unless a later one scores strictly lower.
    auto pass = [&](const PointRect& region, auto score) -> MenuSprite* {
        MenuSprite* best = nullptr;
        s64 bestScore = 0;
        for (MenuSprite* item : items) {
            if (item == current || !isSelectable(*item, true))
                continue;
            const PointRect r = item->getRect();
            if (!overlaps(r, region))
                continue;
            const s64 value = score(s64(r.position.x), s64(r.position.y));
            if (!best || value < bestScore) {
                best = item;
                bestScore = value;
            }
        }
        return best;
    };
    // Squared distance between top-left corners, in s64 so that it cannot overflow.
    auto squared = [&](s64 x, s64 y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };

    // 1. The beam: nearest along the axis.
    MenuSprite* found = pass(getSearchRect(current, direction), [&](s64 x, s64 y) {
        switch (direction) {
        case NAV_RIGHT:
            return x - cx;
        case NAV_LEFT:
            return cx - x;
        case NAV_UP:
            return cy - y;
        default:
            return y - cy;
        }
    });
    // 2. The wrapped beam: farthest the other way.
    if (!found && wrap)
        found = pass(getSearchRect(current, opposite(direction)), [&](s64 x, s64 y) {
            switch (direction) {
            case NAV_RIGHT:
                return x;
            case NAV_LEFT:
                return -x;
            case NAV_UP:
                return -y;
            default:
                return y;
            }
        });
    // 3. The half-plane: the closest corner.
    if (!found)
        found = pass(halfPlane(c, direction, screen), squared);
    // 4. The wrapped half-plane: the farthest corner.
    if (!found && wrap)
        found = pass(halfPlane(c, opposite(direction), screen), [&](s64 x, s64 y) { return -squared(x, y); });
    return found;
}

// ------------------------------------------------------------------ helpers

std::u16string Menu::getText(const std::string& key, s32 sheet) {
    // No string table for the sheet gives an empty text.
    qx::loc::LocStr* table = loc::getStringTable(sheet);
    if (!table)
        return {};
    std::u16string text = table->getString(key);
    // A missing key shows as the key with "!" appended, each byte widened to one unit, so
    // non-ASCII UTF-8 bytes show as separate units.
    if (text == qx::loc::LocStr::getErrorString()) {
        // The key itself, one unit per byte, marks the text missing.
        text.clear();
        for (const char c : key)
            text.push_back(char16_t(u8(c)));
        text += u'!';
    }
    return text;
}

std::u16string Menu::fitValue(const std::u16string& pattern, const std::u16string& value, s32 glyphSet, s32 room) {
    // An invalid glyph set returns the filled pattern unmeasured.
    const qx::engine::glyph::GlyphSet* glyphs =
        glyphSet >= 0 && glyphSet < resources::GLYPH_SET_COUNT ? resources::glyphSets[size_t(glyphSet)] : nullptr;
    auto filled = [&](const std::u16string& shown) {
        qx::str::StringFormatter formatter(pattern, true);
        formatter << shown;
        return formatter.getResult();
    };
    std::u16string text = filled(value);
    if (!glyphs || glyphs->getStringPixelWidth(text) <= room)
        return text;
    std::u16string kept = value;
    // Drops one letter at a time, trims trailing spaces and appends an ellipsis until the result
    // fits; if the value runs out, the pattern with the ellipsis alone is returned even if it is
    // still too wide.
    while (!kept.empty()) {
        dropLastLetter(kept);
        // No space is left before the ellipsis.
        while (!kept.empty() && kept.back() == u' ')
            kept.pop_back();
        text = filled(kept + u"\u2026");
        if (glyphs->getStringPixelWidth(text) <= room)
            break;
    }
    return text;
}

void Menu::dropLastLetter(std::u16string& text) {
    const size_t size = text.size();
    if (size == 0)
        return;
    // A trailing low surrogate (0xDC00 to 0xDFFF) after a high one (0xD800 to 0xDBFF) is one
    // letter, so both go, keeping the text valid UTF-16.
    const bool pair = size >= 2 && text[size - 1] >= 0xDC00 && text[size - 1] <= 0xDFFF && text[size - 2] >= 0xD800 &&
                      text[size - 2] <= 0xDBFF;
    text.resize(size - (pair ? 2 : 1));
}

s32 Menu::getHeaderTextRoom() {
    return getMenuImageSize(MENU_IMAGE_HEADER).x - 2 * utils::getConfigHive()->getInteger("pib.menu.header.text_margin");
}

void Menu::loadImageSheets(std::map<std::string, sprites::SpriteSheet*>& sheets) {
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // Null sheets are skipped; each other sheet reads "pib.menu.images.<name>" with ".filename",
    // ".width" and ".height".
    for (auto& [name, sheet] : sheets) {
        if (!sheet)
            continue;
        const std::string key = "pib.menu.images." + name;
        sheet->load(hive->getString(hive->getStringHandle(key + ".filename")), hive->getInteger(key + ".width"),
                    hive->getInteger(key + ".height"));
    }
}

Point2 Menu::getScreenSize() {
    const auto* renderer = qx::engine::renderer::Renderer::getInstance();
    // With no renderer the size is 0 by 0, so layouts computed from it start at the origin.
    return renderer ? Point2{renderer->getScreenWidth(), renderer->getScreenHeight()} : Point2{0, 0};
}

Point2 Menu::getHeaderPosition() {
    // Centered: a 400-wide header on a 640-wide screen sits at x 120.
    return {(getScreenSize().x - getMenuImageSize(MENU_IMAGE_HEADER).x) / 2,
            utils::getConfigHive()->getInteger("pib.menu.header.position_y")};
}

void Menu::makeHeader(const std::string& key, MenuSprite& item, s32 direction) {
    const HeaderStyle style = headerStyle();
    MenuSprite::setupImageTextItem(getHeaderPosition(), menuImages[MENU_IMAGE_HEADER], item, direction,
                                   style.glyphSet, false, 1);
    if (!key.empty())
        item.setText(getText(key, loc::TABLE_MENU));
    item.setTextColor(utils::getConfigColor("pib.menu.header.text_color"));
    item.setShadowColor(utils::getConfigColor("pib.menu.header.shadow_color"));
    item.setShadowOffset(ITEM_NORMAL, style.shadowOffset);
    item.setTextOffset(style.textOffset);
    setHeaderFallback(item);
}

void Menu::layoutHeader(MenuSprite& item) {
    // Re-applies position, glyph set and offsets for a new screen size, leaving the text and
    // colors as they are.
    const HeaderStyle style = headerStyle();
    const Point2 pos = getHeaderPosition();
    item.menuX = pos.x;
    item.menuY = pos.y;
    item.setGlyphSet(style.glyphSet);
    item.setShadowOffset(ITEM_NORMAL, style.shadowOffset);
    item.setTextOffset(style.textOffset);
    setHeaderFallback(item);
}

void Menu::makeLabel(const Point2& size, const std::string& key, MenuSprite& item, const Point2& pos,
                     Alignment horizontal, s32 direction) {
    MenuSprite::setupTextItem(size, pos, item, direction);
    item.setTextColor(utils::getConfigColor("pib.menu.text.label.text_color"));
    item.setShadowColor(utils::getConfigColor("pib.menu.text.label.shadow_color"));
    item.setShadowOffset(ITEM_NORMAL, utils::getConfigPoint("pib.menu.text.label.shadow_offset"));
    item.setHorizontalAlignment(horizontal);
    item.setVerticalAlignment(qx::engine::glyph::ALIGN_TOP);
    if (!key.empty())
        item.setText(getText(key, loc::TABLE_MENU));
}

void Menu::makeNormalButton(const Point2& pos, const std::string& key, MenuSprite& item, s32 direction, s32 sheet,
                            bool enabled) {
    makeButton("pib.menu.normal_button.", pos, key, item, direction, sheet, enabled);
}

void Menu::makeButtonWithAttachment(const Point2& pos, const std::string& key, MenuSprite& item, s32 direction,
                                    s32 sheet, bool enabled) {
    makeButton("pib.menu.button_with_attachment.", pos, key, item, direction, sheet, enabled);
}

} // namespace pibwren::menu
