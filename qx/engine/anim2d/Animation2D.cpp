/*
 * Runs the 2D animations: name tables turn enum values to and from text, and one shared generator
 * gives every random draw of durations, delays and begin/end values. Animation2D::start draws a
 * duration and a delay through restart. Each update then counts down the delay, advances progress
 * by dt times speed, and shapes progress through the direction and the timing into value. Each
 * kind's restart calls the base restart first and then draws its own begin and end, so the order
 * of draws is fixed for a seeded generator. The transform and colour getters blend begin and delta
 * by value, and ParticleAnimation2D uses value and playing to make and stop one trigger through
 * the particle link.
 */
#include "qx/engine/anim2d/Animation2D.h"

#include <algorithm>
#include <cmath>

#include "qx/engine/anim2d/ParticleLink.h"
#include "qx/math/Math3D.h"

namespace qx::engine::anim2d {

namespace {

const char* const kTimeNames[] = {"linear", "easein", "easeout", "easeends", "easecenter"};
const char* const kDirectionNames[] = {"forward", "backward", "pingpong", "reversepingpong"};
const char* const kAnimationNames[] = {"translation", "gametranslation", "rotation", "scale", "particles"};
const char* const kPresetNames[] = {"oneshot", "looping", "pingpong", "oscillating"};

// Scans the table in order and answers the first exact match, or -1, which the callers below
// either test or clamp.
template <size_t N>
s32 indexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<s32>(i);
    return -1;
}

template <size_t N>
std::string nameOf(const char* const (&names)[N], u32 value) {
    return value < N ? names[value] : "unknown";
}

// False for a null trigger or for a link without isLive, so the copy constructor, the destructor
// and update then leave the trigger alone.
bool triggerLives(particles::ParticleTrigger* trigger) {
    const ParticleLink* link = getParticleLink();
    return trigger && link->isLive && link->isLive(trigger);
}

} // namespace

// std::max turns the -1 of an unknown name into 0, so "Linear" (the case differs) gives
// TIME_LINEAR; the direction and animation lookups below do the same.
TimeType getTimeType(const std::string& name) { return TimeType(std::max(indexOf(kTimeNames, name), 0)); }
std::string getTimeTypeName(u32 type) { return nameOf(kTimeNames, type); }
bool isTimeTypeName(const std::string& name) { return indexOf(kTimeNames, name) >= 0; }
DirectionType getDirectionType(const std::string& name) {
    return DirectionType(std::max(indexOf(kDirectionNames, name), 0));
}
std::string getDirectionTypeName(u32 type) { return nameOf(kDirectionNames, type); }
bool isDirectionTypeName(const std::string& name) { return indexOf(kDirectionNames, name) >= 0; }
AnimationType getAnimationType(const std::string& name) {
    return AnimationType(std::max(indexOf(kAnimationNames, name), 0));
}
std::string getAnimationTypeName(u32 type) { return nameOf(kAnimationNames, type); }
bool getPreset(const std::string& name, Preset& out) {
    const s32 i = indexOf(kPresetNames, name);
    if (i < 0) return false;
    out = Preset(i);
    return true;
}

// One generator, built on the first call and kept for the life of the process; every randomIn draw
// advances it.
math::Random& getRandom() {
    static math::Random random(0);
    return random;
}

f32 randomIn(const math::Range& range) {
    // The negated test also catches a NaN bound, so a zero-width range {2, 2} or a reversed one
    // {3, 1} gives min without using a draw.
    if (!(range.max - range.min > 0.0f)) return range.min;
    // Scales the draw by 2^-31 into a fraction t; for example, range {1, 3} with t = 0.25 gives
    // 1.5.
    const f32 t = static_cast<f32>(getRandom().getNext(0x7FFFFFFF)) * (1.0f / 2147483648.0f);
    return range.min + (range.max - range.min) * t;
}

// ---------------------------------------------------------------- Animation2D

Animation2D::Animation2D(const TagSet& tagSet) : tags(tagSet), enabled(false) {}

void Animation2D::setPreset(u32 preset) {
    switch (preset) {
    case PRESET_ONESHOT: timing = TIME_LINEAR; direction = DIRECTION_FORWARD; looping = false; break;
    case PRESET_LOOPING: timing = TIME_LINEAR; direction = DIRECTION_FORWARD; looping = true; break;
    case PRESET_PINGPONG: timing = TIME_LINEAR; direction = DIRECTION_PINGPONG; looping = true; break;
    case PRESET_OSCILLATING: timing = TIME_EASE_ENDS; direction = DIRECTION_PINGPONG; looping = true; break;
    default: break;
    }
}

void Animation2D::restart() {
    duration = randomIn(durationRange);
    delay = randomIn(delayRange);
    // A duration below half a millisecond runs at once; so does a negative or
    // NaN one, which would otherwise run backwards forever or spread NaN.
    if (!(duration >= 0.0005f)) {
        instant = true;
        speed = 0.0f;
    } else {
        instant = false;
        speed = 1.0f / duration;
    }
}

