#pragma once
// The screen effects of the level in play: one world effect per world
// (forest, castle, sewer, bubbles), the blur under the in-game menus and the
// rewind effect. Each is one pass of a technique of the shader "postprocess"
// in "fx.shaders" (the blur a few, through targets of its own) and draws only
// while enabled and post-processing is active. The world effects move a noise volume with the camera; the forest
// and the castle first draw a mask of selected tiles that says where the
// picture may waver.
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"
#include "qx/engine/renderer/pp/Effect.h"

namespace qx::engine::renderer {
class Texture3D;
class Texture;
} // namespace qx::engine::renderer
namespace pibwren::sprites {
class PibSprite;
}
namespace pibwren::gamelayers {
class TileLayer;
}

namespace pibwren::effects {

class WorldEffect : public qx::engine::renderer::pp::Effect {
public:
    WorldEffect();
    ~WorldEffect() override;

    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    // The camera position in screens (pixels over the screen size).
    void setCameraPosition(f32 x, f32 y) {
        cameraOffset[0] = x;
        cameraOffset[1] = y;
    }
    // Before the level is drawn; the level's tile layers in drawing order.
    virtual void renderMask(const std::vector<gamelayers::TileLayer*>& tileLayers) { (void)tileLayers; }

    void acquireParameters() override;
    void setStaticParameters() override;
    void updateParameters() override;

    void setNoiseTexture(const std::shared_ptr<qx::engine::renderer::Texture3D>& texture) { noiseTexture = texture; }
    // The technique of "postprocess" this effect's one pass runs.
    void setTechnique(const std::string& technique);

    f32 distortion = 0.0f;
    f32 noiseScale[2] = {1.0f, 1.0f};
    f32 textureAnimation[3] = {0.0f, 0.0f, 0.0f};
    f32 cameraOffset[2] = {0.0f, 0.0f};
    std::shared_ptr<qx::engine::renderer::Texture3D> noiseTexture;

protected:
    // The pass's shader parameter by name; -1 when there is none.
    s32 parameter(const char* name) const;
    // Set a parameter of the pass's shader when it has it.
    void setVector(s32 handle, f32 x, f32 y, f32 z = 0.0f);
    void setFloat(s32 handle, f32 value);
    void setTexture(s32 handle, const std::shared_ptr<qx::engine::renderer::Texture>& texture);
    void loadNoise(const char* name);

    // "Noise", "noiseScale", "textureAnimation", "distortion", "cameraOffset".
    s32 handles[5] = {-1, -1, -1, -1, -1};
};

// Draws chosen tiles into a full-screen target of its own, cleared to
// transparent black, which the shader reads as "Mask".
//
// Where the mask is clear the noise moves nothing: there the noise technique
// gives exactly what its "Still" twin gives, which reads no noise (on a
// software rasteriser the noise is most of the pass's cost). So the pass
// runs the Still technique over the screen and the noise technique again
// only over the screen's rectangles that the last mask pass's tiles cover
// (a few pixels more all round, merged into blocks); when that pass drew
// nothing (no tile of it on screen), the Still technique alone. When the
// rectangles cover much of the screen, or the tiles' place on screen cannot
// be told, the noise technique alone runs over the screen.
class MaskedWorldEffect : public WorldEffect {
public:
    MaskedWorldEffect();
    void setStaticParameters() override;
    // Picks the techniques for the mask as last drawn.
    void updateParameters() override;
    const qx::engine::renderer::pp::RenderTargetPtr& getMaskTarget() const { return maskTarget; }

    // Whether the mask as last drawn is known to be clear: its pass cleared
    // this very target and drew nothing into it. Not before the first pass,
    // nor after a device reset (new surfaces).
    bool isMaskEmpty() const;
    // The rectangles of the mask target (pixels from its top left) outside
    // which the mask as last drawn is known to be clear, merged and not
    // overlapping; null when that is not known (as isMaskEmpty).
    const std::vector<platform::gfx::Rect>* getMaskRects() const;

    // On (the default): the noise technique runs only where the mask may
    // be drawn, as above. Off: always over the whole screen, and the mask
    // pass works out nothing.
    static void setSkipNoiseWhereMaskClear(bool on);

    // Pixels around each tile's bounds that its rectangle takes in: the
    // device's half-pixel move, rounding, and the mask's linear filter,
    // which reaches one pixel further.
    static constexpr s32 MASK_MARGIN = 2;
    // The rectangles grow to whole blocks of this many pixels a side, so
    // neighbouring tiles merge into few of them.
    static constexpr s32 MASK_BLOCK = 8;

protected:
    // The noise technique and its Still twin (the name with "Still").
    void setMaskedTechnique(const std::string& technique);
    // Binds the mask target, runs draw, and binds the previous targets again.
    // draw answers whether it may have drawn anything.
    template <typename Draw>
    void drawMask(Draw draw);
    // Draws the second pass of the last `count` tile layers, the last first.
    void renderLastLayers(const std::vector<gamelayers::TileLayer*>& tileLayers, size_t count);

