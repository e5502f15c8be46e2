/*
 * Fills the menu image slots from their configuration keys and frees them. A sheet that fails to
 * load is deleted, so its slot stays null. The names table is indexed by MenuImageID, so its order
 * must follow that enum.
 */
#include "pibwren/menu/MenuImages.h"

#include <string>

#include "pibwren/utils/Config.h"

namespace pibwren::menu {

std::array<sprites::SpriteSheet*, MENU_IMAGE_COUNT> menuImages = {};

namespace {

const char* const kNames[MENU_IMAGE_COUNT] = {"back_button", "generic_button", "header"};

} // namespace

void loadMenuImages() {
    // Freeing first lets a second call replace the earlier sheets without leaking them.
    freeMenuImages();
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    for (s32 id = 0; id < MENU_IMAGE_COUNT; ++id) {
        const std::string key = std::string("pib.menu.images.") + kNames[id];
        const char* file = hive->getString(hive->getStringHandle(key + ".filename"));
        auto* sheet = new sprites::SpriteSheet();
        if (sheet->load(file, hive->getInteger(key + ".width"), hive->getInteger(key + ".height")))
            menuImages[id] = sheet;
        else
            delete sheet;
    }
}

void freeMenuImages() {
    for (auto*& sheet : menuImages) {
        delete sheet;
        sheet = nullptr;
    }
}

} // namespace pibwren::menu