void Animation2D::start(const TagSet& startTags) {
    // An empty tag set on either side lets any start through; otherwise every start tag must be
    // among the animation's tags, and one miss disables and stops it, even in mid-play.
    if (!tags.empty() && !startTags.empty()) {
        for (const TagHash& h : startTags)
            if (!tags.count(h)) {
                enabled = false;
                playing = false;
                return;
            }
    }
    // A start on an animation that is already playing keeps its progress and draws nothing new.
    if (playing) return;
    restart();
    value = 0.0f;
    progress = 0.0f;
    playing = true;
    enabled = true;
    delayRemaining = delay;
}

// Progress and the delay countdown are left as they are; start sets both again.
void Animation2D::reset() {
    paused = false;
    value = 0.0f;
    playing = false;
}

void Animation2D::addTag(const std::string& name) {
    tags.insert(TagHash(name));
    tagNames.push_back(name);
}

void Animation2D::update(f32 dt) {
    if (!playing || paused || !enabled) return;
    if (delayRemaining > 0.0f) {
        if (delayRemaining > dt) {
            delayRemaining -= dt;
            return;
        }
        // The first step after the delay advances by delayRemaining x speed in all.
        progress = instant ? 1.0f : (delayRemaining - dt) * speed;
        delayRemaining = 0.0f;
    }
    progress = instant ? 1.0f : progress + dt * speed;
    // Looping subtracts 1 only once: progress 0.9 plus dt 0.2 at speed 1 gives 1.1, which wraps to
    // 0.1; a one-shot clamps to 1 and stops, keeping its final value.
    if (progress >= 1.0f) {
        if (looping) {
            progress -= 1.0f;
        } else {
            playing = false;
            progress = 1.0f;
        }
    }
    f32 v;
    switch (direction) {
    case DIRECTION_FORWARD: v = progress; break;
    case DIRECTION_BACKWARD: v = 1.0f - progress; break;
    // Ping-pong peaks halfway: progress 0.25 gives 0.5, 0.5 gives 1, and 0.75 gives 0.5; reverse
    // ping-pong is 1 minus that.
    case DIRECTION_PINGPONG: v = 1.0f - std::fabs(2.0f * progress - 1.0f); break;
    case DIRECTION_REVERSE_PINGPONG: v = std::fabs(2.0f * progress - 1.0f); break;
    // An unknown direction leaves value as the last update set it.
    default: return;
    }
    // tweening picks the curve, and timing picks which of its three forms is applied to v.
    const tween::Easing& easing = tween::getEasing(tweening);
    switch (timing) {
    case TIME_LINEAR: value = v; break;
    case TIME_EASE_IN: value = easing.easeIn(v, 0.0f, 1.0f, 1.0f); break;
    case TIME_EASE_OUT: value = easing.easeOut(v, 0.0f, 1.0f, 1.0f); break;
    case TIME_EASE_ENDS: value = easing.easeInOut(v, 0.0f, 1.0f, 1.0f); break;
    case TIME_EASE_CENTER: {
        // Steep at both ends and flat in the middle: v = 0.25 gives about 0.354, 0.5 gives 0.5,
        // and 0.75 gives about 0.646; the two halves meet at 0.5.
        const f32 s = 0.5f * std::sin(3.1415927f * v);
        value = v <= 0.5f ? s : 1.0f - s;
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- colour

void ColorAnimation2D::setRanges(const math::Range& beginRed, const math::Range& beginGreen,
                                 const math::Range& beginBlue, const math::Range& beginAlpha,
                                 const math::Range& endRed, const math::Range& endGreen, const math::Range& endBlue,
                                 const math::Range& endAlpha) {
    const math::Range all[8] = {beginRed, beginGreen, beginBlue, beginAlpha, endRed, endGreen, endBlue, endAlpha};
    std::copy(all, all + 8, ranges);
    // Restarting here draws fresh values at once, so getColor reflects the new ranges before the
    // next start.
    restart();
}

void ColorAnimation2D::restart() {
    Animation2D::restart();
    // Begins are drawn before ends, after the base duration and delay; changing this order changes
    // every value that a seeded generator yields.
    for (int i = 0; i < 4; ++i) begin[i] = randomIn(ranges[i]);
    for (int i = 0; i < 4; ++i) end[i] = randomIn(ranges[4 + i]);
    for (int i = 0; i < 4; ++i) delta[i] = end[i] - begin[i];
}

void ColorAnimation2D::getColor(f32 out[4]) const {
    // For example, begin 0.2, end 1.0 and value 0.5 give 0.6.
    for (int i = 0; i < 4; ++i) out[i] = begin[i] + value * delta[i];
}

// ---------------------------------------------------------------- translation

namespace {
// One flag shared by every TranslationAnimation2D, not kept per instance.
bool flipYSetting = false;
} // namespace

void TranslationAnimation2D::setFlipY(bool flip) { flipYSetting = flip; }
bool TranslationAnimation2D::getFlipY() { return flipYSetting; }

void TranslationAnimation2D::setRanges(const math::Range& beginX, const math::Range& beginY,
                                       const math::Range& beginZ, const math::Range& endX, const math::Range& endY,
                                       const math::Range& endZ) {
    const math::Range all[6] = {beginX, beginY, beginZ, endX, endY, endZ};
    std::copy(all, all + 6, ranges);
    restart();
}

void TranslationAnimation2D::setGameTranslation(const math::Vector3& from, const math::Vector3& to) {
    // Zero-width ranges make randomIn return these points exactly on every restart.
    setRanges({from.x, from.x}, {from.y, from.y}, {from.z, from.z}, {to.x, to.x}, {to.y, to.y}, {to.z, to.z});
}

void TranslationAnimation2D::restart() {
    Animation2D::restart();
    // Braced lists are evaluated left to right, so x, y and z are drawn in that order.
    begin = {randomIn(ranges[0]), randomIn(ranges[1]), randomIn(ranges[2])};
    end = {randomIn(ranges[3]), randomIn(ranges[4]), randomIn(ranges[5])};
    delta = end - begin;
}

math::Vector3 TranslationAnimation2D::getPosition() const { return begin + delta * value; }

math::Matrix44 TranslationAnimation2D::getTransform() const {
    const math::Vector3 p = getPosition();
    return math::createTranslation(p.x, p.y, p.z);
}

bool TranslationAnimation2D::animatesDepth() const {
    // Any non-zero bound of a z range counts, even when the begin and end z are equal.
    return ranges[2].min != 0.0f || ranges[2].max != 0.0f || ranges[5].min != 0.0f || ranges[5].max != 0.0f;
}

// ---------------------------------------------------------------- rotation and scale

void BeginEndAnimation2D::setRanges(const math::Range& beginR, const math::Range& endR) {
    beginRange = beginR;
    endRange = endR;
    restart();
}

void BeginEndAnimation2D::restart() {
    Animation2D::restart();
    begin = randomIn(beginRange);
    end = randomIn(endRange);
    delta = end - begin;
}

math::Matrix44 RotationAnimation2D::getTransform() const { return math::createRotationZ(getCurrent()); }

math::Matrix44 ScaleAnimation2D::getTransform() const {
    // Uniform in x and y; z stays at 1.
    const f32 s = getCurrent();
    return math::createScale(s, s, 1.0f);
}

// ---------------------------------------------------------------- particles

ParticleAnimation2D::ParticleAnimation2D(const ParticleAnimation2D& other)
    : PositionAnimation2D(other), file(other.file), parent(other.parent), triggerMade(other.triggerMade) {
    // activeTrigger stays null unless the source trigger is live and the link can clone it;
    // triggerMade is copied either way, so a copy that got no clone never makes its own trigger.
    const ParticleLink* link = getParticleLink();
    if (triggerLives(other.activeTrigger) && link->cloneTrigger) activeTrigger = link->cloneTrigger(other.activeTrigger);
}

ParticleAnimation2D::~ParticleAnimation2D() {
    const ParticleLink* link = getParticleLink();
    // The same stop call that update makes while the animation is not playing.
    if (triggerLives(activeTrigger) && link->trigger) link->trigger(activeTrigger, 1);
}

void ParticleAnimation2D::update(f32 dt) {
    Animation2D::update(dt);
    const ParticleLink* link = getParticleLink();
    // Drops a pointer the link no longer reports as live, so no call below reaches it.
    if (activeTrigger && !triggerLives(activeTrigger)) activeTrigger = nullptr;  // deleted by its manager
    if (playing) {
        // One trigger for the animation's whole life: made once, even when
        // the file fails to load, so a missing file is not read every frame.
        if (value > 0.0f && !triggerMade && link->createTrigger) {
            triggerMade = true;
            activeTrigger = link->createTrigger(file, parent);
            if (activeTrigger && link->trigger) link->trigger(activeTrigger, 0);
        }
    } else if (activeTrigger && link->trigger) {
        link->trigger(activeTrigger, 1);
    }
}

// ---------------------------------------------------------------- factories

PositionAnimationPtr createPositionAnimation(u32 type) {
    switch (type) {
    case ANIMATION_TRANSLATION: return std::make_shared<TranslationAnimation2D>(false);
    case ANIMATION_GAME_TRANSLATION: return std::make_shared<TranslationAnimation2D>(true);
    case ANIMATION_ROTATION: return std::make_shared<RotationAnimation2D>();
    case ANIMATION_SCALE: return std::make_shared<ScaleAnimation2D>();
    case ANIMATION_PARTICLES: return std::make_shared<ParticleAnimation2D>();
    // An unknown number gives an empty pointer, unlike the name form, which falls back to a
    // translation.
    default: return nullptr;
    }
}

PositionAnimationPtr createPositionAnimation(const std::string& name) {
    // getAnimationType maps an unknown name to 0, which is ANIMATION_TRANSLATION.
    return createPositionAnimation(getAnimationType(name));
}

} // namespace qx::engine::anim2d
