#pragma once
// One effect (techniques of GLSL passes, see platform/gfx/EffectFormat.md)
// loaded from an ".fxo" resource and handed out by the shader cache. All
// effects share the renderer's effect pool when it has one, so parameters
// declared shared are shared between them.
#include "platform/gfx/Effect.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/renderer/ImageFile.h"

#include <memory>
#include <string>

namespace qx::engine::renderer {

class Shader;
using ShaderPtr = std::shared_ptr<Shader>;

class Shader : public D3DResource {
public:
    static constexpr FileType ASSET_FILE_TYPE = FileType::Shader;
    static constexpr bool ASSET_SKIPS_HEADER = false;

    explicit Shader(const AssetID& id);
    virtual ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    static Shader* create(const AssetID& id, s32 createArg = 0) {
        (void)createArg;
        return new Shader(id);
    }

    // Without a device: true, and the effect follows at device creation.
    // Else compiles the whole file; false when it does not compile.
    bool load(const fs::FilePtr& file);
    const platform::gfx::EffectPtr& getEffect() const { return effect; }
    const AssetID& getId() const { return id; }
    // Why the last load failed (for tools and logs).
    const std::string& getLastError() const { return lastError; }

    // The pool every shader is created in while the renderer has one.
    static platform::gfx::EffectPoolPtr getEffectPool();

    void onDeviceCreated() override;
    void onDeviceLost() override;
    void onDeviceReset() override;
    void onDeviceDestroyed() override;

private:
    AssetID id;
    platform::gfx::EffectPtr effect;
    [[maybe_unused]] u32 reserved = 0;
    std::string lastError;
};

using ShaderCache = AssetCache<Shader>;

// A volume texture loaded from a DDS resource (file type 1, no header
// skipped); the world effects feed them to their shaders.
class Texture3D;
using Texture3DPtr = std::shared_ptr<Texture3D>;

class Texture3D : public D3DResource {
public:
    static constexpr FileType ASSET_FILE_TYPE = FileType::Texture;
    static constexpr bool ASSET_SKIPS_HEADER = false;

    explicit Texture3D(const AssetID& id);
    virtual ~Texture3D();
    Texture3D(const Texture3D&) = delete;
    Texture3D& operator=(const Texture3D&) = delete;
    static Texture3D* create(const AssetID& id, s32 createArg = 0) {
        (void)createArg;
        return new Texture3D(id);
    }

    // False without a device or when the file is not a volume DDS.
    bool load(const fs::FilePtr& file);
    s32 getWidth() const { return s32(info.width); }
    s32 getHeight() const { return s32(info.height); }
    s32 getDepth() const { return s32(info.depth); }
    const platform::gfx::VolumeTexturePtr& getVolumeTexture() const { return volumeTexture; }
    const AssetID& getId() const { return id; }

    void onDeviceCreated() override;
    void onDeviceDestroyed() override;

private:
    AssetID id;
    ImageInfo info;
    platform::gfx::VolumeTexturePtr volumeTexture;
};

using Texture3DCache = AssetCache<Texture3D>;

} // namespace qx::engine::renderer
