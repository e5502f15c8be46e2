#pragma once
// 2D animations: a progress value run from 0 to 1 over a duration, after a
// delay, both drawn from ranges at every (re)start; shaped by a direction and
// a timing into `value`, which drives one of five kinds: colour offset,
// translation, rotation about z, uniform scale, or a particle effect that
// runs while the animation plays. Tags (hashed names) choose which
// animations a start reaches.
//
// Each kind also has a big-endian binary record and an XML element (the
// ".2dab" and ".2dax" stack files hold them); see tools/anim2d/anim2d.md.
// Readers refuse numbers that are not finite, negative durations and delays,
// and counts or lengths beyond the bytes left, instead of passing them on.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qx/code/Types.h"
#include "qx/engine/anim2d/ParticleLink.h"
#include "qx/engine/anim2d/tween/Easing.h"
#include "qx/fs/File.h"
#include "qx/math/Matrix44.h"
#include "qx/math/Random.h"
#include "qx/math/Range.h"
#include "qx/math/Vector.h"
#include "qx/math/hash/Hash.h"

namespace qx::xml {
class XmlNode;
}

namespace qx::engine::anim2d {

using TagHash = math::hash::Hash<32>;
using TagSet = std::set<TagHash>;

enum TimeType : u32 { TIME_LINEAR = 0, TIME_EASE_IN = 1, TIME_EASE_OUT = 2, TIME_EASE_ENDS = 3, TIME_EASE_CENTER = 4 };
enum DirectionType : u32 { DIRECTION_FORWARD = 0, DIRECTION_BACKWARD = 1, DIRECTION_PINGPONG = 2, DIRECTION_REVERSE_PINGPONG = 3 };
enum Preset : u32 { PRESET_ONESHOT = 0, PRESET_LOOPING = 1, PRESET_PINGPONG = 2, PRESET_OSCILLATING = 3 };
enum Kind : u32 { KIND_COLOR = 0, KIND_TRANSLATION = 1, KIND_ROTATION = 2, KIND_SCALE = 3, KIND_PARTICLES = 4 };
enum AnimationType : u32 {
    ANIMATION_TRANSLATION = 0,
    ANIMATION_GAME_TRANSLATION = 1,
    ANIMATION_ROTATION = 2,
    ANIMATION_SCALE = 3,
    ANIMATION_PARTICLES = 4,
};

// Name tables (exact, case-sensitive). A name outside a table gives 0; a
// number outside one gives "unknown". The `is...` forms tell whether a name
// is in the table.
TimeType getTimeType(const std::string& name);
std::string getTimeTypeName(u32 type);
bool isTimeTypeName(const std::string& name);
DirectionType getDirectionType(const std::string& name);
std::string getDirectionTypeName(u32 type);
bool isDirectionTypeName(const std::string& name);
AnimationType getAnimationType(const std::string& name);
std::string getAnimationTypeName(u32 type);
// Preset names; false for a name outside the table.
bool getPreset(const std::string& name, Preset& out);

// The generator behind every draw of the animations (seeded from the clock
// on first use); tests seed it for repeatable draws.
math::Random& getRandom();
// min when max - min <= 0, else min + (max - min) x a draw in [0, 1).
f32 randomIn(const math::Range& range);

class Animation2D {
public:
    Animation2D() = default;
    // Starts disabled, with those tags.
    explicit Animation2D(const TagSet& tags);
    virtual ~Animation2D() = default;

    virtual void update(f32 dt);
    virtual Kind getKind() const = 0;

    // The binary record (the kind's part, then the common part). The tag set
    // is added to the record's own tags.
    virtual bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags);
    bool readBinary(const u8*& cursor, u32& remaining) { return readBinary(cursor, remaining, TagSet()); }
    // Reads one record from the file, by the record's real size.
    virtual bool load(const fs::FilePtr& file);
    virtual bool readXML(const xml::XmlNode* node, const TagSet& tags);
    bool readXML(const xml::XmlNode* node) { return readXML(node, TagSet()); }
    // Fails without writing when fewer than getBinarySize bytes remain.
    virtual bool writeBinary(u8*& cursor, u32& remaining) const;
    bool save(const fs::FilePtr& file) const;
    virtual bool writeXML(xml::XmlNode* node) const;
    virtual u32 getBinarySize() const;
    virtual std::shared_ptr<Animation2D> clone() const = 0;
    // Draws the duration, the delay and the kind's values again.
    virtual void restart();

