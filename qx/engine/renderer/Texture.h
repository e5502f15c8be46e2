#pragma once
// One device texture of the engine, registered for device events.
//
// This holds what the renderer core needs (blank and render-target textures,
// sampler modes, binding through the stage cache, the device hooks of those
// two kinds); loading from resources and image files, TextureLock and the
// caches belong with the textures module and extend this class.
#include "platform/gfx/Device.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/D3DResource.h"
#include "qx/engine/resource/FileUtils.h"

#include <memory>
#include <vector>

namespace qx::engine::renderer {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Texture : public D3DResource {
public:
    enum Kind : s32 { KIND_MANAGED = 0, KIND_RENDER_TARGET = 1 };

    explicit Texture(const AssetID& id);
    // A blank A8R8G8B8 texture of one level; with a device its device
    // texture is made at once.
    Texture(s32 width, s32 height, s32 kind);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    static TexturePtr createBlank(u16 width, u16 height);
    static TexturePtr createRenderTargetTexture(u16 width, u16 height);

    s32 getWidth() const { return s32(width); }
    s32 getHeight() const { return s32(height); }
    s32 getKind() const { return kind; }
    const AssetID& getId() const { return id; }

    // Engine address modes: 0 clamp, 1 mirror, other wrap. Filters: 0 and 1
    // point, 3 anisotropic, other linear; mip: 0 none, 1 point, 3
    // anisotropic, other linear. They take effect at the next bind.
    void setAddressMode(u32 u, u32 v);
    void setFilterMode(u32 minification, u32 magnification, u32 mip);
    u32 getAddressU() const { return addressU; }
    u32 getAddressV() const { return addressV; }

    // Sets the sampler states of the stage, then the texture unless the
    // stage cache says it is bound there already.
    void bind(u32 stage);

    const platform::gfx::TexturePtr& getDeviceTexture() const { return texture; }

    void onDeviceCreated() override;
    void onDeviceLost() override;
    void onDeviceReset() override;
    void onDeviceDestroyed() override;

protected:
    void createManaged();
    void createRenderTarget();

    AssetID id;
    s32 kind = KIND_MANAGED;
    platform::gfx::TexturePtr texture;
    u32 width = 0, height = 0, depth = 0, mipLevels = 1;
    platform::gfx::Format format = platform::gfx::Format::A8R8G8B8;
    u32 addressU = platform::gfx::AddressWrap, addressV = platform::gfx::AddressWrap;
    u32 minFilter = platform::gfx::FilterLinear, magFilter = platform::gfx::FilterLinear,
        mipFilter = platform::gfx::FilterLinear;
    // Level 0 kept between device destruction and re-creation.
    std::vector<u8> savedPixels;
};

} // namespace qx::engine::renderer
