#pragma once
// The base of every animated object of a level (hero, monsters, items, eggs,
// crates, switch bricks, bridges, bullets, the egg counter) and of the menu
// sprites. A sprite has a pixel position in level space (top-left corner, y
// downwards, 32-pixel cells), plays named animations of an AnimationSet
// tick by tick (a frame lasts a whole number of ticks and may move the
// sprite when it begins) and draws the current frame through its own
// SpriteSheet or one shared with it.
//
// Every live sprite is listed in the SpriteRegistry, in creation order, so
// that the level start can reload the animations and particle effects of
// all of them. A sprite writes and reads its own block of a rewind save point.
#include <string>
#include <vector>

#include "pibwren/progress/SavePoint.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/sprites/SpriteSheet.h"
#include "qx/engine/particles/WorldObject.h"
#include "qx/math/Vector.h"

namespace qx::math {
class Random;
}

namespace pibwren::sprites {

class Renderable {
public:
    virtual ~Renderable() = default;
    virtual void render(s32 alpha) = 0;
    virtual void setSmoothFiltering(bool smooth) = 0;
};

class Sprite : public Renderable, public qx::engine::particles::WorldObject {
public:
    // Longest name a rewind block may hold; a longer one marks the block damaged.
    static constexpr s32 MAX_SAVED_NAME = 1023;
    // State changes that setAnimation follows within one another at once.
    static constexpr s32 MAX_STATE_CHAIN = 16;

    Sprite();
    ~Sprite() override;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // ---- virtual operations (in the order subclasses rely on)
    // renderAt (x, y).
    void render(s32 alpha) override;
    // Linear or point minification on the own and the shared sheet.
    void setSmoothFiltering(bool smooth) override;
    virtual void setSpriteSheet(SpriteSheet* sheet);
    // One forward tick of the current animation.
    virtual void stepAnimation(bool moveTimesFour, bool doubleDuration);
    // One forward tick over the caller's frames: the ticks so far while the
    // frame goes on, the next frame index (before a wrap) when it ends.
    virtual s32 stepFrames(const AnimationFrame* frames, s32 count, bool loop, bool moveTimesFour,
                           bool doubleDuration);
    // Stores the set and forgets the current animation.
    virtual void setAnimationSet(AnimationSet* set);
    virtual void stepAnimationBackward(bool moveTimesFour, bool doubleDuration);
    // Frames of that animation of the set; 0 without it.
    virtual s32 getFrameCount(const std::string& name);
    virtual bool isAtAnimationStart();
    // Starts the animation at startFrame in the given state, then runs update
    // once, unless MAX_STATE_CHAIN state changes are already under way.
    virtual void setAnimation(s32 state, const std::string& name, s32 startFrame, bool startAtEnd);
    // True asks the owning container to delete the sprite.
    virtual bool update();
    virtual void renderAt(s32 px, s32 py, s32 alpha);
    virtual void loadAnimations();
    virtual void createParticles();
    virtual bool hitTest(const qx::math::Point2& p);
    // Both bounds inclusive, the size that of the drawing sheet's frame.
    virtual bool containsPoint(s32 px, s32 py);
    virtual qx::math::Point2 getPixelPosition();
    virtual qx::math::Point2 getTilePosition();

    // The centre of the drawn frame, y negated (world space).
    qx::math::Vector3 getWorldPosition() const override;

    // ---- other operations
    // Selects an animation of the set unless it already plays.
    void selectAnimation(const std::string& name, bool startAtEnd);
    void applyCurrentFrame();
    void applyFrame(s32 index);
    // Rounds x and y to the nearest multiple of 32 (halves up).
    void snapToGrid();
    // Subtracts every frame's movement of that animation from the position.
    void undoAnimationMovement(const std::string& name);
    // Advances the current animation by a random number of ticks below its
    // frame count, so that sprites started together do not move in step;
    // nothing for an animation without frames.
    void stepRandomTicks(qx::math::Random& random);
    // With a set: the kept textures become those its animations name (each
    // loaded once; those that fail are skipped), so no frame waits for one.
    void keepTexturesOfSet();
    // Every field but the registry membership; the own sheet gets its own quad.
    void copyTo(Sprite& target) const;
    void saveState(progress::SavePointPtr& savePoint);
    // False when the block is damaged (a stored name of a negative length
    // or longer than MAX_SAVED_NAME); the sprite keeps what was read so far.
    bool loadState(progress::SavePointPtr& savePoint);

    const SpriteSheet& drawingSheet() const { return sharedSheet ? *sharedSheet : ownSheet; }

    std::string animationName;
    SpriteAnimation* animation = nullptr;
    std::string texturePath;
    AnimationSet* animationSet = nullptr;
    SpriteSheet ownSheet;
    SpriteSheet* sharedSheet = nullptr;
    s32 x = 0, y = 0;
    s32 frameOffsetX = 0, frameOffsetY = 0;
    s32 state = -1;
    s32 direction = 0;
    s32 frameIndex = 0;
    s32 frameCount = 0;
    s32 sheetFrame = 0;
    s32 frameTick = 0;
    s32 frameDuration = 0;
    s32 frameAlpha = -1;
    s32 flipFlags = 0;
    std::vector<qx::engine::renderer::TexturePtr> keptTextures;
    bool visible = true;

private:
    // A frame begins: its duration, movement (sign -1 backwards), offsets and cell.
    void beginFrame(const AnimationFrame& frame, s32 sign, bool moveTimesFour, bool doubleDuration);
    // The same for the current animation's frame at the index (clamped), with its alpha.
    void beginAnimationFrame(s32 sign, bool moveTimesFour, bool doubleDuration);
};

// Every live sprite in creation order. Sprites join and leave it themselves.
class SpriteRegistry {
public:
    static void create();
    static void destroy();
    static SpriteRegistry* getInstance();

    // loadAnimations, then createParticles, of every live sprite in order.
    static void reloadAnimations();
    static void reloadParticles();

    void add(Sprite* sprite);
    // Removes the first entry of this sprite.
    void remove(Sprite* sprite);
    const std::vector<Sprite*>& getSprites() const { return sprites; }

private:
    std::vector<Sprite*> sprites;
};

// A point that follows its target: each update moves every coordinate by
// factor × distance, or onto the target once the distance is at most 1.
struct EasedPoint {
    f32 x = 0, y = 0;
    f32 targetX = 0, targetY = 0;
    f32 factor = 0.5f;

    void set(f32 px, f32 py) {
        x = targetX = px;
        y = targetY = py;
    }
    void setTarget(f32 tx, f32 ty) {
        targetX = tx;
        targetY = ty;
    }
    void setTargetX(f32 tx) { targetX = tx; }
    void setTargetY(f32 ty) { targetY = ty; }
    void moveTarget(f32 dx, f32 dy) {
        targetX += dx;
        targetY += dy;
    }
    void update() {
        ease(x, targetX);
        ease(y, targetY);
    }

private:
    void ease(f32& value, f32 target) const {
        if (value == target)
            return;
        const f32 distance = target - value;
        if (distance >= -1.0f && distance <= 1.0f)
            value = target;
        else
            value += factor * distance;
    }
};

} // namespace pibwren::sprites