    void setTiming(u32 t) { timing = t; }
    void setTweening(u32 t) { tweening = t; }
    void setDirection(u32 d) { direction = d; }
    void setLooping(bool l) { looping = l; }
    void setDuration(const math::Range& r) { durationRange = r; }
    void setDuration(f32 seconds) { durationRange = {seconds, seconds}; }
    void setDelay(const math::Range& r) { delayRange = r; }
    void setDelay(f32 seconds) { delayRange = {seconds, seconds}; }
    // Timing, direction and looping of a preset; another number changes nothing.
    void setPreset(u32 preset);

    void start(const TagSet& startTags);
    void start() { start(TagSet()); }
    void reset();
    void stop() { playing = false; }
    void setPaused(bool p) { paused = p; }
    // Tags handed down by a stack: the hash, and the name for the writers.
    void addTag(const std::string& name);

    bool isPlaying() const { return playing; }
    bool isPaused() const { return paused; }
    bool isLooping() const { return looping; }
    bool isEnabled() const { return enabled; }
    bool isInstant() const { return instant; }
    f32 getValue() const { return value; }
    f32 getProgress() const { return progress; }
    f32 getDuration() const { return duration; }
    f32 getDelay() const { return delay; }
    u32 getTiming() const { return timing; }
    u32 getTweening() const { return tweening; }
    u32 getDirection() const { return direction; }
    const math::Range& getDurationRange() const { return durationRange; }
    const math::Range& getDelayRange() const { return delayRange; }
    const TagSet& getTags() const { return tags; }
    const std::vector<std::string>& getTagNames() const { return tagNames; }

    static constexpr u32 COMMON_SIZE = 24;  // the common part without its tag names

protected:
    Animation2D(const Animation2D&) = default;
    Animation2D& operator=(const Animation2D&) = default;
    // The kind part's bytes from a file (as a record holds them), appended to out.
    virtual bool readKindBytes(const fs::FilePtr& file, std::vector<u8>& out) const;
    // The fixed size of the kind part.
    virtual u32 getKindSize() const = 0;

    bool playing = false;
    bool paused = false;
    f32 duration = 1.0f;
    f32 value = 0.0f;
    f32 progress = 0.0f;
    f32 speed = 1.0f;
    f32 delay = 0.0f;
    f32 delayRemaining = 0.0f;
    bool instant = false;
    math::Range durationRange;
    math::Range delayRange;
    u32 timing = TIME_LINEAR;
    u32 tweening = tween::TWEEN_QUAD;
    u32 direction = DIRECTION_FORWARD;
    bool looping = false;
    TagSet tags;
    std::vector<std::string> tagNames;
    bool enabled = true;
};

class ColorAnimation2D : public Animation2D {
public:
    using Animation2D::Animation2D;
    using Animation2D::readBinary;
    using Animation2D::readXML;

    Kind getKind() const override { return KIND_COLOR; }
    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) override;
    bool readXML(const xml::XmlNode* node, const TagSet& tags) override;
    bool writeBinary(u8*& cursor, u32& remaining) const override;
    bool writeXML(xml::XmlNode* node) const override;
    u32 getBinarySize() const override { return KIND_SIZE + Animation2D::getBinarySize(); }
    std::shared_ptr<Animation2D> clone() const override { return std::make_shared<ColorAnimation2D>(*this); }
    void restart() override;

    // Fractions, 1.0 a full channel.
    void setRanges(const math::Range& beginRed, const math::Range& beginGreen, const math::Range& beginBlue,
                   const math::Range& beginAlpha, const math::Range& endRed, const math::Range& endGreen,
                   const math::Range& endBlue, const math::Range& endAlpha);
    // begin + value x delta: red, green, blue, alpha.
    void getColor(f32 out[4]) const;
    // begin red, green, blue, alpha, then end.
    const math::Range* getRanges() const { return ranges; }

    ColorAnimation2D(const ColorAnimation2D&) = default;
    static constexpr u32 KIND_SIZE = 66;

protected:
    u32 getKindSize() const override { return KIND_SIZE; }

