/*
 * Holds surface colours, per-stage textures with their stage settings, and texture matrices that
 * controllers may animate. load fills these from a binary record, and apply sends them to the
 * current device. A file-scope count of the stages the last apply set up lets the next apply
 * switch off stages it no longer uses. Colours reach the device material only through
 * rebuildDeviceMaterial, which runs at construction, after load, and in apply when FLAG_DIRTY is
 * set.
 */
#include "qx/engine/renderer/Material.h"

#include "qx/engine/renderer/DeviceMatrix.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/TextureStage.h"
#include "qx/engine/scene/Scene.h"
#include "qx/fs/FileFunctions.h"

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

namespace {

// Shared by every material: how many texture stages the most recent apply set up.
u32 g_usedStages = 0;

gfx::ColorValue toColorValue(const ColorRGBA& c) {
    // This maps each 0..255 byte to 0..1.
    return {f32(c.r) / 255.0f, f32(c.g) / 255.0f, f32(c.b) / 255.0f, f32(c.a) / 255.0f};
}

// This returns 0 at or past the end. Counts read from the file are checked against it before
// anything is looped over.
s64 bytesLeft(const fs::FilePtr& file) {
    const s32 length = fs::getLength(file), position = fs::getPosition(file);
    return length > position ? s64(length) - position : 0;
}

bool readColor(const fs::FilePtr& file, ColorRGBA& out) {
    u8 b[4];
    if (fs::read(file, b, 4) != 4) return false;
    out = ColorRGBA(b[0], b[1], b[2], b[3]);
    return true;
}

bool readS32(const fs::FilePtr& file, s32& out) {
    u32 v = 0;
    if (!fs::readU32(file, &v)) return false;
    // The word is reinterpreted as signed.
    out = s32(v);
    return true;
}

} // namespace

Material::Material(const AssetID& assetId, u32 f) : id(assetId), flags(f) { rebuildDeviceMaterial(); }

// The first argument is the diffuse colour, not the ambient one.
Material::Material(const ColorRGBA& d, const ColorRGBA& a, const ColorRGBA& s, const ColorRGBA& sp, f32 p)
    : ambient(a), diffuse(d), spare(s), specular(sp), power(p) {
    rebuildDeviceMaterial();
}

Material::Material(const Material& o)
    : id(o.id), flags(o.flags), textures(o.textures), stages(o.stages), textureMatrices(o.textureMatrices),
      ambient(o.ambient), diffuse(o.diffuse), spare(o.spare), specular(o.specular), power(o.power), fogId(o.fogId),
      secondaryId(o.secondaryId), blendSource(o.blendSource), blendDestination(o.blendDestination) {
    // The device material is rebuilt from the copied colours, not copied itself.
    rebuildDeviceMaterial();
}

MaterialPtr Material::clone() const { return std::make_shared<Material>(*this); }

void Material::rebuildDeviceMaterial() {
    deviceMaterial.diffuse = toColorValue(diffuse);
    deviceMaterial.ambient = toColorValue(ambient);
    deviceMaterial.specular = toColorValue(specular);
    deviceMaterial.emissive = {0, 0, 0, 0};
    deviceMaterial.power = power;
}

void Material::setTexture(const TexturePtr& texture, u32 stage) {
    // Both lists grow together. Only the new last stage gets texture coordinates 0, matrix 0 and
    // modulate for colour and alpha. An existing stage keeps its settings when its texture is
    // replaced.
    if (stage >= textures.size()) {
        textures.resize(stage + 1);
        stages.resize(stage + 1);
        stages[stage] = {0, 0, gfx::OpModulate, gfx::OpModulate};
    }
    textures[stage] = texture;
}

TexturePtr Material::getTexture(u32 stage) const { return stage < textures.size() ? textures[stage] : nullptr; }

const Material::TextureMatrix& Material::getTextureMatrix(s32 index) const {
    static const TextureMatrix identity;
    if (index < 0 || size_t(index) >= textureMatrices.size()) return identity;
    return textureMatrices[size_t(index)];
}

