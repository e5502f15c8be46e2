#include "qx/engine/renderer/Texture.h"

#include "qx/engine/renderer/TextureStage.h"

#include <cstring>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

Texture::Texture(const AssetID& assetId) : id(assetId) { D3DResourceRegistry::registerResource(this); }

Texture::Texture(s32 w, s32 h, s32 k) : kind(k), width(u32(w > 0 ? w : 0)), height(u32(h > 0 ? h : 0)) {
    D3DResourceRegistry::registerResource(this);
    if (gfx::currentDevice()) {
        if (kind == KIND_RENDER_TARGET) createRenderTarget();
        else onDeviceCreated();
    }
}

Texture::~Texture() {
    D3DResourceRegistry::unregisterResource(this);
    forgetTextureInStageCache(this);
    texture.reset();
}

TexturePtr Texture::createBlank(u16 w, u16 h) { return std::make_shared<Texture>(w, h, KIND_MANAGED); }

TexturePtr Texture::createRenderTargetTexture(u16 w, u16 h) {
    return std::make_shared<Texture>(w, h, KIND_RENDER_TARGET);
}

void Texture::setAddressMode(u32 u, u32 v) {
    auto map = [](u32 m) -> u32 {
        if (m == 0) return gfx::AddressClamp;
        if (m == 1) return gfx::AddressMirror;
        return gfx::AddressWrap;
    };
    addressU = map(u);
    addressV = map(v);
}

void Texture::setFilterMode(u32 minification, u32 magnification, u32 mip) {
    auto filter = [](u32 f) -> u32 {
        if (f == 0 || f == 1) return gfx::FilterPoint;
        if (f == 3) return gfx::FilterAnisotropic;
        return gfx::FilterLinear;
    };
    minFilter = filter(minification);
    magFilter = filter(magnification);
    if (mip == 0) mipFilter = gfx::FilterNone;
    else if (mip == 1) mipFilter = gfx::FilterPoint;
    else if (mip == 3) mipFilter = gfx::FilterAnisotropic;
    else mipFilter = gfx::FilterLinear;
}

void Texture::bind(u32 stage) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    d->setSamplerState(stage, gfx::SamplerState::AddressU, addressU);
    d->setSamplerState(stage, gfx::SamplerState::AddressV, addressV);
    d->setSamplerState(stage, gfx::SamplerState::MinFilter, minFilter);
    d->setSamplerState(stage, gfx::SamplerState::MagFilter, magFilter);
    d->setSamplerState(stage, gfx::SamplerState::MipFilter, mipFilter);
    if (isBoundInStageCache(stage, this)) return;
    d->setTexture(stage, texture);
    recordInStageCache(stage, this);
}

void Texture::createManaged() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || width == 0 || height == 0) return;
    texture = d->createTexture(width, height, mipLevels, gfx::UsageNone, format, gfx::Pool::Managed);
}

void Texture::createRenderTarget() {
    gfx::Device* d = gfx::currentDevice();
    if (!d || width == 0 || height == 0) return;
    texture = d->createTexture(width, height, mipLevels, gfx::UsageRenderTarget, format, gfx::Pool::Default);
}

void Texture::onDeviceCreated() {
    if (kind != KIND_MANAGED) return;
    if (id.nameHash != 0 && id.namespaceHash != 0) return;  // resource textures reload in the textures module
    createManaged();
    if (texture && !savedPixels.empty()) {
        gfx::LockedRect r;
        if (texture->lockRect(0, r)) {
            const size_t bytes = size_t(r.pitch) * height;
            std::memcpy(r.bits, savedPixels.data(), std::min(bytes, savedPixels.size()));
            texture->unlockRect(0);
        }
        savedPixels.clear();
        savedPixels.shrink_to_fit();
    }
}

void Texture::onDeviceLost() {
    if (kind == KIND_RENDER_TARGET) {
        forgetTextureInStageCache(this);
        texture.reset();
    }
}

void Texture::onDeviceReset() {
    if (kind == KIND_RENDER_TARGET && !texture) createRenderTarget();
}

void Texture::onDeviceDestroyed() {
    if (!texture) return;
    if (kind == KIND_MANAGED && (id.nameHash == 0 || id.namespaceHash == 0) && savedPixels.empty()) {
        gfx::LockedRect r;
        if (texture->lockRect(0, r, gfx::LockReadOnly)) {
            const size_t bytes = size_t(r.pitch) * height;
            if (bytes) savedPixels.assign(static_cast<u8*>(r.bits), static_cast<u8*>(r.bits) + bytes);
            texture->unlockRect(0);
        }
    }
    forgetTextureInStageCache(this);
    texture.reset();
}

} // namespace qx::engine::renderer