private:
    f32 begin[4] = {};
    f32 end[4] = {};
    f32 delta[4] = {};
    math::Range ranges[8];
};

// The text forms of the XML element: a range is "x", "r(x)" (from 0 to x)
// or "r(x),(y)", numbers with six significant digits.
std::string formatRange(const math::Range& range);

// The animations that give a transform.
class PositionAnimation2D : public Animation2D {
public:
    using Animation2D::Animation2D;
    virtual math::Matrix44 getTransform() const = 0;
    virtual bool animatesDepth() const = 0;
    virtual bool isRotation() const = 0;
    virtual AnimationType getAnimationType() const = 0;

protected:
    PositionAnimation2D(const PositionAnimation2D&) = default;
};

class TranslationAnimation2D : public PositionAnimation2D {
public:
    explicit TranslationAnimation2D(bool gameTranslation = false) : gameTranslation(gameTranslation) {}
    TranslationAnimation2D(const TranslationAnimation2D&) = default;
    using Animation2D::readBinary;
    using Animation2D::readXML;

    Kind getKind() const override { return KIND_TRANSLATION; }
    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) override;
    bool readXML(const xml::XmlNode* node, const TagSet& tags) override;
    bool writeBinary(u8*& cursor, u32& remaining) const override;
    bool writeXML(xml::XmlNode* node) const override;
    u32 getBinarySize() const override { return getKindSize() + Animation2D::getBinarySize(); }
    std::shared_ptr<Animation2D> clone() const override { return std::make_shared<TranslationAnimation2D>(*this); }
    void restart() override;

    math::Matrix44 getTransform() const override;
    bool animatesDepth() const override;
    bool isRotation() const override { return false; }
    AnimationType getAnimationType() const override {
        return gameTranslation ? ANIMATION_GAME_TRANSLATION : ANIMATION_TRANSLATION;
    }

    // begin x, y, z, then end x, y, z.
    void setRanges(const math::Range& beginX, const math::Range& beginY, const math::Range& beginZ,
                   const math::Range& endX, const math::Range& endY, const math::Range& endZ);
    void setGameTranslation(const math::Vector3& begin, const math::Vector3& end);
    bool isGameTranslation() const { return gameTranslation; }
    const math::Range* getRanges() const { return ranges; }
    math::Vector3 getPosition() const;

    // Readers mirror the y ranges while this is set.
    static void setFlipY(bool flip);
    static bool getFlipY();

    static constexpr u32 KIND_SIZE = 50;
    static constexpr u32 GAME_KIND_SIZE = 2;

protected:
    u32 getKindSize() const override { return gameTranslation ? GAME_KIND_SIZE : KIND_SIZE; }

private:
    math::Vector3 begin, end, delta;
    math::Range ranges[6];
    bool gameTranslation = false;
};

// Rotation (radians about z) and scale share one layout: a begin and an end
// drawn from two ranges.
class BeginEndAnimation2D : public PositionAnimation2D {
public:
    using Animation2D::readBinary;
    using Animation2D::readXML;

    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) override;
    bool writeBinary(u8*& cursor, u32& remaining) const override;
    u32 getBinarySize() const override { return KIND_SIZE + Animation2D::getBinarySize(); }
    void restart() override;
    bool animatesDepth() const override { return false; }

    void setRanges(const math::Range& beginRange, const math::Range& endRange);
    const math::Range& getBeginRange() const { return beginRange; }
    const math::Range& getEndRange() const { return endRange; }
    f32 getCurrent() const { return begin + delta * value; }

    static constexpr u32 KIND_SIZE = 18;

protected:
    BeginEndAnimation2D() = default;
    BeginEndAnimation2D(const BeginEndAnimation2D&) = default;
    u32 getKindSize() const override { return KIND_SIZE; }
    // The XML form: children "begin" and "end" with the attribute, each
    // range times scale.
    bool readBeginEnd(const xml::XmlNode* node, const TagSet& tags, const char* attribute, f32 scale);
    bool writeBeginEnd(xml::XmlNode* node, const char* attribute, f32 scale) const;

    f32 begin = 0.0f, end = 0.0f, delta = 0.0f;
    math::Range beginRange, endRange;
};

