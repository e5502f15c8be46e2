/*
 * Plays rumble effects from XML as linear ramps on two motors. start stamps each motor's end time
 * from a millisecond clock, and update turns the elapsed time into two 16-bit speeds. One
 * RumbleManager loads the effect files by index and starts and stops them. Each frame
 * getMotorSpeeds gives the largest speed per motor over the running effects, or zeros once after a
 * stop.
 */
#include "pibwren/input/Rumble.h"

#include <algorithm>
#include <cmath>

#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/str/StringUtils.h"
#include "qx/system/Timer.h"
#include "qx/xml/XmlDocument.h"

namespace pibwren::input {

namespace {

RumbleClock gClock = nullptr;
RumbleManager* gManager = nullptr;

// A clock set with setRumbleClock replaces the system timer for all effect timing.
u64 now() { return gClock ? gClock() : static_cast<u64>(qx::system::Timer::getMilliseconds()); }

std::string childText(const qx::xml::XmlNode* motor, const char* name) {
    const qx::xml::XmlNode* child = motor->getChild(name);
    // A missing child reads as empty text, which the callers turn into 0.
    return child ? qx::str::trim(child->data, " \t\n\r") : std::string();
}

f32 readIntensity(const qx::xml::XmlNode* motor, const char* name) {
    const std::string text = childText(motor, name);
    if (text.empty())
        return 0.0f;
    const f32 value = qx::str::parseReal(text);
    // A value that is no number at all ("nan", "inf") would reach the motors as garbage.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

void readMotor(const qx::xml::XmlNode* motor, s32& duration, f32& begin, f32& end) {
    if (!motor)
        return;
    const std::string text = childText(motor, "duration");
    duration = text.empty() ? 0 : std::max(qx::str::parseS32(text), 0);
    begin = readIntensity(motor, "intensity_begin");
    end = readIntensity(motor, "intensity_end");
}

// One motor's speed at `elapsed` ms into a ramp of `length` ms.
u16 rampSpeed(u64 elapsed, u64 length, f32 begin, f32 end, f32& current) {
    if (length == 0) // no ramp: the motor stays off (and 0 / 0 is never taken)
        return 0;
    const f32 t = static_cast<f32>(elapsed) / static_cast<f32>(length);
    // Linear blend by the elapsed fraction; e.g. begin 1, end 0, at 50 of 200 ms: t is 0.25, the
    // intensity 0.75, the speed 49151.
    current = std::clamp((1.0f - t) * begin + t * end, 0.0f, 1.0f);
    return static_cast<u16>(std::min(current * 65535.0f, 65535.0f));
}

} // namespace

void setRumbleClock(RumbleClock clock) { gClock = clock; }

std::unique_ptr<RumbleEffect> RumbleEffect::load(const std::string& path) {
    qx::xml::XmlDocument document(path, qx::fs::DATA_FILE_SYSTEM); // names a missing file
    return fromXml(document.getRoot());
}

std::unique_ptr<RumbleEffect> RumbleEffect::fromXml(const qx::xml::XmlNode* root) {
    if (!root || root->name != "rumbleeffect")
        return nullptr;
    auto effect = std::make_unique<RumbleEffect>();
    effect->loop = root->getAttribute("loop") == "true";
    readMotor(root->getChild("motor_heavy"), effect->heavyDuration, effect->heavyBegin, effect->heavyEnd);
    readMotor(root->getChild("motor_light"), effect->lightDuration, effect->lightBegin, effect->lightEnd);
    return effect;
}

void RumbleEffect::start() {
    heavyCurrent = heavyBegin;
    lightCurrent = lightBegin;
    startTime = now();
    heavyEndTime = startTime + static_cast<u64>(heavyDuration);
    lightEndTime = startTime + static_cast<u64>(lightDuration);
}

bool RumbleEffect::update(u16& heavy, u16& light) {
    if (!isRunning())
        return false;
    u64 time = now();
    // An effect ends only when both motors are past their end. A non-looping one then reports
    // zeros once and stops, so the motors are sent off on that frame.
    if (time >= heavyEndTime && time >= lightEndTime) {
        if (!loop) {
            heavy = light = 0;
            stop();
            return true;
        }
        start();
        time = now();
    }
    const u64 elapsed = time - startTime;
    const u64 heavyLength = heavyEndTime - startTime;
    const u64 lightLength = lightEndTime - startTime;
    // A motor past its own length is off while the other still runs; at elapsed equal to the
    // length t is 1 and the end value applies.
    heavy = elapsed <= heavyLength ? rampSpeed(elapsed, heavyLength, heavyBegin, heavyEnd, heavyCurrent) : 0;
    light = elapsed <= lightLength ? rampSpeed(elapsed, lightLength, lightBegin, lightEnd, lightCurrent) : 0;
    return true;
}

// The position in this list is the index that start, stop and getEffect take.
const std::array<const char*, RumbleManager::EFFECT_COUNT> RumbleManager::EFFECT_FILES = {
    "pib_dies.xml",      "pib_land.xml",           "pib_disappear.xml",     "pib_appear.xml",
    "build_bridge.xml",  "telewarp.xml",           "fire_freeze_gun.xml",   "brick_switch.xml",
    "brick_land.xml",    "pib_in_waterfall.xml",   "cannot_look_around.xml", "bubble_charging.xml",
    "confirm_rumble_enabled.xml",
};

RumbleManager::RumbleManager() { reloadEffects(); }

// Later calls keep the first manager; getInstance is null before create and after destroy.
void RumbleManager::create() {
    if (!gManager)
        gManager = new RumbleManager();
}

void RumbleManager::destroy() {
    delete gManager;
    gManager = nullptr;
}

RumbleManager* RumbleManager::getInstance() { return gManager; }

void RumbleManager::reloadEffects() {
    // A file that fails to load leaves its slot null, and start and stop ignore that index.
    for (s32 i = 0; i < EFFECT_COUNT; ++i)
        effects[static_cast<size_t>(i)] = RumbleEffect::load(utils::getDataRoot() + "fx/rumble/" + EFFECT_FILES[static_cast<size_t>(i)]);
}

RumbleEffect* RumbleManager::getEffect(s32 index) const {
    return index >= 0 && index < EFFECT_COUNT ? effects[static_cast<size_t>(index)].get() : nullptr;
}

void RumbleManager::start(s32 index) {
    // Starting while disabled does nothing; stop marks a change only when enabled and the effect
    // exists.
    if (RumbleEffect* effect = getEffect(index); effect && enabled)
        effect->start();
}

void RumbleManager::stop(s32 index) {
    if (RumbleEffect* effect = getEffect(index); effect && enabled) {
        effect->stop();
        changed = true;
    }
}

void RumbleManager::stopAll() {
    for (auto& effect : effects)
        if (effect)
            effect->stop();
    changed = true;
}

bool RumbleManager::getMotorSpeeds(u16& heavy, u16& light) {
    // When disabled, zeros are reported once after a change and nothing after that.
    if (!enabled) {
        if (!changed)
            return false;
        changed = false;
        heavy = light = 0;
        return true;
    }
    bool answer = false;
    for (auto& effect : effects) {
        u16 h = 0, l = 0;
        if (effect && effect->update(h, l)) {
            // heavy and light start from the caller's values and rise to the largest speed of
            // every reporting effect.
            heavy = std::max(heavy, h);
            light = std::max(light, l);
            answer = true;
        }
    }
    // With nothing running, a pending change still sends zeros once.
    if (!answer && changed) {
        heavy = light = 0;
        answer = true;
    }
    changed = false;
    return answer;
}

} // namespace pibwren::input
