/*
 * Implements the animated sprite base and the list of live sprites. A sprite advances its
 * animation one tick at a time. On tick 0 the frame at frameIndex begins: it moves the position
 * and loads the offsets, the cell and the alpha. The index advances when frameTick reaches
 * frameDuration. selectAnimation and setAnimation take an animation from the set and reload the
 * sprite's own sheet when its texture changes. renderAt draws the chosen cell through the shared
 * sheet if one is set, otherwise through the own one. Sprites join the global registry when
 * constructed and leave it when destroyed, but only while the registry exists.
 */
#include "pibwren/sprites/Sprite.h"

#include <algorithm>

#include "pibwren/resources/Textures.h"
#include "pibwren/sprites/Cell.h"
#include "qx/math/Random.h"

namespace pibwren::sprites {

namespace {

// Set by SpriteRegistry::create and cleared by destroy; while it is null, new sprites are not
// listed and destroyed ones do not try to leave.
SpriteRegistry* g_registry = nullptr;

// Copies the value's bytes as they lie in memory, so the block follows the host's size and byte
// order of T.
template <typename T>
void writeRaw(progress::SavePoint& savePoint, const T& value) {
    savePoint.write(&value, sizeof(T));
}

// Must mirror writeRaw field for field; exactly sizeof(T) bytes overwrite the value.
template <typename T>
void readRaw(progress::SavePoint& savePoint, T& value) {
    savePoint.read(&value, sizeof(T));
}

// A name is stored as an s32 byte count followed by its bytes with no terminator; an empty name is
// only a zero count.
void writeName(progress::SavePoint& savePoint, const std::string& name) {
    writeRaw(savePoint, s32(name.size()));
    savePoint.write(name.data(), u32(name.size()));
}

bool readName(progress::SavePoint& savePoint, std::string& name) {
    s32 length = 0;
    readRaw(savePoint, length);
    // The count is rejected before the string is sized, so a damaged count never drives the
    // allocation.
    if (length < 0 || length > Sprite::MAX_SAVED_NAME)
        return false;
    // Sized first so that read fills the characters in place; a count of 0 leaves the name empty.
    name.assign(size_t(length), '\0');
    savePoint.read(name.data(), u32(length));
    return true;
}

} // namespace

// ------------------------------------------------------------------ Sprite

Sprite::Sprite() {
    if (g_registry)
        g_registry->add(this);
}

// Leaves the registry first, then drops the kept texture handles and the own sheet's texture and
// quad.
Sprite::~Sprite() {
    if (g_registry)
        g_registry->remove(this);
    keptTextures.clear();
    ownSheet.reset();
}

void Sprite::render(s32 alpha) { renderAt(x, y, alpha); }

// Both sheets are set because renderAt draws through either one, depending on whether a shared
// sheet is set.
void Sprite::setSmoothFiltering(bool smooth) {
    ownSheet.setSmoothFiltering(smooth);
    if (sharedSheet)
        sharedSheet->setSmoothFiltering(smooth);
}

// A non-null shared sheet takes precedence in renderAt, drawingSheet and containsPoint;
// selectAnimation clears it when it loads a texture of its own.
void Sprite::setSpriteSheet(SpriteSheet* sheet) { sharedSheet = sheet; }

// doubleDuration doubles the tick count and moveTimesFour scales the movement; sign -1 reverses
// the movement, so a backward step takes off what a forward step added. Example: dx 2, sign -1 and
// moveTimesFour give x -= 8.
void Sprite::beginFrame(const AnimationFrame& frame, s32 sign, bool moveTimesFour, bool doubleDuration) {
    frameDuration = doubleDuration ? frame.duration * 2 : frame.duration;
    const s32 scale = moveTimesFour ? 4 : 1;
    x += sign * frame.dx * scale;
    y += sign * frame.dy * scale;
    frameOffsetX = frame.offsetX;
    frameOffsetY = frame.offsetY;
    sheetFrame = frame.sheetFrame;
}

void Sprite::beginAnimationFrame(s32 sign, bool moveTimesFour, bool doubleDuration) {
    // Callers check that frames is non-empty, so last is at least 0. The clamp makes an index past
    // the end, which a finished non-looping animation keeps, begin the last frame again.
    const s32 last = s32(animation->frames.size()) - 1;
    const AnimationFrame& frame = animation->frames[size_t(std::clamp(frameIndex, 0, last))];
    beginFrame(frame, sign, moveTimesFour, doubleDuration);
    frameAlpha = frame.alpha;
}

void Sprite::stepAnimation(bool moveTimesFour, bool doubleDuration) {
    if (!animation || animation->frames.empty())
        return;
    // A frame begins, and moves the sprite, on its first tick, not when the previous frame ends.
    if (frameTick == 0)
        beginAnimationFrame(1, moveTimesFour, doubleDuration);
    // The index moves only on the tick that reaches frameDuration exactly.
    if (++frameTick != frameDuration)
        return;
    // A finished animation that does not loop stays at its end, however
    // often it is ticked again.
    frameIndex = std::min(frameIndex + 1, std::max(frameCount, frameIndex));
    frameTick = 0;
    // A looping animation restarts at loopStart, which need not be frame 0.
    if (frameIndex >= frameCount && animation->loop)
        frameIndex = animation->loopStart;
}

s32 Sprite::stepFrames(const AnimationFrame* frames, s32 count, bool loop, bool moveTimesFour, bool doubleDuration) {
    // An index outside the caller's array (a finished non-looping run) is not ticked.
    if (!frames || frameIndex < 0 || frameIndex >= count)
        return frameIndex;
    // Unlike stepAnimation, a caller-driven frame uses neither its own alpha nor the animation's
    // flip; it clears both.
    if (frameTick == 0) {
        beginFrame(frames[frameIndex], 1, moveTimesFour, doubleDuration);
        frameAlpha = -1;
        flipFlags = 0;
    }
    if (++frameTick != frameDuration)
        return frameTick;
    // The index is returned before the wrap. With count 3, ending frame 2 returns 3 even when loop
    // resets frameIndex to 0, so the caller can tell that the run passed its end.
    const s32 next = ++frameIndex;
    frameTick = 0;
    if (frameIndex >= count && loop)
        frameIndex = 0;
    return next;
}

void Sprite::setAnimationSet(AnimationSet* set) {
    animationSet = set;
    // Clearing animationName lets the next selectAnimation take any name, even the one that played
    // before; clearing texturePath makes it reload the own sheet.
    animation = nullptr;
    animationName.clear();
    texturePath.clear();
    frameAlpha = -1;
    flipFlags = 0;
}

void Sprite::stepAnimationBackward(bool moveTimesFour, bool doubleDuration) {
    if (!animation || animation->frames.empty())
        return;
    if (frameTick == 0)
        beginAnimationFrame(-1, moveTimesFour, doubleDuration);
    // At index 0 the frame holds: frameTick is not reset here, so it counts past frameDuration and
    // frame 0 is not begun again.
    if (++frameTick != frameDuration || frameIndex <= 0)
        return;
    frameTick = 0;
    // In a looping animation, reaching 0 jumps to the last frame. With frameCount 4 the cycle runs
    // 3, 2, 1, 3, and frame 0 is reached only when the animation does not loop.
    if (--frameIndex == 0 && animation->loop)
        frameIndex = frameCount - 1;
}

s32 Sprite::getFrameCount(const std::string& name) {
    const SpriteAnimation* found = animationSet ? animationSet->find(name) : nullptr;
    return found ? s32(found->frames.size()) : 0;
}

// True after setAnimation with startFrame 0 until the first tick; SwitchBrick relies on this to
// run its landing effects once.
bool Sprite::isAtAnimationStart() { return frameIndex == 0 && frameTick == 0; }

void Sprite::selectAnimation(const std::string& name, bool startAtEnd) {
    // An unchanged name returns before anything is reset, so selecting the playing animation again
    // keeps its flip and sheet.
    if (name.empty() || !animationSet || name == animationName)
        return;
    // animation is replaced before the check. An unknown name therefore leaves it null while
    // animationName, frameCount and flipFlags keep their old values, and the step functions then
    // do nothing.
    animation = animationSet->find(name);
    if (!animation)
        return;
    const std::string& path = animation->texturePath;
    // The own sheet reloads only when the texture path or the frame size differs. A failed load
    // keeps the previous sheet, path and shared sheet; a successful one drops the shared sheet, so
    // renderAt draws the new texture.
    if (!path.empty() && (path != texturePath || animation->frameWidth != ownSheet.frameWidth ||
                          animation->frameHeight != ownSheet.frameHeight)) {
        if (ownSheet.load(path, animation->frameWidth, animation->frameHeight)) {
            texturePath = path;
            sharedSheet = nullptr;
        }
    }
    frameCount = s32(animation->frames.size());
    animationName = name;
    // Bit 0 mirrors horizontally and bit 1 vertically, the layout SpriteSheet::setFlipFlags
    // expects.
    flipFlags = (animation->flipX ? 1 : 0) | (animation->flipY ? 2 : 0);
    // Starting at the end shows the last frame without its movement or a doubled duration; since
    // frameTick is 0, the next step begins that frame again.
    if (startAtEnd) {
        frameTick = 0;
        frameIndex = frameCount - 1;
        applyCurrentFrame();
    }
}

void Sprite::setAnimation(s32 newState, const std::string& name, s32 startFrame, bool startAtEnd) {
    // The frame state is reset before the name is checked, so even an unchanged name restarts at
    // startFrame.
    frameIndex = startFrame;
    frameTick = 0;
    frameDuration = 0;
    frameAlpha = -1;
    if (!name.empty()) {
        selectAnimation(name, startAtEnd);
    } else {
        flipFlags = 0;
        // An empty name keeps the old animation pointer but drops the own sheet's texture and
        // quad, so renderAt draws nothing unless a shared sheet is set.
        ownSheet.reset();
    }
    state = newState;
    // A state machine whose next state's step changes state again (an
    // animation missing from the set ends at once) would recurse without
    // end; past the limit the new state's step waits for the next update.
    static s32 depth = 0;
    if (depth >= MAX_STATE_CHAIN)
        return;
    ++depth;
    // Runs the new state's step at once; its return value is not used here.
    update();
    --depth;
}

bool Sprite::update() { return false; }

void Sprite::renderAt(s32 px, s32 py, s32 alpha) {
    if (!visible)
        return;
    // The frame's alpha caps the caller's: a frame alpha of 128 with a caller alpha of 255 draws
    // at 128, while -1 means no cap.
    const s32 effective = frameAlpha >= 0 && frameAlpha < alpha ? frameAlpha : alpha;
    if (effective <= 0)
        return;
    SpriteSheet* sheet = sharedSheet;
    if (sheet) {
        // A shared sheet serves several sprites, so each sprite sets its own cell before drawing;
        // an out-of-range cell leaves whatever the sheet showed last.
        if (sheetFrame >= 0 && sheetFrame < sheet->frameCount && sheetFrame != sheet->currentFrame)
            sheet->setFrame(sheetFrame);
    } else {
        // The own sheet has no quad before a texture loads or after reset, and nothing is drawn
        // then.
        if (!ownSheet.quad)
            return;
        sheet = &ownSheet;
        if (sheetFrame >= 0)
            sheet->setFrame(sheetFrame);
    }
    // The flags are pushed only when they change, because setFlipFlags rewrites the quad's texture
    // coordinates and updates it.
    if (flipFlags != sheet->flipFlags)
        sheet->setFlipFlags(flipFlags);
    sheet->render(effective, px + frameOffsetX, py + frameOffsetY);
}

void Sprite::loadAnimations() { setAnimationSet(nullptr); }

void Sprite::createParticles() {}

bool Sprite::hitTest(const qx::math::Point2& p) { return containsPoint(p.x, p.y); }

bool Sprite::containsPoint(s32 px, s32 py) {
    const SpriteSheet& sheet = drawingSheet();
    // Example: x 0 with a frame width of 32 accepts px from 0 through 32, which is 33 columns.
    return x <= px && px <= x + sheet.frameWidth && y <= py && py <= y + sheet.frameHeight;
}

qx::math::Point2 Sprite::getPixelPosition() { return {x, y}; }

// Division truncates toward zero, so an x from -31 to -1 gives column 0.
qx::math::Point2 Sprite::getTilePosition() { return {x / CELL, y / CELL}; }

qx::math::Vector3 Sprite::getWorldPosition() const {
    const SpriteSheet& sheet = drawingSheet();
    // Example: x 64, y 32 and a 32×64 frame give (80, -64, 0).
    return {f32(x) + f32(sheet.frameWidth) * 0.5f, -f32(y) - f32(sheet.frameHeight) * 0.5f, 0.0f};
}

void Sprite::applyCurrentFrame() {
    // Takes the frame's duration undoubled and its alpha, but does not move the sprite or touch
    // frameTick.
    if (!animation || frameIndex < 0 || frameIndex >= frameCount || frameIndex >= s32(animation->frames.size()))
        return;
    const AnimationFrame& frame = animation->frames[size_t(frameIndex)];
    frameDuration = frame.duration;
    frameOffsetX = frame.offsetX;
    frameOffsetY = frame.offsetY;
    sheetFrame = frame.sheetFrame;
    frameAlpha = frame.alpha;
}

// Unlike applyCurrentFrame, the index is the caller's, frameAlpha is left alone and frameTick
// restarts at 0.
void Sprite::applyFrame(s32 index) {
    if (!animation || index < 0 || index >= s32(animation->frames.size()))
        return;
    const AnimationFrame& frame = animation->frames[size_t(index)];
    frameOffsetX = frame.offsetX;
    frameOffsetY = frame.offsetY;
    sheetFrame = frame.sheetFrame;
    frameDuration = frame.duration;
    frameTick = 0;
}

void Sprite::snapToGrid() {
    auto snap = [](s32 value) {
        // Example: 47 leaves 15 and rounds down to 32, while 48 leaves 16 and rounds up to 64. A
        // negative value has a negative remainder, so -20 goes to 0.
        const s32 remainder = value % CELL;
        return remainder < CELL / 2 ? value - remainder : value - remainder + CELL;
    };
    x = snap(x);
    y = snap(y);
}

void Sprite::undoAnimationMovement(const std::string& name) {
    const SpriteAnimation* found = animationSet ? animationSet->find(name) : nullptr;
    if (!found)
        return;
    for (const AnimationFrame& frame : found->frames) {
        // The movement is taken unscaled, as a run with moveTimesFour false adds it.
        x -= frame.dx;
        y -= frame.dy;
    }
}

void Sprite::stepRandomTicks(qx::math::Random& random) {
    if (frameCount <= 0)
        return;
    // The count is of ticks, not frames; each frame that begins during them still moves the
    // sprite.
    for (u32 n = random.getNext(u32(frameCount)); n > 0; --n)
        stepAnimation(false, false);
}

void Sprite::keepTexturesOfSet() {
    if (!animationSet)
        return;
    // Handles from any earlier set are dropped before the new ones load.
    keptTextures.clear();
    std::vector<std::string> loaded;
    for (const auto& [name, found] : animationSet->getAnimations()) {
        const std::string& path = found.texturePath;
        // Several animations may share one texture; the linear search over loaded keeps each path
        // to a single load.
        if (path.empty() || std::find(loaded.begin(), loaded.end(), path) != loaded.end())
            continue;
        loaded.push_back(path);
        if (qx::engine::renderer::TexturePtr texture = resources::loadTexture(path))
            keptTextures.push_back(std::move(texture));
    }
}

void Sprite::copyTo(Sprite& target) const {
    target.animationName = animationName;
    target.animation = animation;
    target.texturePath = texturePath;
    target.animationSet = animationSet;
    // SpriteSheet's assignment gives the target a copied quad but the same texture, so flips and
    // alpha set on one sprite do not reach the other.
    target.ownSheet = ownSheet;
    target.sharedSheet = sharedSheet;
    target.x = x;
    target.y = y;
    target.frameOffsetX = frameOffsetX;
    target.frameOffsetY = frameOffsetY;
    target.state = state;
    target.direction = direction;
    target.frameIndex = frameIndex;
    target.frameCount = frameCount;
    target.sheetFrame = sheetFrame;
    target.frameTick = frameTick;
    target.frameDuration = frameDuration;
    target.frameAlpha = frameAlpha;
    target.flipFlags = flipFlags;
    target.keptTextures = keptTextures;
    target.visible = visible;
}

void Sprite::saveState(progress::SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isWriting())
        return;
    progress::SavePoint& out = *savePoint;
    // Block layout, read back in the same order by loadState: six s32 position and state fields,
    // two names, seven s32 frame fields and one visibility byte.
    for (s32 value : {x, y, state, direction, frameOffsetX, frameOffsetY})
        writeRaw(out, value);
    writeName(out, animationName);
    writeName(out, texturePath);
    for (s32 value : {frameIndex, frameCount, sheetFrame, frameTick, frameDuration, frameAlpha, flipFlags})
        writeRaw(out, value);
    writeRaw(out, u8(visible ? 1 : 0));
}

