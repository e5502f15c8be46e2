#pragma once
// The game's configuration: the hive "config/config.bcfg" below the data
// root, read lazily on first use and kept until exit. Every setting of the
// game lives under "pib." and a missing option reads as 0, 0.0, false or "".
//
// While the file is missing or damaged, every call looks for it again and
// answers a hive without options, so callers always get a hive and read the
// defaults.
#include <string>

#include "qx/cfg/ConfigHive.h"
#include "qx/engine/renderer/Color.h"
#include "qx/math/Vector.h"

namespace pibwren::utils {

// The hive's file below the data root; every laid-out data folder has it.
inline constexpr const char* CONFIG_FILE = "config/config.bcfg";

qx::cfg::ConfigHivePtr getConfigHive();
// Drops the kept hive, so the next call reads the file again.
void releaseConfigHive();

// Integer options key + ".x" and key + ".y".
qx::math::Point2 getConfigPoint(const std::string& key);
// Integer options key + ".r", ".g", ".b", ".a", each cut to its low 8 bits.
qx::engine::renderer::ColorRGBA getConfigColor(const std::string& key);

} // namespace pibwren::utils
