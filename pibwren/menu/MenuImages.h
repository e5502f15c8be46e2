#pragma once
// The three image sheets every menu draws with: the back button, the
// generic button under every text button and the header plate. They are
// loaded once at start-up from "pib.menu.images.<name>.filename", cut into
// cells of ".width" × ".height" (button images: normal, selected, disabled)
// and kept for the whole run. A slot whose image fails to load stays null.
#include <array>

#include "pibwren/sprites/SpriteSheet.h"

namespace pibwren::menu {

enum MenuImageID : s32 {
    MENU_IMAGE_BACK_BUTTON = 0,
    MENU_IMAGE_GENERIC_BUTTON = 1,
    MENU_IMAGE_HEADER = 2,
    MENU_IMAGE_COUNT = 3,
};

extern std::array<sprites::SpriteSheet*, MENU_IMAGE_COUNT> menuImages;

// Sheets loaded before are replaced.
void loadMenuImages();
void freeMenuImages();

} // namespace pibwren::menu