bool Sprite::loadState(progress::SavePointPtr& savePoint) {
    if (!savePoint || !savePoint->isReading())
        return false;
    progress::SavePoint& in = *savePoint;
    for (s32* value : {&x, &y, &state, &direction, &frameOffsetX, &frameOffsetY})
        readRaw(in, *value);
    std::string name, storedTexture;
    if (!readName(in, name) || !readName(in, storedTexture))
        return false;
    animation = animationSet ? animationSet->find(name) : nullptr;
    // Clearing both fields forces selectAnimation to run and to reload the own sheet, even when
    // the stored animation is already the current one.
    animationName.clear();
    texturePath.clear();
    if (!name.empty())
        selectAnimation(name, false);
    // The stored path replaces whatever selectAnimation set, whether or not its load succeeded.
    texturePath = storedTexture;
    // These fields are read after selectAnimation, so the stored values, flips included, override
    // what it derived.
    for (s32* value : {&frameIndex, &frameCount, &sheetFrame, &frameTick, &frameDuration, &frameAlpha, &flipFlags})
        readRaw(in, *value);
    u8 shown = 1;
    readRaw(in, shown);
    visible = shown != 0;
    return true;
}

// ------------------------------------------------------------------ SpriteRegistry

void SpriteRegistry::create() {
    // Calling create again keeps the existing registry and its list.
    if (!g_registry)
        g_registry = new SpriteRegistry();
}

// Sprites still alive afterwards cannot leave it because g_registry is null, and they are not
// added to a registry created later.
void SpriteRegistry::destroy() {
    delete g_registry;
    g_registry = nullptr;
}

SpriteRegistry* SpriteRegistry::getInstance() { return g_registry; }

void SpriteRegistry::reloadAnimations() {
    if (!g_registry)
        return;
    // A sprite may create or delete others while it loads: walk by index.
    for (size_t i = 0; i < g_registry->sprites.size(); ++i)
        g_registry->sprites[i]->loadAnimations();
}

void SpriteRegistry::reloadParticles() {
    if (!g_registry)
        return;
    // The same index walk as reloadAnimations, with the size read again on each pass.
    for (size_t i = 0; i < g_registry->sprites.size(); ++i)
        g_registry->sprites[i]->createParticles();
}

void SpriteRegistry::add(Sprite* sprite) { sprites.push_back(sprite); }

void SpriteRegistry::remove(Sprite* sprite) {
    const auto it = std::find(sprites.begin(), sprites.end(), sprite);
    // Only the first matching entry is removed; a sprite not in the list is ignored.
    if (it != sprites.end())
        sprites.erase(it);
}

} // namespace pibwren::sprites
