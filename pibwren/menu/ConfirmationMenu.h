#pragma once
// A yes/no question: a header with the question over the buttons "MENU_YES"
// and "MENU_NO" in the middle of the screen. The owner calls show, then
// update and render every frame while it is open, and reads the answer
// from `state` (AnsweredYes or AnsweredNo once the slide-out has ended),
// which keeps it until the owner sets it back to NotShown. "No" is
// selected first, and there is no back button: only the two buttons answer.
#include <string>

#include "pibwren/menu/Menu.h"

namespace pibwren::menu {

class ConfirmationMenu : public Menu {
public:
    enum ConfirmationState : s32 { NOT_SHOWN = 0, OPEN = 1, ANSWERED_YES = 2, ANSWERED_NO = 3 };

    ConfirmationMenu();
    ~ConfirmationMenu() override;

    // state = pendingState.
    void onClosed() override;
    // The question is the key's text in the menu sheet.
    void show(const std::string& key);
    void show(const std::u16string& text);
    // Places the items for the current screen size.
    void updateLayout();
    void onYes(MenuSprite* item);
    void onNo(MenuSprite* item);

    s32 state = NOT_SHOWN;
    s32 pendingState = NOT_SHOWN;
    MenuSprite title;
    MenuSprite yesButton;
    MenuSprite noButton;
};

} // namespace pibwren::menu