    qx::engine::renderer::pp::RenderTargetPtr maskTarget;

private:
    qx::engine::renderer::pp::FilterPtr noiseFilter, stillFilter;
    bool maskEmpty = false;
    bool rectsKnown = false;
    std::vector<platform::gfx::Rect> maskRects;
    // The mask texture the last pass drew: a reset makes another.
    std::weak_ptr<qx::engine::renderer::Texture> drawnTexture;
};

class ForestEffect : public MaskedWorldEffect {
public:
    ForestEffect();
    void renderMask(const std::vector<gamelayers::TileLayer*>& tileLayers) override { renderLastLayers(tileLayers, 1); }
};

class CastleEffect : public MaskedWorldEffect {
public:
    CastleEffect();
    void setStaticParameters() override;
    void renderMask(const std::vector<gamelayers::TileLayer*>& tileLayers) override { renderLastLayers(tileLayers, 2); }
};

class SewerEffect : public WorldEffect {
public:
    explicit SewerEffect(sprites::PibSprite* hero);
    void setStaticParameters() override;
    void updateParameters() override;

    sprites::PibSprite* hero;
    std::shared_ptr<qx::engine::renderer::Texture> maskImage;
    f32 textureAnimation2[3] = {-0.05f, 0.03f, 0.02f};
};

class BubbleEffect : public WorldEffect {
public:
    BubbleEffect();
    void setStaticParameters() override;
    f32 lerpFactor = 0.4f;
};

// The blur under the in-game menus: a Gaussian across, then down. A blur that
// reaches a few pixels or more runs on a picture of half the width and
// height (averaged down, blurred, stretched back): as smooth, at a quarter of
// the lookups. A shorter one runs on the whole picture, so it stays exact as
// it fades in from nothing.
//
// The blur is by far the dearest pass on a software rasteriser, and behind a
// menu the level stands still: the half-size blurred picture is kept, and
// while the owner holds it (setHold) a frame at the same radius and screen
// size draws the kept one again instead of blurring what lies behind. The
// owner then need not draw the level at all (isKept).
class BlurEffect : public WorldEffect {
public:
    BlurEffect();
    void setRadius(f32 r) { radius = r; }
    void acquireParameters() override {}
    // After enabling and after a device reset (the kept picture is gone).
    void setStaticParameters() override { kept = false; }
    // Also picks the filter chain for the radius, the screen size and the hold.
    void updateParameters() override;
    f32 radius = 3.0f;

    // While held, the kept picture is drawn again; otherwise every frame blurs.
    void setHold(bool hold) { held = hold; }
    // Whether the next frame would draw the kept picture: held, at the radius
    // and screen size it was blurred at, with post-processing running as it
    // ran then, and not lost to a device reset.
    bool isKept() const;

    // How often the picture was blurred rather than stretched from the kept result.
    u64 getBlurCount() const { return blurCount; }

    // The reach (pixels of the screen) from which the blur runs at half size.
    static constexpr f32 HALF_SIZE_REACH = 2.0f;

private:
    std::vector<qx::engine::renderer::pp::FilterPtr> wholeFilters, halfFilters, keptFilters;
    std::vector<qx::engine::renderer::pp::RenderTargetPtr> wholeTargets;
    // Half size: the copy, the pass across, and the kept blurred picture.
    qx::engine::renderer::pp::RenderTargetPtr shrunk, across, blurred;
    s32 halfWidth = 0, halfHeight = 0;

    bool held = false;
    bool kept = false;
    f32 keptRadius = 0.0f;
    // The texture of `blurred` it was kept in: a reset makes another.
    std::weak_ptr<qx::engine::renderer::Texture> keptTexture;
    // The post-processor's first target when it was kept: switched off and
    // on again (the visual effects lowered and raised), it has another.
    std::weak_ptr<qx::engine::renderer::pp::RenderTarget> keptUnder;
    u64 blurCount = 0;
};

class RewindEffect : public WorldEffect {
public:
    RewindEffect();
    void setSpeed(f32 s) { speed = s; }
    void acquireParameters() override {}
    void setStaticParameters() override;
    void updateParameters() override;
    f32 speed = 0.0f;
    std::shared_ptr<qx::engine::renderer::Texture> noiseImage;
};

using WorldEffectPtr = std::shared_ptr<WorldEffect>;
using BlurEffectPtr = std::shared_ptr<BlurEffect>;
using RewindEffectPtr = std::shared_ptr<RewindEffect>;

} // namespace pibwren::effects
