#pragma once
// What the harnesses share: inputs reach the readers as files of a memory
// file system registered as the data file system, and audio decoders are
// drained into bounded buffers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

namespace qx::fuzz {

inline std::string asText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The memory file system standing in for the data file system (made once).
inline fs::MemoryFileSystem& dataFiles() {
    static std::shared_ptr<fs::MemoryFileSystem> files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
    return *files;
}

// Stores the input as path on the data file system and answers the path.
inline std::string putInput(const std::string& path, const uint8_t* data, size_t size) {
    dataFiles().addFile(path, asText(data, size));
    return path;
}

} // namespace qx::fuzz
