/*
 * Reads the texture names of each group from resourcecache.xml once, when the cache is built, then
 * loads or drops each group's textures on demand while the names stay. A group counts as loaded
 * whenever its texture vector is not empty. The single instance lives in gCache:
 * createResourceCache makes it, and getResourceCache gives null before that or after
 * destroyResourceCache.
 */
#include "pibwren/resources/ResourceCache.h"

#include <memory>

#include "pibwren/resources/Textures.h"
#include "pibwren/utils/Paths.h"
#include "qx/code/ErrorStatus.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlDocument.h"

namespace pibwren::resources {

namespace {

std::unique_ptr<ResourceCache> gCache;

bool isGroup(s32 group) { return group >= 0 && group < ResourceCache::GROUP_COUNT; }

} // namespace

ResourceCache::ResourceCache() {
    qx::xml::XmlDocument document(utils::getDataRoot() + "resourcecache.xml", qx::fs::DATA_FILE_SYSTEM);
    const qx::xml::XmlNode* root = document.getRoot();
    if (!root)
        return;
    for (const qx::xml::XmlNode* group = root->firstChild; group; group = group->nextSibling) {
        qx::code::ErrorStatus status;
        const s32 id = qx::str::parseS32(group->getAttribute("id"), &status);
        const qx::xml::XmlNode* list = group->getChild("textures");
        // A group whose id does not parse, lies outside 0 to 7 or has no textures list is skipped
        // whole, while later groups still load. Two groups with the same id add to one list.
        if (status.isError() || !isGroup(id) || !list)
            continue;
        for (const qx::xml::XmlNode* texture = list->firstChild; texture; texture = texture->nextSibling) {
            const std::string name = texture->getAttribute("file");
            if (utils::isSafeDataPath(name))
                fileNames[id].push_back(name);
        }
    }
}

void ResourceCache::preloadGroup(s32 group) {
    // A loaded group is left as it is, so repeated calls neither reload it nor duplicate its
    // entries.
    if (!isGroup(group) || !textures[group].empty())
        return;
    for (const std::string& name : fileNames[group])
        textures[group].push_back(loadTexture(name));
}

void ResourceCache::releaseGroup(s32 group) {
    if (isGroup(group))
        textures[group].clear();
}

const std::vector<qx::engine::renderer::TexturePtr>& ResourceCache::getTextures(s32 group) const {
    // A static empty vector lets an invalid group still return a valid reference.
    static const std::vector<qx::engine::renderer::TexturePtr> none;
    return isGroup(group) ? textures[group] : none;
}

const std::vector<std::string>& ResourceCache::getFileNames(s32 group) const {
    static const std::vector<std::string> none;
    return isGroup(group) ? fileNames[group] : none;
}

bool createResourceCache() {
    if (!gCache)
        gCache = std::make_unique<ResourceCache>();
    return true;
}

void destroyResourceCache() { gCache.reset(); }

ResourceCache* getResourceCache() { return gCache.get(); }

} // namespace pibwren::resources
