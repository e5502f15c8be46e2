#pragma once
// Geometry nodes: a model is a bounding sphere and a list of meshes, each
// with its own material, vertex streams, 16-bit triangle indices and device
// buffers. A model is culled against the active camera with its sphere; a
// shadow model loads like a model and is never drawn.
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/Material.h"
#include "qx/engine/scene/SceneObject.h"
#include "qx/math/Math3D.h"

#include <memory>
#include <vector>

namespace qx::engine::renderer {

// The per-vertex data of one mesh.
class VertexStreams {
public:
    enum Flag : s32 { NORMAL = 0x1, COLOR = 0x2, TEXCOORD0 = 0x4 };
    static constexpr s32 TEXCOORD_SETS = 4;
    struct TexCoord {
        f32 u = 0.0f, v = 0.0f;
    };

    VertexStreams() = default;
    explicit VertexStreams(s32 streamFlags) { setFlags(streamFlags); }

    // Recomputes stride and componentCount when the flags change.
    void setFlags(s32 streamFlags);
    bool hasTexCoordSet(s32 set) const { return (flags & (TEXCOORD0 << set)) != 0; }
    // count >= 0: every present stream holds count elements; count -1: each
    // is preceded by its own u32 count. False on a short read or a count the
    // file cannot hold.
    bool read(const fs::FilePtr& file, s32 count);
    size_t vertexCount() const { return positions.size(); }

    std::vector<math::Vector3> positions;
    std::vector<math::Vector3> normals;
    std::vector<u32> colors;  // the stored bytes red, green, blue, alpha, little-endian
    std::vector<TexCoord> texCoords[TEXCOORD_SETS];
    s32 flags = 0;
    s32 stride = 12;
    s32 componentCount = 1;
};

} // namespace qx::engine::renderer

namespace qx::engine::scene {
class Model;
}

namespace qx::engine::renderer {

// One mesh of a model, with its device buffers (made again when the device is).
class SubModel final : public D3DResource {
public:
    SubModel();
    SubModel(const SubModel& other);
    SubModel& operator=(const SubModel&) = delete;
    ~SubModel();

    // The mesh record: material, stream flags, vertex and triangle counts,
    // then streams and indices. Fails on a short read, a count the file
    // cannot hold or an index outside the vertices.
    bool load(const fs::FilePtr& file, scene::Model& owner);
    bool createBuffers();
    void releaseBuffers();
    void render(scene::RenderContext& context);

    void onDeviceCreated() override { createBuffers(); }
    void onDeviceDestroyed() override { releaseBuffers(); }

    // The device vertex format of the streams.
    u32 getFvf() const;

    MaterialPtr material;
    scene::Model* owner = nullptr;
    VertexStreams streams;
    std::vector<u16> indices;
    u32 triangleCount = 0;
    platform::gfx::VertexBufferPtr vertexBuffer;
    platform::gfx::IndexBufferPtr indexBuffer;
};

} // namespace qx::engine::renderer

namespace qx::engine::scene {

class Model : public SceneObject {
public:
    Model() : Model(TYPE_MODEL) {}
    // Node, bounds and meshes copied (each mesh makes its own buffers).
    Model(const Model& other);

    Model* asModel() override { return this; }
    // The node record, then the model record.
    bool load(const fs::FilePtr& file) override;
    void render(RenderContext& context) override;

    math::Sphere bounds{1.0f};
    std::vector<std::unique_ptr<renderer::SubModel>> meshes;

protected:
    explicit Model(s32 objectType) : SceneObject(objectType) {}
};

class ShadowModel : public Model {
public:
    ShadowModel() : Model(TYPE_SHADOW_MODEL) { baseAlpha = 128; }
};

} // namespace qx::engine::scene
