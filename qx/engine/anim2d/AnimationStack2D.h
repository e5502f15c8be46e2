#pragma once
// Stacks of 2D animations acting on one object: they drive their animations
// together and fold the current values into one result, a transform
// (AnimationStack2D) or a colour offset from a base colour
// (ColorAnimationStack2D). Both have a binary record and an XML element; a
// position stack is stored as a ".2dab" (binary) or ".2dax" (XML) file.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qx/code/ErrorStatus.h"
#include "qx/engine/anim2d/Animation2D.h"
#include "qx/engine/renderer/Color.h"

namespace qx::engine::anim2d {

// T: a shared pointer to an animation class.
template <typename T>
class StackBase {
public:
    StackBase() = default;
    // Deep: every animation is cloned, in order.
    StackBase(const StackBase& other)
        : stillPlaying(other.stillPlaying), anyEnabled(other.anyEnabled), allLooping(other.allLooping),
          suspended(other.suspended) {
        for (const T& a : other.animations)
            animations.push_back(std::static_pointer_cast<typename T::element_type>(a->clone()));
    }
    StackBase& operator=(const StackBase&) = delete;
    virtual ~StackBase() = default;

    virtual void clear() { animations.clear(); }
    virtual bool isEmpty() const { return animations.empty(); }

    // Updates the enabled animations (unless statusOnly), then the status:
    // stillPlaying when an enabled one plays without looping or every one
    // loops; allLooping when every one loops (enabled or not).
    virtual void update(f32 dt, bool statusOnly) {
        stillPlaying = anyEnabled = allLooping = false;
        size_t loopingCount = 0;
        for (const T& a : animations) {
            if (a->isEnabled()) {
                if (!statusOnly) a->update(dt);
                anyEnabled = true;
                if (a->isPlaying() && !a->isLooping()) stillPlaying = true;
            }
            if (a->isLooping()) ++loopingCount;
        }
        if (loopingCount == animations.size()) stillPlaying = allLooping = true;
    }

    virtual TagSet getTags() const {
        TagSet all;
        for (const T& a : animations) all.insert(a->getTags().begin(), a->getTags().end());
        return all;
    }

    virtual void start() { start(TagSet()); }
    virtual void start(const TagSet& tags) {
        for (const T& a : animations) a->start(tags);
        update(0.0f, true);
    }
    virtual void stop() {
        for (const T& a : animations) a->stop();
        update(0.0f, true);
    }
    virtual void pause() {
        for (const T& a : animations) a->setPaused(true);
    }
    virtual void resume() {
        for (const T& a : animations) a->setPaused(false);
    }
    virtual void reset() {
        for (const T& a : animations) a->reset();
        update(0.0f, true);
    }

    // The record; when the room is short the status (a child of parent) is
    // set in error.
    virtual bool writeBinary(u8*& cursor, u32& remaining, code::ErrorStatus* parent) const = 0;
    virtual u32 getBinarySize() const = 0;

    // A suspended stack does not start the animations it is given.
    void setSuspended(bool s) { suspended = s; }
    bool isSuspended() const { return suspended; }
    const std::vector<T>& getAnimations() const { return animations; }
    bool isStillPlaying() const { return stillPlaying; }
    bool isAnyEnabled() const { return anyEnabled; }
    bool isAllLooping() const { return allLooping; }

protected:
    std::vector<T> animations;
    bool stillPlaying = false;
    bool anyEnabled = false;
    bool allLooping = false;
    bool suspended = false;
};

class AnimationStack2D : public StackBase<PositionAnimationPtr> {
public:
    AnimationStack2D() = default;
    // Deep; the clones of the source's game translations are this one's.
    AnimationStack2D(const AnimationStack2D& other);
    std::shared_ptr<AnimationStack2D> clone() const { return std::make_shared<AnimationStack2D>(*this); }

    void clear() override;
    // Appends; sorts when autoSort; starts it unless suspended.
    void addAnimation(const PositionAnimationPtr& animation);
    void setAutoSort(bool sort);
    bool getAutoSort() const { return autoSort; }
    // Takes other's animations (and shares its game translations), then sorts.
    void merge(AnimationStack2D& other);
    void setGameTranslation(const math::Vector3& begin, const math::Vector3& end);
    // One suspended, sorted game translation of 2 s, not started.
    void initGameTranslation();
    bool hasRotation() const;
    bool hasDepthAnimation() const;
    const std::vector<std::shared_ptr<TranslationAnimation2D>>& getGameTranslations() const { return gameTranslations; }
    // The enabled animations' transforms, later ones applied after earlier
    // ones; sorted, a point is scaled, then rotated, then translated.
    math::Matrix44 getTransform() const;

    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags);
    bool readBinary(const u8*& cursor, u32& remaining) { return readBinary(cursor, remaining, TagSet()); }
    bool writeBinary(u8*& cursor, u32& remaining, code::ErrorStatus* parent) const override;
    u32 getBinarySize() const override;
    bool load(const fs::FilePtr& file);
    bool save(const fs::FilePtr& file) const;
    bool readXML(const xml::XmlNode* node, const TagSet& tags);
    bool readXML(const xml::XmlNode* node) { return readXML(node, TagSet()); }
    bool writeXML(xml::XmlNode* node) const;

private:
    void sort();

    bool autoSort = false;
    std::vector<std::shared_ptr<TranslationAnimation2D>> gameTranslations;
};

class ColorAnimationStack2D : public StackBase<ColorAnimationPtr> {
public:
    ColorAnimationStack2D() = default;
    ColorAnimationStack2D(const ColorAnimationStack2D& other) = default;
    std::shared_ptr<ColorAnimationStack2D> clone() const { return std::make_shared<ColorAnimationStack2D>(*this); }

    // Appends; starts it unless suspended.
    void addAnimation(const ColorAnimationPtr& animation);
    void merge(ColorAnimationStack2D& other);
    // base + the enabled animations' offsets x 255, each channel clamped to 0..255.
    renderer::ColorRGBA getColor(const renderer::ColorRGBA& base) const;

    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags);
    bool readBinary(const u8*& cursor, u32& remaining) { return readBinary(cursor, remaining, TagSet()); }
    bool writeBinary(u8*& cursor, u32& remaining, code::ErrorStatus* parent) const override;
    u32 getBinarySize() const override;
    // Reads the record animation by animation; they are not started.
    bool load(const fs::FilePtr& file);
    bool save(const fs::FilePtr& file) const;
    bool readXML(const xml::XmlNode* node, const TagSet& tags);
    bool readXML(const xml::XmlNode* node) { return readXML(node, TagSet()); }
    bool writeXML(xml::XmlNode* node) const;
};

// baseName + ".2dab" when it exists on the data file system, else the XML
// document baseName + ".2dax"; null when neither reads.
std::unique_ptr<AnimationStack2D> loadAnimationStack(const std::string& baseName);

} // namespace qx::engine::anim2d
