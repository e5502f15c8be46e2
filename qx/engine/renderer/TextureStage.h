#pragma once
// Fixed-function texture stages: how one stage is set up, the per-material
// array of them and the cache of which texture is bound to which stage.
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/math/Matrix44.h"

#include <memory>
#include <vector>

namespace qx::engine::renderer {

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// Engine texture operations: 0 disable, 1 select argument 1, 2 select
// argument 2, 3 modulate, 4 add, 5 subtract.
enum TextureOperation : s32 { OP_DISABLE = 0, OP_SELECT_ARG1, OP_SELECT_ARG2, OP_MODULATE, OP_ADD, OP_SUBTRACT };
// Engine texture arguments: 0 texture, 1 diffuse, 2 current, 3 constant;
// 4 to 7 the same with the complement.
enum TextureArgument : s32 { ARG_TEXTURE = 0, ARG_DIFFUSE, ARG_CURRENT, ARG_CONSTANT, ARG_COMPLEMENT_TEXTURE };

// The device values of the engine's operations and arguments.
u32 toDeviceOperation(s32 operation);
u32 toDeviceArgument(s32 argument);

struct TextureStage {
    TexturePtr texture;
    s32 colorOperation = OP_DISABLE;
    s32 alphaOperation = OP_SELECT_ARG1;
    s32 colorArgument1 = ARG_TEXTURE;
    s32 colorArgument2 = ARG_CURRENT;
    s32 alphaArgument1 = ARG_TEXTURE;
    s32 alphaArgument2 = ARG_CURRENT;
    ColorRGBA constantColor;
    math::Matrix44 textureMatrix;
    u8 texCoordIndex = 0;

    // Operations above 5 store modulate; argument 1 above 7 stores texture,
    // argument 2 above 7 stores current.
    void setColorOperation(u32 op);
    void setAlphaOperation(u32 op);
    void setColorArgument1(u32 arg);
    void setColorArgument2(u32 arg);
    void setAlphaArgument1(u32 arg);
    void setAlphaArgument2(u32 arg);
    void setConstantColor(const ColorRGBA& color) { constantColor = color; }
    void setTextureMatrix(const math::Matrix44& m) { textureMatrix = m; }
    // An index not below the stage count stores 0.
    void setTexCoordIndex(u8 index);
};

// One stage per stage of the cache (none when the cache has 0 stages).
class TextureStageArray {
public:
    TextureStageArray();
    // Indices outside the array give a shared scratch stage.
    TextureStage& getStage(u8 index);
    const TextureStage& getStage(u8 index) const;
    // Both the colour and the alpha operation are not disable.
    bool isStageActive(u8 index) const;
    void resetStage(u8 index);
    void resetAll();
    void setStage(u8 index, const TextureStage& stage);
    u8 getCount() const { return u8(stages.size()); }

private:
    std::vector<TextureStage> stages;
};

// ---- the stage cache (module-level)
void createStageCache(u8 count);
void destroyStageCache();
u8 getStageCount();
bool isBoundInStageCache(u32 stage, const Texture* texture);
// Records the texture on the stage (stages beyond the count are not kept).
void recordInStageCache(u32 stage, const Texture* texture);
void forgetStageCacheEntry(u32 stage);
void forgetAllStageCacheEntries();
// Forgets every entry holding the texture (its device texture is gone).
void forgetTextureInStageCache(const Texture* texture);

} // namespace qx::engine::renderer
