/*
 * Maps engine texture operations and arguments to device values, clamps what a TextureStage
 * stores, and keeps per-material stage arrays plus a module-wide record of the texture pointer
 * each device stage last had. The record's size is the stage count, so createStageCache must run
 * before a TextureStageArray is built or a texCoord index is set, because both read getStageCount.
 * Entries are bare pointers compared by identity and own nothing.
 */
#include "qx/engine/renderer/TextureStage.h"

#include "platform/gfx/Device.h"
#include "qx/engine/renderer/Texture.h"

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

namespace {
// One entry per stage. Never destroyed, so textures held in statics can
// still leave it at exit.
std::vector<const Texture*>& cache() {
    static auto* entries = new std::vector<const Texture*>();
    return *entries;
}
} // namespace

u32 toDeviceOperation(s32 op) {
    static const u32 table[6] = {gfx::OpDisable, gfx::OpSelectArg1, gfx::OpSelectArg2,
                                 gfx::OpModulate, gfx::OpAdd, gfx::OpSubtract};
    // Out-of-range operations fall back to modulate: -1 and 6 both give OpModulate.
    return (op >= 0 && op < 6) ? table[op] : gfx::OpModulate;
}

u32 toDeviceArgument(s32 arg) {
    static const u32 table[4] = {gfx::ArgTexture, gfx::ArgDiffuse, gfx::ArgCurrent, gfx::ArgConstant};
    // Anything outside 0 to 7 becomes the plain texture argument.
    if (arg < 0 || arg > 7) return gfx::ArgTexture;
    // Values 4 to 7 reuse the base argument of their low two bits with the complement flag added:
    // 6 gives table[2], ArgCurrent, ORed with ArgComplement.
    return table[arg & 3] | (arg >= 4 ? u32(gfx::ArgComplement) : 0u);
}

namespace {
s32 clampOperation(u32 op) { return op <= 5 ? s32(op) : OP_MODULATE; }
} // namespace

void TextureStage::setColorOperation(u32 op) { colorOperation = clampOperation(op); }
void TextureStage::setAlphaOperation(u32 op) { alphaOperation = clampOperation(op); }
void TextureStage::setColorArgument1(u32 arg) { colorArgument1 = arg <= 7 ? s32(arg) : ARG_TEXTURE; }
void TextureStage::setColorArgument2(u32 arg) { colorArgument2 = arg <= 7 ? s32(arg) : ARG_CURRENT; }
void TextureStage::setAlphaArgument1(u32 arg) { alphaArgument1 = arg <= 7 ? s32(arg) : ARG_TEXTURE; }
void TextureStage::setAlphaArgument2(u32 arg) { alphaArgument2 = arg <= 7 ? s32(arg) : ARG_CURRENT; }
// Reads the stage count at call time, so with no cache every index stores 0.
void TextureStage::setTexCoordIndex(u8 index) { texCoordIndex = index < getStageCount() ? index : 0; }

// Sized from the cache at construction; a later createStageCache does not resize existing arrays.
TextureStageArray::TextureStageArray() : stages(getStageCount()) {}

TextureStage& TextureStageArray::getStage(u8 index) {
    static TextureStage scratch;
    // The one scratch stage is shared by every array and reset on each out-of-range call, so
    // writes to it do not last.
    if (index >= stages.size()) {
        scratch = TextureStage();
        return scratch;
    }
    return stages[index];
}

const TextureStage& TextureStageArray::getStage(u8 index) const {
    return const_cast<TextureStageArray*>(this)->getStage(index);
}

bool TextureStageArray::isStageActive(u8 index) const {
    if (index >= stages.size()) return false;
    // A default stage has colorOperation OP_DISABLE, so it counts as inactive until its colour
    // operation is set.
    return stages[index].colorOperation != OP_DISABLE && stages[index].alphaOperation != OP_DISABLE;
}

void TextureStageArray::resetStage(u8 index) {
    if (index < stages.size()) stages[index] = TextureStage();
}

void TextureStageArray::resetAll() {
    for (auto& s : stages) s = TextureStage();
}

void TextureStageArray::setStage(u8 index, const TextureStage& stage) {
    if (index < stages.size()) stages[index] = stage;
}

void createStageCache(u8 count) { cache().assign(count, nullptr); }

void destroyStageCache() {
    cache().clear();
    cache().shrink_to_fit();
}

u8 getStageCount() { return u8(cache().size()); }

bool isBoundInStageCache(u32 stage, const Texture* texture) {
    return stage < cache().size() && cache()[stage] == texture;
}

void recordInStageCache(u32 stage, const Texture* texture) {
    if (stage < cache().size()) cache()[stage] = texture;
}

void forgetStageCacheEntry(u32 stage) {
    if (stage < cache().size()) cache()[stage] = nullptr;
}

void forgetAllStageCacheEntries() {
    for (auto& e : cache()) e = nullptr;
}

void forgetTextureInStageCache(const Texture* texture) {
    for (auto& e : cache())
        if (e == texture) e = nullptr;
}

} // namespace qx::engine::renderer