void Material::setTextureMatrix(const math::Matrix44& matrix, s32 index) {
    // Only existing entries are replaced. A new entry is made only for index 0 on an empty list,
    // and stage 0 is then pointed at it. Other indexes are ignored.
    if (index < 0) return;
    if (size_t(index) < textureMatrices.size()) {
        textureMatrices[size_t(index)].matrix = matrix;
    } else if (index == 0 && textureMatrices.empty()) {
        textureMatrices.push_back({matrix, nullptr});
        if (!stages.empty()) stages[0].matrixIndex = 0;
    }
}

math::Matrix44 Material::createTextureMatrix(f32 scaleU, f32 scaleV, f32 rotationDegrees, f32 offsetU, f32 offsetV) {
    return animation::createTextureMatrix(scaleU, scaleV, rotationDegrees, offsetU, offsetV);
}

u32 Material::getUsedStageCount() { return g_usedStages; }
void Material::resetUsedStageCount() { g_usedStages = 0; }

void Material::apply(scene::RenderContext& context) {
    gfx::Device* d = gfx::currentDevice();
    if (!d) return;
    if (flags & FLAG_DIRTY) {
        rebuildDeviceMaterial();
        // The flag is cleared so later calls do not rebuild again.
        flags &= ~u32(FLAG_DIRTY);
    }
    if (context.scene) context.scene->selectFog(fogId);
    for (TextureMatrix& m : textureMatrices) {
        if (!m.controller) continue;
        // The controller writes the matrix for the context time, and the result is converted to
        // the 2D texture transform form.
        m.controller->evaluate(context.time, m.matrix);
        m.matrix = toTextureTransform2D(m.matrix);
    }
    d->setMaterial(deviceMaterial);
    const u32 count = u32(textures.size());
    // Stages beyond the device's maximum are not sent.
    for (u32 i = 0; i < count && i < gfx::MaxStages; ++i) {
        const TextureStage& s = stages[i];
        d->setTextureStageState(i, gfx::StageState::TexCoordIndex, s.texCoordIndex);
        d->setTextureStageState(i, gfx::StageState::ColorOp, s.colorOp);
        d->setTextureStageState(i, gfx::StageState::AlphaOp, s.alphaOp);
        if (textures[i]) {
            textures[i]->bind(i);
        } else {
            // A stage without a texture samples nothing.
            d->setTexture(i, nullptr);
            forgetStageCacheEntry(i);
        }
        // An index outside the list (a corrupt file) uses the identity.
        math::Matrix44 m;
        if (!textureMatrices.empty() && s.matrixIndex < textureMatrices.size())
            m = textureMatrices[s.matrixIndex].matrix;
        d->setTransform(gfx::textureTransform(i), toDeviceMatrix(m));
    }
    // Stages the previous apply used past this material's count are switched off. After a 3-stage
    // material, a 1-stage one disables stages 1 and 2.
    for (u32 i = count; i < g_usedStages && i < gfx::MaxStages; ++i) {
        d->setTextureStageState(i, gfx::StageState::ColorOp, gfx::OpDisable);
        d->setTextureStageState(i, gfx::StageState::AlphaOp, gfx::OpDisable);
    }
    g_usedStages = count;
    if (Renderer* r = Renderer::getInstance()) r->setBlendFactors(blendSource, blendDestination);
}

