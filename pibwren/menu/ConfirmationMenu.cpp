/*
 * Runs a yes/no question as a menu. Show opens it with "No" selected, each button stores its
 * answer as pending and closes, and onClosed copies that answer into state once the menu has shut.
 */
#include "pibwren/menu/ConfirmationMenu.h"

#include "pibwren/audio/AudioManager.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/utils/Config.h"

namespace pibwren::menu {

ConfirmationMenu::ConfirmationMenu() {
    registerCallback(&yesButton, [this](MenuSprite* item) { onYes(item); });
    registerCallback(&noButton, [this](MenuSprite* item) { onNo(item); });
    makeHeader("ERASEMENU_TITLE", title, FROM_LEFT);
    makeNormalButton({0, 0}, "MENU_YES", yesButton, FROM_LEFT, loc::TABLE_MENU, true);
    makeNormalButton({0, 0}, "MENU_NO", noButton, FROM_LEFT, loc::TABLE_MENU, true);
    clearItems();
    addItem(&title);
    addItem(&yesButton);
    addItem(&noButton);
    applyAnimStagger();
    updateLayout();
}

ConfirmationMenu::~ConfirmationMenu() = default;

// Until then state stays OPEN; a close that comes from neither button leaves NOT_SHOWN, which show
// put in pendingState.
void ConfirmationMenu::onClosed() { state = pendingState; }

void ConfirmationMenu::show(const std::string& key) { show(getText(key, loc::TABLE_MENU)); }

void ConfirmationMenu::show(const std::u16string& text) {
    // The same question is not drawn again.
    if (title.lineCount >= 1 && title.lines[0] != text)
        title.setText(0, text);
    open();
    // "No" is the default answer.
    select(&noButton, false);
    state = OPEN;
    pendingState = NOT_SHOWN;
}

// Centres the button pair on the screen: with a 600-pixel screen, 40-pixel buttons and spacing 50,
// y is (600 - 40 - 50) / 2 = 255, so yes sits at 255 and no at 305, leaving 255 pixels above and
// below.
void ConfirmationMenu::updateLayout() {
    const s32 spacing = utils::getConfigHive()->getInteger("pib.menu.text_block_spacing");
    layoutHeader(title);
    const qx::math::Point2 screen = getScreenSize();
    const qx::math::Point2 button = getMenuImageSize(MENU_IMAGE_GENERIC_BUTTON);
    const s32 x = (screen.x - button.x) / 2;
    const s32 y = (screen.y - button.y - spacing) / 2;
    yesButton.menuX = noButton.menuX = x;
    yesButton.menuY = y;
    noButton.menuY = y + spacing;
}

void ConfirmationMenu::onYes(MenuSprite*) {
    playCue(audio::CUE_POSITIVE_BLEEP);
    // Set before close, so that onClosed finds the answer when the slide-out ends.
    pendingState = ANSWERED_YES;
    close();
}

void ConfirmationMenu::onNo(MenuSprite*) {
    playCue(audio::CUE_POSITIVE_BLEEP);
    pendingState = ANSWERED_NO;
    close();
}

} // namespace pibwren::menu
