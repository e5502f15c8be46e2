// The namespace list ("namespace.txt") and resource identifiers read from
// records, resolved to files.
#include "fuzz/FuzzSupport.h"
#include "qx/engine/resource/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = qx::fs;
    using namespace qx::engine;
    FileUtils::destroyInstance();  // a fresh namespace map
    FileUtils::createInstance();
    FileUtils& files = *FileUtils::getInstance();
    qx::fuzz::putInput("namespace.txt", data, size);
    files.loadNamespaces();
    fs::FilePtr file = fs::open("namespace.txt", fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    for (AssetID id; id.load(file);) {
        files.getFileName(id, FileType::Texture);
        files.getFile(id, FileType::Animation);
    }
    return 0;
}
