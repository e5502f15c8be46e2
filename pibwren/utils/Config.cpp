/*
 * Loads the game's configuration hive once and shares it. While no file could be loaded, it falls
 * back to one shared empty hive. The point and color readers go through getConfigHive on every
 * call.
 */
#include "pibwren/utils/Config.h"

#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"

namespace pibwren::utils {

namespace {

// A function-local static, so the kept hive exists from first use; releaseConfigHive resets this
// same pointer.
qx::cfg::ConfigHivePtr& keptHive() {
    static qx::cfg::ConfigHivePtr hive;
    return hive;
}

} // namespace

qx::cfg::ConfigHivePtr getConfigHive() {
    qx::cfg::ConfigHivePtr& hive = keptHive();
    if (!hive) {
        const std::string path = getDataRoot() + CONFIG_FILE;
        if (qx::fs::fileExists(path, qx::fs::DATA_FILE_SYSTEM))
            hive = qx::cfg::ConfigHive::load(path);
    }
    if (hive)
        return hive;
    // Made once and never reset, so every caller without a loaded file shares this one empty hive.
    static const qx::cfg::ConfigHivePtr defaults = qx::cfg::ConfigHive::createEmpty();
    return defaults;
}

void releaseConfigHive() { keptHive().reset(); }

qx::math::Point2 getConfigPoint(const std::string& key) {
    const qx::cfg::ConfigHivePtr hive = getConfigHive();
    return {hive->getInteger(key + ".x"), hive->getInteger(key + ".y")};
}

qx::engine::renderer::ColorRGBA getConfigColor(const std::string& key) {
    const qx::cfg::ConfigHivePtr hive = getConfigHive();
    // Only the low byte is kept: 300 gives 44 and -1 gives 255.
    auto byte = [&](const char* channel) { return static_cast<u8>(hive->getInteger(key + channel) & 0xFF); };
    return {byte(".r"), byte(".g"), byte(".b"), byte(".a")};
}

} // namespace pibwren::utils
