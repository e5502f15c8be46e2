#include "pibwren/resources/Textures.h"

#include "pibwren/loc/StringTables.h"
#include "qx/fs/FileFunctions.h"

namespace pibwren::resources {

qx::engine::renderer::TexturePtr loadTexture(const std::string& name) {
    const std::string path = "textures/" + name;
    // An image drawn in several languages has no copy of its own: the game's
    // language picks it, so that its words match the menus'.
    const std::string& language = loc::getLanguage();
    if (!language.empty() && !qx::fs::fileExists(path, qx::fs::DATA_FILE_SYSTEM)) {
        const std::string localised = "lang/" + language + "/" + path;
        if (qx::fs::fileExists(localised, qx::fs::DATA_FILE_SYSTEM))
            return qx::engine::renderer::TextureFileCache::get(localised);
    }
    return qx::engine::renderer::TextureFileCache::get(path);
}

} // namespace pibwren::resources
