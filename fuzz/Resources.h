#pragma once
// Engine resources by AssetID: the input is stored under a resource's file
// name on the data file system, where the resolver finds it.
#include "fuzz/FuzzSupport.h"
#include "qx/engine/resource/FileUtils.h"

namespace qx::fuzz {

inline void putResource(const engine::AssetID& id, engine::FileType type, const uint8_t* data, size_t size) {
    engine::FileUtils::createInstance();
    putInput(engine::FileUtils::getInstance()->getFileName(id, type), data, size);
}

} // namespace qx::fuzz
