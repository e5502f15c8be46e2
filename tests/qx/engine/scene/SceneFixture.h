#pragma once
// A renderer on a device with an in-memory data file system into which the
// tests write scene files with the esotool writers.
#include "tests/qx/engine/renderer/RendererFixture.h"

#include "qx/engine/renderer/Material.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/eso/EsoFormat.h"

#include <string>

namespace qx::engine::scene::testing {

namespace eso = tools::eso;

constexpr const char* NS = "test.scene";

inline AssetID idOf(const std::string& name) { return AssetID(name, NS); }

class SceneTest : public renderer::testing::RendererTest {
protected:
    void SetUp() override { files = fs::MemoryFileSystem::create(fs::DATA_FILE_SYSTEM); }
    void TearDown() override {
        RendererTest::TearDown();
        renderer::Material::resetUsedStageCount();
        files.reset();
    }

    // Writes a resource of that name and type (the renderer must exist).
    AssetID addFile(const std::string& name, FileType type, const std::string& bytes) {
        const AssetID id = idOf(name);
        files->addFile(FileUtils::getInstance()->getFileName(id, type), bytes);
        return id;
    }
    AssetID addNode(const std::string& name, const eso::Node& node) {
        return addFile(name, FileType::SceneObject, eso::nodeFile(node));
    }
    AssetID addMaterial(const std::string& name, const eso::Material& material) {
        return addFile(name, FileType::Material, eso::materialFile(material));
    }
    SceneObjectPtr load(const std::string& name) { return SceneObjectCache::get(idOf(name), false, 0); }

    // A file of the data file system holding these bytes, opened for reading.
    fs::FilePtr openBytes(const std::string& bytes) {
        files->addFile("raw.bin", bytes);
        return fs::open("raw.bin", fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    }

    static eso::Node model(const AssetID& material, f32 half = 1.0f) {
        eso::Node n;
        n.type = eso::MODEL;
        n.meshes.push_back(eso::cube(half, material));
        eso::fitBounds(n);
        return n;
    }

    std::shared_ptr<fs::MemoryFileSystem> files;
};

} // namespace qx::engine::scene::testing
