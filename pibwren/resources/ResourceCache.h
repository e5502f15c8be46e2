#pragma once
// Keeps groups of game textures loaded, so that changing worlds does not
// stall. "resourcecache.xml" below the data root names the textures of each
// of the eight groups:
//
//   <resourcecache>
//     <group id="2"><textures><texture file="sprites/eggs/egg_forestfalls.png"/></textures></group>
//   </resourcecache>
//
// Groups 0 and 1 are loaded at start and stay; a world's group is loaded
// when a level of that world starts and released when the world changes.
// Texture names are those of the game's texture loader (paths below
// "textures/"); a group number outside 0 to 7 or a name that would leave the
// data folder is skipped.
#include <array>
#include <string>
#include <vector>

#include "qx/engine/renderer/Texture.h"

namespace pibwren::resources {

class ResourceCache {
public:
    static constexpr s32 GROUP_COUNT = 8;

    // Reads the group lists; a missing or damaged file leaves every group empty.
    ResourceCache();

    // Loads the group's textures unless it holds some already; a texture
    // that cannot be loaded stays an empty entry.
    void preloadGroup(s32 group);
    // Drops the group's textures (the names stay).
    void releaseGroup(s32 group);

    // Empty for a group outside 0 to 7.
    const std::vector<qx::engine::renderer::TexturePtr>& getTextures(s32 group) const;
    const std::vector<std::string>& getFileNames(s32 group) const;

private:
    std::array<std::vector<qx::engine::renderer::TexturePtr>, GROUP_COUNT> textures;
    std::array<std::vector<std::string>, GROUP_COUNT> fileNames;
};

// The one instance: created when there is none (true), destroyed at shutdown.
bool createResourceCache();
void destroyResourceCache();
ResourceCache* getResourceCache();

} // namespace pibwren::resources
