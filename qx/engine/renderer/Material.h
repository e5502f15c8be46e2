#pragma once
// The fixed-function surface description: the device material's colours and
// power, a texture per stage with its operations and texture-coordinate set,
// texture matrices that keyframe controllers can animate, a fog number and
// the blend factors. Read from ".ema" resources through the material cache.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/animation/Controllers.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/math/Matrix44.h"

#include <memory>
#include <vector>

namespace qx::engine::scene {
struct RenderContext;
}

namespace qx::engine::renderer {

class Material;
using MaterialPtr = std::shared_ptr<Material>;

class Material {
public:
    enum Flags : u32 {
        FLAG_NO_TEXTURE_LOOKUP = 0x01,
        FLAG_TRANSPARENT = 0x02,
        FLAG_TWO_SIDED = 0x04,
        FLAG_UNLIT = 0x20,
        FLAG_DIRTY = 0x40,
    };
    // Colour operations as the device takes them; blend by texture alpha is
    // the classic value 13.
    static constexpr u32 OP_BLEND_TEXTURE_ALPHA = 13;

    struct TextureStage {
        u32 texCoordIndex = 0;
        u32 matrixIndex = 0;
        u32 colorOp = 0;
        u32 alphaOp = 0;
        bool operator==(const TextureStage&) const = default;
    };
    struct TextureMatrix {
        math::Matrix44 matrix;
        animation::TexMatrixControllerPtr controller;
    };

    static constexpr FileType ASSET_FILE_TYPE = FileType::Material;
    static constexpr bool ASSET_SKIPS_HEADER = true;

    Material(const AssetID& id, u32 flags);
    Material(const ColorRGBA& diffuse, const ColorRGBA& ambient, const ColorRGBA& spare, const ColorRGBA& specular,
             f32 power);
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    MaterialPtr clone() const;
    // The cache's factory: createArg carries the loader's flags.
    static Material* create(const AssetID& id, s32 createArg) { return new Material(id, u32(createArg)); }

    // Grows textures and stages to stage + 1 when needed (new stage {0, 0,
    // modulate, modulate}, entries in between empty) and stores the texture.
    void setTexture(const TexturePtr& texture, u32 stage);
    // Empty for a stage the material does not have.
    TexturePtr getTexture(u32 stage) const;
    u32 getTextureCount() const { return u32(textures.size()); }
    // A shared identity entry for an index outside the list.
    const TextureMatrix& getTextureMatrix(s32 index) const;
    void setTextureMatrix(const math::Matrix44& matrix, s32 index);

    // Device material, controllers, stages and blend factors; nothing without a device.
    void apply(scene::RenderContext& context);
    // The record after the 136-byte header; false when it ends early or a
    // count cannot fit the file.
    bool load(const fs::FilePtr& file);

    static math::Matrix44 createTextureMatrix(f32 scaleU, f32 scaleV, f32 rotationDegrees, f32 offsetU,
                                              f32 offsetV);
    // How many stages the last applied material used (shared by all materials).
    static u32 getUsedStageCount();
    static void resetUsedStageCount();

    const AssetID& getId() const { return id; }
    void rebuildDeviceMaterial();

    AssetID id;
    u32 flags = 0;
    std::vector<TexturePtr> textures;
    std::vector<TextureStage> stages;
    std::vector<TextureMatrix> textureMatrices;
    ColorRGBA ambient{255, 255, 255, 255}, diffuse{255, 255, 255, 255}, spare{0, 0, 0, 255}, specular{0, 0, 0, 255};
    f32 power = 0.0f;
    s32 fogId = -1;
    s32 secondaryId = -1;
    s32 blendSource = 4, blendDestination = 5;
    platform::gfx::Material deviceMaterial;
};

using MaterialCache = AssetCache<Material>;

} // namespace qx::engine::renderer
