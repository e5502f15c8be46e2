/*
 * Shader and Texture3D are device-bound resources: each registers itself with D3DResourceRegistry
 * when constructed and unregisters when destroyed. Their device-event handlers drop the device
 * objects when the device is destroyed, and rebuild them on creation by asking FileUtils for the
 * file under their AssetID. Shader compiles the whole file into an effect that shares the common
 * pool. Texture3D decodes a DDS volume and copies it into a managed A8R8G8B8 volume texture.
 */
#include "qx/engine/renderer/Shader.h"

#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/FileFunctions.h"

#include <cstring>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

// ------------------------------------------------------------------ shader

Shader::Shader(const AssetID& assetId) : id(assetId) { D3DResourceRegistry::registerResource(this); }

Shader::~Shader() {
    D3DResourceRegistry::unregisterResource(this);
    effect.reset();
}

gfx::EffectPoolPtr Shader::getEffectPool() {
    // The pool is created once, on the first call, whatever the renderer state. It is handed out
    // only while a Renderer exists and reports an effect pool; otherwise null is passed on to
    // Effect::create.
    static gfx::EffectPoolPtr pool = gfx::EffectPool::create();
    const Renderer* r = Renderer::getInstance();
    return r && r->hasEffectPool() ? pool : nullptr;
}

bool Shader::load(const fs::FilePtr& file) {
    gfx::Device* d = gfx::currentDevice();
    // The effect is left as it is, so it stays null and onDeviceCreated loads the file again
    // later.
    if (!d) return true;
    code::BufferPtr content = fs::getFileContent(file);
    // Dropped before the content check, so any failed load leaves no effect behind.
    effect.reset();
    if (!content || content->getSize() <= 0) {
        lastError = "empty effect file";
        return false;
    }
    // Effect::create receives lastError to write into, so it is emptied first; a successful
    // compile leaves it empty.
    lastError.clear();
    effect = gfx::Effect::create(*d, content->getData(), size_t(content->getSize()), getEffectPool(), &lastError);
    return effect != nullptr;
}

void Shader::onDeviceCreated() {
    // An effect that is already present, for example one loaded after the device appeared, is
    // kept.
    if (effect) return;
    FileUtils* resolver = FileUtils::getInstance();
    if (fs::FilePtr file = resolver ? resolver->getFile(id, FileType::Shader) : nullptr) load(file);
}

void Shader::onDeviceLost() {
    if (effect) effect->onLostDevice();
}

void Shader::onDeviceReset() {
    if (effect) effect->onResetDevice();
}

void Shader::onDeviceDestroyed() { effect.reset(); }

// ------------------------------------------------------------------ volume texture

Texture3D::Texture3D(const AssetID& assetId) : id(assetId) { D3DResourceRegistry::registerResource(this); }

Texture3D::~Texture3D() {
    D3DResourceRegistry::unregisterResource(this);
    volumeTexture.reset();
}

bool Texture3D::load(const fs::FilePtr& file) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) {
        volumeTexture.reset();
        return false;
    }
    // Every failing path below leaves no volume texture.
    volumeTexture.reset();
    code::BufferPtr content = fs::getFileContent(file);
    if (!content || content->getSize() <= 0) return false;
    DecodedImage image;
    if (!decodeDds(content->getData(), size_t(content->getSize()), image, nullptr)) return false;
    if (image.info.resourceType != ImageInfo::TYPE_VOLUME_TEXTURE) return false;
    // One level only, matching the mipLevels of 1 stored in info below.
    gfx::VolumeTexturePtr v = d->createVolumeTexture(image.info.width, image.info.height, image.info.depth, 1, 0,
                                                     gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    if (!v) return false;
    gfx::LockedBox box;
    if (!v->lockBox(0, box)) return false;
    // Rows are copied one by one because the locked box's slicePitch and rowPitch may exceed width
    // x 4, while the decoded pixels are packed. For example, with width 4 and height 2, row (z 1,
    // y 1) starts at source word (1*2+1)*4 = 12.
    for (u32 z = 0; z < image.info.depth; ++z)
        for (u32 y = 0; y < image.info.height; ++y)
            std::memcpy(static_cast<u8*>(box.bits) + size_t(z) * box.slicePitch + size_t(y) * box.rowPitch,
                        image.pixels.data() + (size_t(z) * image.info.height + y) * image.info.width,
                        size_t(image.info.width) * 4);
    v->unlockBox(0);
    volumeTexture = v;
    // info is updated only on success, so a failed load keeps the previous size.
    info = image.info;
    info.mipLevels = 1;
    return true;
}

void Texture3D::onDeviceCreated() {
    // Without both hashes there is no resource to reload from.
    if (id.nameHash == 0 || id.namespaceHash == 0) return;
    FileUtils* resolver = FileUtils::getInstance();
    if (fs::FilePtr file = resolver ? resolver->getFile(id, FileType::Texture) : nullptr) load(file);
}

void Texture3D::onDeviceDestroyed() { volumeTexture.reset(); }

} // namespace qx::engine::renderer