class RotationAnimation2D : public BeginEndAnimation2D {
public:
    RotationAnimation2D() = default;
    RotationAnimation2D(const RotationAnimation2D&) = default;
    using Animation2D::readXML;

    Kind getKind() const override { return KIND_ROTATION; }
    bool readXML(const xml::XmlNode* node, const TagSet& tags) override;
    bool writeXML(xml::XmlNode* node) const override;
    std::shared_ptr<Animation2D> clone() const override { return std::make_shared<RotationAnimation2D>(*this); }
    math::Matrix44 getTransform() const override;
    bool isRotation() const override { return true; }
    AnimationType getAnimationType() const override { return ANIMATION_ROTATION; }
    void setRotation(f32 beginRadians, f32 endRadians) { setRanges({beginRadians, beginRadians}, {endRadians, endRadians}); }
};

class ScaleAnimation2D : public BeginEndAnimation2D {
public:
    ScaleAnimation2D() = default;
    ScaleAnimation2D(const ScaleAnimation2D&) = default;
    using Animation2D::readXML;

    Kind getKind() const override { return KIND_SCALE; }
    bool readXML(const xml::XmlNode* node, const TagSet& tags) override;
    bool writeXML(xml::XmlNode* node) const override;
    std::shared_ptr<Animation2D> clone() const override { return std::make_shared<ScaleAnimation2D>(*this); }
    math::Matrix44 getTransform() const override;
    bool isRotation() const override { return false; }
    AnimationType getAnimationType() const override { return ANIMATION_SCALE; }
    void setScale(f32 beginScale, f32 endScale) { setRanges({beginScale, beginScale}, {endScale, endScale}); }
};

// A particle effect (a trigger file) that spawns while the animation plays:
// its trigger is made the first time the value rises above 0 and told to
// stop spawning whenever the animation is not playing.
class ParticleAnimation2D : public PositionAnimation2D {
public:
    ParticleAnimation2D() = default;
    // The copy gets its own copy of the source's trigger, if any.
    ParticleAnimation2D(const ParticleAnimation2D& other);
    ParticleAnimation2D& operator=(const ParticleAnimation2D&) = delete;
    // Stops the trigger's spawning while the particle manager exists.
    ~ParticleAnimation2D() override;
    using Animation2D::readBinary;
    using Animation2D::readXML;

    void update(f32 dt) override;
    Kind getKind() const override { return KIND_PARTICLES; }
    bool readBinary(const u8*& cursor, u32& remaining, const TagSet& tags) override;
    bool readXML(const xml::XmlNode* node, const TagSet& tags) override;
    bool writeBinary(u8*& cursor, u32& remaining) const override;
    bool writeXML(xml::XmlNode* node) const override;
    u32 getBinarySize() const override { return getKindSize() + Animation2D::getBinarySize(); }
    std::shared_ptr<Animation2D> clone() const override { return std::make_shared<ParticleAnimation2D>(*this); }

    math::Matrix44 getTransform() const override { return math::Matrix44::identity2D; }
    bool animatesDepth() const override { return false; }
    bool isRotation() const override { return false; }
    AnimationType getAnimationType() const override { return ANIMATION_PARTICLES; }

    const std::string& getFile() const { return file; }
    void setFile(const std::string& name) { file = name; }
    // The object the effect follows (none: it stays where it was made).
    void setParent(const particles::WorldObject* object) { parent = object; }
    const particles::WorldObject* getParent() const { return parent; }
    particles::ParticleTrigger* getActiveTrigger() const { return activeTrigger; }

protected:
    u32 getKindSize() const override { return 4 + static_cast<u32>(file.size()); }
    bool readKindBytes(const fs::FilePtr& source, std::vector<u8>& out) const override;

private:
    std::string file;
    const particles::WorldObject* parent = nullptr;
    particles::ParticleTrigger* activeTrigger = nullptr;
    bool triggerMade = false;  // the trigger was asked for once
};

using PositionAnimationPtr = std::shared_ptr<PositionAnimation2D>;
using ColorAnimationPtr = std::shared_ptr<ColorAnimation2D>;

// A new animation of that type; empty for a number outside the table.
PositionAnimationPtr createPositionAnimation(u32 type);
// By element name; a name outside the table makes a translation.
PositionAnimationPtr createPositionAnimation(const std::string& name);

} // namespace qx::engine::anim2d
