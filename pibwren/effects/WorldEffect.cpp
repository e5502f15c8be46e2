/*
 * Turns each screen effect's settings into shader parameters and picks its filter chain every
 * frame. The base class finds a parameter of the pass's shader by name and sets it only when the
 * shader and the parameter exist. The world effects set their constants in their constructors and
 * send more parameters in their setStaticParameters and updateParameters overrides. A masked
 * effect first draws its mask through drawMask, which records whether anything may have been drawn
 * and the block-merged rectangles it covers; its updateParameters then reads that record to choose
 * between the noise pass and its Still twin. The blur keeps a half-size result and compares the
 * radius, screen size and targets it was made under to decide whether to blur again.
 */
#include "pibwren/effects/WorldEffect.h"

#include <algorithm>

#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/sprites/PibSprite.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/renderer/Shader.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/renderer/pp/Filter.h"
#include "qx/engine/renderer/pp/PostProcessor.h"

namespace pibwren::effects {

namespace gfx = platform::gfx;
using namespace qx::engine::renderer;

namespace {

// Falls back to 1 without a renderer, so callers that divide by the screen size still get a finite
// value.
f32 screenWidth() {
    Renderer* r = Renderer::getInstance();
    return r ? f32(r->getScreenWidth()) : 1.0f;
}
f32 screenHeight() {
    Renderer* r = Renderer::getInstance();
    return r ? f32(r->getScreenHeight()) : 1.0f;
}
// Null without a renderer; the blur then treats its picture as not kept and records no target.
const pp::PostProcessor* postProcessor() {
    Renderer* r = Renderer::getInstance();
    return r ? r->getPostProcessor() : nullptr;
}

} // namespace

// ------------------------------------------------------------------ base

WorldEffect::WorldEffect() = default;

WorldEffect::~WorldEffect() { noiseTexture.reset(); }

// Replaces the whole chain with one pass; MaskedWorldEffect relies on that pass being
// filters.front().
void WorldEffect::setTechnique(const std::string& technique) {
    filters.clear();
    filters.push_back(pp::Filter::create(ShaderCache::get("postprocess", "fx.shaders", false, 0), technique));
}

void WorldEffect::loadNoise(const char* name) { setNoiseTexture(Texture3DCache::get(name, "fx.shaders", false, 0)); }

// NoHandle when either the shader or its effect is missing; the setters below test for it, so a
// missing parameter is skipped without error.
s32 WorldEffect::parameter(const char* name) const {
    const ShaderPtr shader = getShader();
    gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr;
    return effect ? effect->getParameterByName(name) : gfx::NoHandle;
}

void WorldEffect::setVector(s32 handle, f32 x, f32 y, f32 z) {
    const ShaderPtr shader = getShader();
    if (gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr; effect && handle != gfx::NoHandle)
        effect->setVector(handle, x, y, z);
}

void WorldEffect::setFloat(s32 handle, f32 value) {
    const ShaderPtr shader = getShader();
    if (gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr; effect && handle != gfx::NoHandle)
        effect->setFloat(handle, value);
}

// A null texture unbinds the parameter.
void WorldEffect::setTexture(s32 handle, const TexturePtr& texture) {
    const ShaderPtr shader = getShader();
    if (gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr; effect && handle != gfx::NoHandle)
        effect->setTexture(handle, texture ? texture->getDeviceTexture() : nullptr);
}

// The order fixes the handles indices that setStaticParameters and updateParameters use.
// BlurEffect and RewindEffect override this with an empty body, so their handles stay -1 and they
// look their parameters up by name.
void WorldEffect::acquireParameters() {
    const char* names[5] = {"Noise", "noiseScale", "textureAnimation", "distortion", "cameraOffset"};
    for (int i = 0; i < 5; ++i) handles[i] = parameter(names[i]);
}

// The noise is bound as a volume texture directly, because setTexture takes a 2D Texture;
// noiseScale goes out with z = 0.
void WorldEffect::setStaticParameters() {
    const ShaderPtr shader = getShader();
    gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr;
    if (effect && handles[0] != gfx::NoHandle)
        effect->setTexture(handles[0], noiseTexture ? noiseTexture->getVolumeTexture() : nullptr);
    setFloat(handles[3], distortion);
    setVector(handles[1], noiseScale[0], noiseScale[1]);
    setVector(handles[2], textureAnimation[0], textureAnimation[1], textureAnimation[2]);
}

// Only the camera offset is sent each frame here.
void WorldEffect::updateParameters() { setVector(handles[4], cameraOffset[0], cameraOffset[1]); }

// ------------------------------------------------------------------ masked

namespace {

// Shared by every masked effect; it applies from the next mask draw and the next parameter update.
bool g_skipNoiseWhereMaskClear = true;

// The blocks of `block` pixels a side of a width x height target that the
// rectangles touch, as few rectangles: each row's runs of touched blocks,
// a run carried down while the next rows have the same one. The result is
// cut to the target and its rectangles do not overlap.
std::vector<gfx::Rect> mergeIntoBlocks(const std::vector<gfx::Rect>& rects, s32 width, s32 height, s32 block) {
    // Empty when the target has no size or there are no rectangles.
    std::vector<gfx::Rect> merged;
    if (width <= 0 || height <= 0 || rects.empty())
        return merged;
    // Rounded up: width 1283 with block 8 gives 161 columns, the last only 3 pixels wide.
    const s32 columns = (width + block - 1) / block, rows = (height + block - 1) / block;
    std::vector<u8> touched(size_t(columns) * size_t(rows), 0);
    for (const gfx::Rect& r : rects) {
        // Each rectangle is clipped to the target; one lying wholly outside marks nothing.
        const s32 left = std::max(r.left, 0), top = std::max(r.top, 0);
        const s32 right = std::min(r.right, width), bottom = std::min(r.bottom, height);
        if (left >= right || top >= bottom)
            continue;
        // bottom and right are exclusive, hence the - 1: top 5, bottom 16, block 8 marks block
        // rows 0 and 1, while bottom 17 also marks row 2.
        for (s32 y = top / block; y <= (bottom - 1) / block; ++y)
            for (s32 x = left / block; x <= (right - 1) / block; ++x)
                touched[size_t(y) * size_t(columns) + size_t(x)] = 1;
    }
    // Runs of the row above, as indices into merged, still growing downwards.
    std::vector<size_t> open, next;
    for (s32 y = 0; y < rows; ++y) {
        next.clear();
        // The last block row's bottom is cut to the height.
        const s32 top = y * block, bottom = std::min(top + block, height);
        for (s32 x = 0; x < columns;) {
            if (!touched[size_t(y) * size_t(columns) + size_t(x)]) {
                ++x;
                continue;
            }
            // end stops one past the last touched block of the run.
            s32 end = x;
            while (end < columns && touched[size_t(y) * size_t(columns) + size_t(end)])
                ++end;
            const s32 left = x * block, right = std::min(end * block, width);
            // A run extends a rectangle only when both its left and right match exactly. For
            // example, blocks 2..4 in row 0 give {16,0,40,8}, and the same run in row 1 stretches
            // it to bottom 16, while blocks 2..5 there start {16,8,48,16}.
            const auto above = std::find_if(open.begin(), open.end(), [&](size_t i) {
                return merged[i].left == left && merged[i].right == right;
            });
            if (above != open.end()) {
                merged[*above].bottom = bottom;
                next.push_back(*above);
            } else {
                merged.push_back({left, top, right, bottom});
                next.push_back(merged.size() - 1);
            }
            x = end;
        }
        // Only the runs of the row just above stay open, so an untouched row ends every rectangle
        // above it.
        open.swap(next);
    }
    return merged;
}

} // namespace

void MaskedWorldEffect::setSkipNoiseWhereMaskClear(bool on) { g_skipNoiseWhereMaskClear = on; }

MaskedWorldEffect::MaskedWorldEffect() {
    // Cleared to transparent black, so a pass that draws no tile leaves the mask clear.
    maskTarget = pp::RenderTarget::createFullScreen(false, 0);
    maskTarget->clearColor = ColorRGBA(0, 0, 0, 0);
}

// Needs the chain built by setTechnique; the twin shares its shader, e.g. "ForestFalls" and
// "ForestFallsStill".
void MaskedWorldEffect::setMaskedTechnique(const std::string& technique) {
    setTechnique(technique);
    noiseFilter = filters.front();
    stillFilter = pp::Filter::create(noiseFilter->getShader(), technique + "Still");
}

void MaskedWorldEffect::setStaticParameters() {
    WorldEffect::setStaticParameters();
    // "Mask" is not among the handles, so it is looked up on each call.
    setTexture(parameter("Mask"), maskTarget->getTexture());
}

// maskEmpty counts only while the mask texture is the very one the last pass drew; a new texture
// or no pass yet gives false.
bool MaskedWorldEffect::isMaskEmpty() const {
    if (!maskEmpty)
        return false;
    const TexturePtr texture = maskTarget->getTexture();
    return texture && drawnTexture.lock() == texture;
}

const std::vector<gfx::Rect>* MaskedWorldEffect::getMaskRects() const {
    if (!rectsKnown)
        return nullptr;
    const TexturePtr texture = maskTarget->getTexture();
    return texture && drawnTexture.lock() == texture ? &maskRects : nullptr;
}

void MaskedWorldEffect::updateParameters() {
    WorldEffect::updateParameters();
    // Acts only on the one-pass chain that setMaskedTechnique built.
    if (!noiseFilter || filters.size() != 1)
        return;
    bool still = false;
    // Cleared each frame so the rectangles of an earlier frame do not linger.
    if (stillFilter)
        stillFilter->setOverdraw({}, {});
    if (g_skipNoiseWhereMaskClear && stillFilter) {
        // Only when the shader has the twin: a missing technique draws nothing.
        const ShaderPtr shader = stillFilter->getShader();
        gfx::Effect* effect = shader ? shader->getEffect().get() : nullptr;
        const bool twin = effect && effect->getTechniqueByName(stillFilter->getTechnique()) != gfx::NoHandle;
        const std::vector<gfx::Rect>* rects = twin ? getMaskRects() : nullptr;
        const pp::RenderTargetPtr output = getOutput();
        // An empty mask runs the Still technique alone, with no overdraw.
        if (twin && isMaskEmpty()) {
            still = true;
        } else if (rects && output && output->getWidth() == maskTarget->getWidth() &&
                   output->getHeight() == maskTarget->getHeight()) {
            // Still all over and the noise again over part of it: only while
            // that part is under half the screen is it the cheaper way.
            s64 area = 0;
            // The rectangles do not overlap, so this sum is the covered area.
            for (const gfx::Rect& r : *rects)
                area += s64(r.right - r.left) * s64(r.bottom - r.top);
            // At 1280 x 720 (921600 pixels), rectangles of 460800 pixels or more keep the noise
            // technique alone.
            if (2 * area < s64(output->getWidth()) * s64(output->getHeight())) {
                stillFilter->setOverdraw(noiseFilter->getTechnique(), *rects);
                still = true;
            }
        }
    }
    // The chosen filter goes into the single slot every frame.
    filters.front() = still ? stillFilter : noiseFilter;
}

template <typename Draw>
void MaskedWorldEffect::drawMask(Draw draw) {
    // Reset first, so a missing device or a failed begin leaves both the emptiness and the
    // rectangles unknown.
    maskEmpty = false;
    rectsKnown = false;
    maskRects.clear();
    drawnTexture.reset();
    gfx::Device* device = gfx::currentDevice();
    if (!device)
        return;
    // The current bindings are saved so they can be restored after the mask is drawn.
    const gfx::SurfacePtr target = device->getRenderTarget(0);
    const gfx::SurfacePtr depth = device->getDepthStencilSurface();
    const gfx::Viewport viewport = device->getViewport();
    // drawnTexture is set only when the pass ran, which is what isMaskEmpty and getMaskRects
    // compare against.
    if (maskTarget->begin()) {
        maskEmpty = !draw();
        drawnTexture = maskTarget->getTexture();
    }
    // Restored even when begin failed.
    device->setRenderTarget(0, target);
    device->setDepthStencilSurface(depth);
    device->setViewport(viewport);
}

void MaskedWorldEffect::renderLastLayers(const std::vector<gamelayers::TileLayer*>& tileLayers, size_t count) {
    drawMask([&] {
        // With the switch off nothing is worked out: the mask counts as drawn
        // all over.
        bool drawn = !g_skipNoiseWhereMaskClear;
        // Rectangles are gathered only with the switch on; a single layer that cannot report them
        // stops the gathering for the rest.
        bool known = g_skipNoiseWhereMaskClear;
        std::vector<gfx::Rect> rects;
        // Walks from the back of the list, so count 2 draws the last layer and then the one before
        // it; a count beyond the list's size is cut to it.
        for (size_t i = 0; i < count && i < tileLayers.size(); ++i)
            if (gamelayers::TileLayer* layer = tileLayers[tileLayers.size() - 1 - i]) {
                // A layer whose second pass cannot show adds no rectangle and does not mark the
                // mask drawn, but it still renders below.
                if (known && layer->secondPassMayShow()) {
                    drawn = true;
                    known = layer->secondPassRects(MASK_MARGIN, rects);
                }
                layer->renderSecondPass();
            }
        if (known) {
            maskRects = mergeIntoBlocks(rects, maskTarget->getWidth(), maskTarget->getHeight(), MASK_BLOCK);
            rectsKnown = true;
        }
        // False only with the switch on and no layer whose second pass may show.
        return drawn;
    });
}

// ------------------------------------------------------------------ worlds

ForestEffect::ForestEffect() {
    distortion = 0.008f;
    textureAnimation[1] = 0.5f;
    textureAnimation[2] = 0.3f;
    // The masked technique must be set before the noise is loaded and before parameters are
    // picked.
    setMaskedTechnique("ForestFalls");
    loadNoise("NoiseVolume");
}

CastleEffect::CastleEffect() {
    distortion = 0.005f;
    textureAnimation[1] = 0.1f;
    textureAnimation[2] = 0.01f;
    setMaskedTechnique("CreepyCastle");
    loadNoise("Random3D");
}

void CastleEffect::setStaticParameters() {
    // One noise cell per 200 screen pixels.
    noiseScale[0] = screenWidth() / 200.0f;
    noiseScale[1] = screenHeight() / 200.0f;
    MaskedWorldEffect::setStaticParameters();
}

SewerEffect::SewerEffect(sprites::PibSprite* pib) : hero(pib) {
    textureAnimation[0] = 0.03f;
    textureAnimation[1] = 0.06f;
    textureAnimation[2] = 0.01f;
    // A plain single pass: the sewer's mask is an image file rather than a drawn target.
    setTechnique("SlimySewer");
    loadNoise("NoiseVolume");
    maskImage = TextureFileCache::get("fx/shaders/pib_mask.png");
}

void SewerEffect::setStaticParameters() {
    WorldEffect::setStaticParameters();
    // Half the screen per image pixel: a 1280-wide screen over a 640-wide image gives 1.0. The
    // size test keeps a zero size out of the division.
    if (maskImage && maskImage->getWidth() > 0 && maskImage->getHeight() > 0)
        setVector(parameter("maskScale"), screenWidth() / f32(maskImage->getWidth()) * 0.5f,
                  screenHeight() / f32(maskImage->getHeight()) * 0.5f);
    setTexture(parameter("Mask"), maskImage);
    setVector(parameter("textureAnimation2"), textureAnimation2[0], textureAnimation2[1], textureAnimation2[2]);
}

void SewerEffect::updateParameters() {
    WorldEffect::updateParameters();
    // The hero's position plus 32 pixels, as a screen fraction: x = 608 on a 1280 screen gives
    // 0.5.
    if (hero)
        setVector(parameter("pibPosition"), (f32(hero->x) + 32.0f) / screenWidth(), (f32(hero->y) + 32.0f) / screenHeight());
}

BubbleEffect::BubbleEffect() {
    distortion = 0.008f;
    noiseScale[0] = noiseScale[1] = 10.0f;
    textureAnimation[1] = 0.4f;
    textureAnimation[2] = 0.03f;
    setTechnique("BubbleBarrage");
    loadNoise("NoiseVolume");
}

void BubbleEffect::setStaticParameters() {
    WorldEffect::setStaticParameters();
    setFloat(parameter("lerpFactor"), lerpFactor);
}

// ------------------------------------------------------------------ blur and rewind

BlurEffect::BlurEffect() {
    // All blur passes share one shader.
    const ShaderPtr shader = ShaderCache::get("postprocess", "fx.shaders", false, 0);
    // Whole size: across into a target of its own, then down into the
    // post-processor's next target.
    wholeFilters = {pp::Filter::create(shader, "MenuBlurX"), pp::Filter::create(shader, "MenuBlurY")};
    wholeTargets = {pp::RenderTarget::createFullScreen(false, 0)};
    // Half size: the plain copy into a half-size target averages each 2 x 2
    // pixels (its one linear lookup falls between them), then across, down
    // into the kept target, and the plain copy stretches the result over the
    // next target.
    halfFilters = {pp::Filter::create(shader, "Normal"), pp::Filter::create(shader, "MenuBlurX"),
                   pp::Filter::create(shader, "MenuBlurY"), pp::Filter::create(shader, "Normal")};
    // A frame drawn from the kept result runs the stretch alone.
    keptFilters = {pp::Filter::create(shader, "Normal")};
    // Starts on the whole-size chain until the first update.
    filters = wholeFilters;
    intermediateTargets = wholeTargets;
}

bool BlurEffect::isKept() const {
    if (!held || !kept || radius != keptRadius || !blurred)
        return false;
    // Only while post-processing runs on the targets it ran on then: lowered
    // visual effects switch it off, and raised again it has new targets.
    const pp::PostProcessor* post = postProcessor();
    if (!post || !post->isActive() || post->areParametersStale() || !post->getTargetA() ||
        keptUnder.lock() != post->getTargetA())
        return false;
    // Rounded up: 1281 gives 641.
    const s32 width = (s32(screenWidth()) + 1) / 2, height = (s32(screenHeight()) + 1) / 2;
    if (width != halfWidth || height != halfHeight)
        return false;
    // A device reset makes new textures, and the kept picture is gone.
    const TexturePtr result = blurred->getTexture();
    return result && keptTexture.lock() == result;
}

void BlurEffect::updateParameters() {
    setFloat(parameter("radius"), radius);
    // The reach in pixels is radius * 0.02 * height. At 720 that is 14.4 pixels per unit of
    // radius, so a radius under about 0.139 runs at whole size, while the default 3 reaches 43.2
    // pixels.
    if (radius * 0.02f * screenHeight() < HALF_SIZE_REACH) {
        // Only while the blur fades in from nothing, a new radius each frame.
        filters = wholeFilters;
        intermediateTargets = wholeTargets;
        // A later half-size frame then blurs again instead of reusing an older picture.
        kept = false;
        ++blurCount;
        return;
    }
    if (isKept()) {
        filters = keptFilters;
        intermediateTargets.clear();
        // The single stretch reads the kept picture in place of the frame and writes straight to
        // the output, since there are no intermediate targets.
        setInput(blurred->getTexture());
        return;
    }
    const s32 width = (s32(screenWidth()) + 1) / 2, height = (s32(screenHeight()) + 1) / 2;
    // The half-size targets are rebuilt only when they are missing or the size has changed.
    if (!shrunk || width != halfWidth || height != halfHeight) {
        shrunk = pp::RenderTarget::create(width, height, 0, false);
        across = pp::RenderTarget::create(width, height, 0, false);
        blurred = pp::RenderTarget::create(width, height, 0, false);
        halfWidth = width;
        halfHeight = height;
    }
    filters = halfFilters;
    // Three targets for the first three of the four passes; the last pass writes to the
    // post-processor's next target.
    intermediateTargets = {shrunk, across, blurred};
    const TexturePtr result = blurred->getTexture();
    // Records what isKept compares later: the radius, the result texture and the post-processor's
    // first target.
    kept = result != nullptr;
    keptRadius = radius;
    keptTexture = result;
    const pp::PostProcessor* post = postProcessor();
    keptUnder = post ? post->getTargetA() : nullptr;
    ++blurCount;
}

RewindEffect::RewindEffect() {
    setTechnique("Rewind");
    noiseImage = TextureFileCache::get("fx/shaders/noise_rgb.png");
}

// Only Noise2D is bound; the base parameters are not sent for this effect.
void RewindEffect::setStaticParameters() { setTexture(parameter("Noise2D"), noiseImage); }

void RewindEffect::updateParameters() { setFloat(parameter("speed"), speed); }

} // namespace pibwren::effects
