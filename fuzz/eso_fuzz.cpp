// 3D scene files: node trees through the scene-object cache (with the
// materials they name), the transform update over the tree, and fog lists.
//
// The input holds up to five files separated by "ESO|": the nodes n0 to n3
// and the material m, all in the namespace "fuzz"; n0 is loaded. The same
// input is also read as a fog list. Seeds: `esotool build fuzz/seeds/eso.scene
// OUT`, then tree.eso joins n0, n1, n2, n3 and m in that order, model.eso is
// n0 alone and fogs.esc the fog list without its 136-byte header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Scene.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

using namespace qx;
using namespace qx::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM);
    static const bool ready = FileUtils::createInstance() && renderer::MatrixStack::createInstance();
    (void)ready;
    static const std::string names[] = {"n0", "n1", "n2", "n3", "m"};
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (size_t i = 0; i < 5; ++i) {
        const FileType type = i < 4 ? FileType::SceneObject : FileType::Material;
        const std::string path = FileUtils::getInstance()->getFileName(AssetID(names[i], "fuzz"), type);
        files->destroyFile(path);
        if (from > input.size()) continue;
        const size_t cut = input.find("ESO|", from);
        files->addFile(path, input.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
        from = cut == std::string::npos ? input.size() + 1 : cut + 4;
    }
    if (auto instance = scene::Instance::create("n0", "fuzz", 0, false)) {
        instance->forceUpdate();
        instance->update();
    }
    files->addFile("fogs.bin", input);
    scene::Scene fogs;
    fogs.loadFogs(fs::open("fogs.bin", fs::MODE_READ, fs::DATA_FILE_SYSTEM));
    return 0;
}