// The record holds the name (skipped), the textures, four colours, power, fog and secondary ids,
// flags, the matrices, the controllers, then the blend factors. Textures, stages and matrices are
// appended to what the material already holds.
bool Material::load(const fs::FilePtr& file) {
    u16 nameLength = 0;
    if (!fs::readU16(file, &nameLength)) return false;
    // A name longer than what is left of the file fails the load.
    if (nameLength > bytesLeft(file)) return false;
    if (!fs::seek(file, nameLength, 1)) return false;

    u32 textureCount = 0;
    if (!fs::readU32(file, &textureCount)) return false;
    if (s64(textureCount) * 36 > bytesLeft(file)) return false;  // 8 + 16 + 12 bytes each
    for (u32 i = 0; i < textureCount; ++i) {
        AssetID textureId;
        if (!textureId.load(file)) return false;
        TexturePtr texture;
        // With the lookup flag, or a zero hash in the id, the texture stays null but its stage is
        // still added.
        if (!(flags & FLAG_NO_TEXTURE_LOOKUP) && textureId.nameHash != 0 && textureId.namespaceHash != 0)
            texture = TextureCache::get(textureId, true, 0);
        u32 addressU = 0, addressV = 0, unused[2];
        if (!fs::readU32(file, &addressU) || !fs::readU32(file, &addressV) || fs::read(file, unused, 8) != 8)
            return false;
        if (texture) texture->setAddressMode(addressU, addressV);
        TextureStage stage;
        u32 blend = 0;
        if (!fs::readU32(file, &stage.texCoordIndex) || !fs::readU32(file, &stage.matrixIndex) ||
            !fs::readU32(file, &blend))
            return false;
        // Blend 1 is modulate2x, 2 blends by texture alpha, 3 adds, and anything else modulates.
        // Alpha adds for the add and texture-alpha blends and modulates otherwise.
        stage.colorOp = blend == 1   ? u32(gfx::OpModulate2x)
                        : blend == 2 ? OP_BLEND_TEXTURE_ALPHA
                        : blend == 3 ? u32(gfx::OpAdd)
                                     : u32(gfx::OpModulate);
        stage.alphaOp = (stage.colorOp == gfx::OpAdd || stage.colorOp == OP_BLEND_TEXTURE_ALPHA) ? u32(gfx::OpAdd)
                                                                                                : u32(gfx::OpModulate);
        textures.push_back(texture);
        stages.push_back(stage);
    }

    u32 fileFlags = 0;
    if (!readColor(file, ambient) || !readColor(file, diffuse) || !readColor(file, spare) ||
        !readColor(file, specular) || !fs::readFloat(file, &power) || !readS32(file, fogId) ||
        !readS32(file, secondaryId) || !fs::readU32(file, &fileFlags))
        return false;
    // Flags from the file are added to those given to the constructor.
    flags |= fileFlags;

    u32 matrixCount = 0;
    if (!fs::readU32(file, &matrixCount)) return false;
    // Five floats of 4 bytes each make 20 bytes per matrix.
    if (s64(matrixCount) * 20 > bytesLeft(file)) return false;
    for (u32 i = 0; i < matrixCount; ++i) {
        f32 v[5];
        for (f32& x : v)
            if (!fs::readFloat(file, &x)) return false;
        textureMatrices.push_back({toTextureTransform2D(createTextureMatrix(v[0], v[1], v[2], v[3], v[4])), nullptr});
    }

    u32 controllerCount = 0;
    if (!fs::readU32(file, &controllerCount)) return false;
    // Each controller takes at least its 4-byte matrix index.
    if (s64(controllerCount) * 4 > bytesLeft(file)) return false;
    code::ErrorStatus status;
    for (u32 i = 0; i < controllerCount; ++i) {
        u32 matrixIndex = 0;
        if (!fs::readU32(file, &matrixIndex)) return false;
        if (matrixIndex >= matrixCount) continue;
        auto controller = std::make_shared<animation::TexMatrixController>();
        // Errors stay in its status, except a count the file cannot hold,
        // which leaves the rest of the record unreadable.
        if (!controller->load(file, &status) && fs::getPosition(file) < fs::getLength(file)) return false;
        textureMatrices[matrixIndex].controller = controller;
    }

    if (!readS32(file, blendSource) || !readS32(file, blendDestination)) return false;
    // The colours and power were just read, so the device material is rebuilt.
    rebuildDeviceMaterial();
    return true;
}

} // namespace qx::engine::renderer
