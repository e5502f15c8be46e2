/*
 * Checks rumble effects from loading the file through to the pad's motors, with time taken from a
 * settable clock. SetUp writes five effect files into the memory data folder at the slots
 * RumbleManager::EFFECT_FILES names, creates the manager and installs testClock. Each test moves
 * time by adding to gNow. speeds() asks the manager for the motor values at this moment and
 * whether they should be sent. The expected values are each ramp's intensity times 65535,
 * truncated, with the largest value over all running effects taken for each motor.
 */
#include "tests/pibwren/input/InputFixture.h"

#include "pibwren/input/Rumble.h"

#include <fstream>
#include <iterator>

using namespace pibwren::input;
using namespace pibwren::input::test;

namespace {

// Reset to 1000 in every SetUp; tests only ever add to it.
u64 gNow = 1000;
u64 testClock() { return gNow; }

// Builds a rumbleeffect document; an empty loop leaves the attribute out, and an empty motor
// string leaves that motor element out.
std::string effectXml(const std::string& loop, const std::string& heavy, const std::string& light) {
    auto motor = [](const char* name, const std::string& values) {
        return values.empty() ? std::string() : "<" + std::string(name) + ">" + values + "</" + name + ">";
    };
    return "<rumbleeffect" + (loop.empty() ? "" : " loop=\"" + loop + "\"") + ">" + motor("motor_heavy", heavy) +
           motor("motor_light", light) + "</rumbleeffect>";
}
// Body of one motor element: duration, then begin and end intensity, all kept as raw text so tests
// can feed in bad values.
std::string ramp(const char* duration, const char* begin, const char* end) {
    return std::string("<duration>") + duration + "</duration><intensity_begin>" + begin +
           "</intensity_begin><intensity_end>" + end + "</intensity_end>";
}

class RumbleTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        gNow = 1000;
        setRumbleClock(&testClock);
        // Effects 0 and 1 combine; 2 loops; 3 has no ramps; 4 is not an effect.
        addEffect(0, effectXml("", ramp("1000", "0", "1"), ramp("500", "1", "0")));
        addEffect(1, effectXml("", ramp("100", "0.153", "0.153"), ramp("100", "0.306", "0.306")));
        addEffect(2, effectXml("true", ramp("200", "1", "1"), ramp("100", "0.5", "0.5")));
        addEffect(3, effectXml("true", ramp("0", "1", "1"), ramp("0", "1", "1")));
        addEffect(4, "<rumble><motor_heavy/></rumble>");
        RumbleManager::create();
    }
    void TearDown() override {
        RumbleManager::destroy();
        setRumbleClock(nullptr);
        InputFixture::TearDown();
    }
    void addEffect(s32 index, const std::string& xml) {
        // index must lie within EFFECT_FILES; SetUp fills slots 0 to 4.
        data->addFile(std::string("fx/rumble/") + RumbleManager::EFFECT_FILES[static_cast<size_t>(index)], xml);
    }
    struct Speeds {
        bool sent;
        u16 heavy, light;
        bool operator==(const Speeds&) const = default;
    };
    // sent is the manager's return value, and heavy and light are the speeds it wrote; both start
    // at zero.
    Speeds speeds() {
        Speeds s{false, 0, 0};
        s.sent = RumbleManager::getInstance()->getMotorSpeeds(s.heavy, s.light);
        return s;
    }
};

} // namespace

TEST_F(RumbleTest, EffectFilesAreReadWithClampedValues) {
    struct Case {
        std::string xml;
        bool loaded, loop;
        s32 heavyDuration;
        f32 heavyBegin, heavyEnd;
    } cases[] = {
        {effectXml("true", ramp(" 250\n", "1.5", "0.25"), ""), true, true, 250, 1.0f, 0.25f},
        {effectXml("TRUE", ramp("-20", "-1", "x"), ""), true, false, 0, 0.0f, 0.0f},
        {effectXml("", ramp("ten", "nan", "inf"), ""), true, false, 0, 0.0f, 0.0f},
        {effectXml("", "", ""), true, false, 0, 0.0f, 0.0f},
        {"<rumble/>", false, false, 0, 0, 0},
        {"not xml", false, false, 0, 0, 0},
    };
    // All cases load through the same name e.xml. The results show that surrounding whitespace in
    // a number is accepted and that intensities are clamped to 0..1. Negative or unreadable
    // durations and intensities become 0, and loop is true only for the exact text true. A wrong
    // root element, or text that is not XML, gives no effect.
    for (const Case& c : cases) {
        data->addFile("e.xml", c.xml);
        const auto effect = RumbleEffect::load("e.xml");
        ASSERT_EQ(effect != nullptr, c.loaded) << c.xml;
        if (!effect)
            continue;
        EXPECT_EQ(effect->loop, c.loop) << c.xml;
        EXPECT_EQ(effect->heavyDuration, c.heavyDuration) << c.xml;
        EXPECT_EQ(effect->heavyBegin, c.heavyBegin) << c.xml;
        EXPECT_EQ(effect->heavyEnd, c.heavyEnd) << c.xml;
    }
    EXPECT_FALSE(RumbleEffect::load("missing.xml"));
    // Slot 4 holds a file with the wrong root, so the manager has no effect there.
    EXPECT_FALSE(RumbleManager::getInstance()->getEffect(4));
    EXPECT_FALSE(RumbleManager::getInstance()->getEffect(5)); // no file
}

TEST_F(RumbleTest, OneShotRampsThenStopsOnce) {
    RumbleManager& rumble = *RumbleManager::getInstance();
    rumble.start(0);
    // At 500 ms the heavy ramp (0 to 1 over 1000 ms) gives 0.5, and 0.5 * 65535 = 32767.5,
    // truncated to 32767; the 500 ms light ramp is already over, so light is 0.
    gNow += 500;
    EXPECT_EQ(speeds(), (Speeds{true, 32767, 0}));
    gNow += 499;
    // At 999 ms: 0.999 * 65535 = 65469.465, giving 65469.
    EXPECT_EQ(speeds().heavy, 65469);
    gNow += 1;
    // At 1000 ms both ramps are over and effect 0 does not loop: zeros are sent once, the effect
    // stops, and the next query sends nothing.
    EXPECT_EQ(speeds(), (Speeds{true, 0, 0}));
    EXPECT_FALSE(rumble.getEffect(0)->isRunning());
    EXPECT_FALSE(speeds().sent);
}

TEST_F(RumbleTest, LoopingEffectRestartsWithoutZeros) {
    RumbleManager& rumble = *RumbleManager::getInstance();
    rumble.start(2);
    gNow += 150; // light ramp over
    EXPECT_EQ(speeds(), (Speeds{true, 65535, 0}));
    gNow += 50; // both over: starts again in this frame
    // Both ramps restart from the current time: light is back at 0.5 * 65535 = 32767, heavy stays
    // full, and no zero frame comes between.
    EXPECT_EQ(speeds(), (Speeds{true, 65535, 32767}));
    EXPECT_EQ(rumble.getEffect(2)->startTime, gNow);
}

TEST_F(RumbleTest, ZeroDurationMotorsGiveNothing) {
    RumbleManager& rumble = *RumbleManager::getInstance();
    rumble.start(3);
    for (s32 i = 0; i < 3; ++i) {
        // Zero-length ramps add nothing, yet the looping effect keeps running and each query still
        // reports sent with zero speeds.
        EXPECT_EQ(speeds(), (Speeds{true, 0, 0}));
        gNow += 16;
    }
    EXPECT_TRUE(rumble.getEffect(3)->isRunning());
}

TEST_F(RumbleTest, RunningEffectsCombineMotorByMotor) {
    RumbleManager& rumble = *RumbleManager::getInstance();
    rumble.start(0);
    rumble.start(1);
    // At 50 ms, effect 0 gives heavy 50/1000 = 0.05 and light 1 - 50/500 = 0.9, which is 58981.5,
    // truncated to 58981. Effect 1 gives heavy 0.153 * 65535 = 10026.855, truncated to 10026, and
    // light 0.306. Each motor takes the larger value.
    gNow += 50;
    const Speeds s = speeds();
    EXPECT_TRUE(s.sent);
    EXPECT_EQ(s.heavy, 10026);  // effect 1 (0.153), above effect 0's 0.05
    EXPECT_EQ(s.light, 58981);  // effect 0 (0.9), above effect 1's 0.306
}

TEST_F(RumbleTest, SwitchingOffAndStoppingSendZerosOnce) {
    RumbleManager& rumble = *RumbleManager::getInstance();
    rumble.stopAll();
    // Stopping with nothing running still sends zeros, and only once.
    EXPECT_EQ(speeds(), (Speeds{true, 0, 0}));
    EXPECT_FALSE(speeds().sent);

    rumble.start(0);
    gNow += 100;
    EXPECT_TRUE(speeds().sent);
    rumble.enabled = false;
    // While switched off, stopAll still sends zeros once. Every start call after it is ignored:
    // slot 0, indices -1 and EFFECT_COUNT, and slot 4, which has no effect. So after switching
    // back on, nothing is sent.
    rumble.stopAll();
    EXPECT_EQ(speeds(), (Speeds{true, 0, 0}));
    EXPECT_FALSE(speeds().sent);
    rumble.start(0);
    EXPECT_FALSE(rumble.getEffect(0)->isRunning());
    rumble.start(-1);
    rumble.start(RumbleManager::EFFECT_COUNT);
    rumble.start(4); // empty slot
    rumble.enabled = true;
    EXPECT_FALSE(speeds().sent);
}

TEST_F(RumbleTest, PadSendsTheSpeedsToItsMotors) {
    makeController();
    RumbleManager::getInstance()->start(2);
    gNow += 10;
    // One frame polls the pad, which passes effect 2's full heavy and half light speeds to backend
    // pad 0.
    frame();
    ASSERT_EQ(pads.motorCalls.size(), 1u);
    EXPECT_EQ(pads.motorCalls[0], (std::pair<u16, u16>{65535, 32767}));
    EXPECT_EQ(pad->leftMotorSpeed, 65535);
    // A disconnected pad, when polled, still gets its motors set.
    pads.connected = false;
    gNow += 10;
    EXPECT_EQ(pad->poll(controller->cursor), 0u);
    // The second motor call comes from this poll, while the effect still runs.
    EXPECT_EQ(pads.motorCalls.size(), 2u);
    RumbleManager::getInstance()->getEffect(2)->stop();
    frame(); // nothing runs and nothing changed: the pad keeps its speeds
    EXPECT_EQ(pads.motorCalls.size(), 2u);
}

TEST_F(RumbleTest, EveryShippedEffectLoads) {
    // Copies each shipped file from the source tree into the memory data folder under its slot's
    // name; reloadEffects then reads them all again. Every slot must load, and at least one of its
    // motors must have a duration above zero.
    for (const char* file : RumbleManager::EFFECT_FILES) {
        std::ifstream in(std::string(QX_SOURCE_DIR "/data/fx/rumble/") + file, std::ios::binary);
        data->addFile(std::string("fx/rumble/") + file,
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    RumbleManager::getInstance()->reloadEffects();
    for (s32 i = 0; i < RumbleManager::EFFECT_COUNT; ++i) {
        const RumbleEffect* effect = RumbleManager::getInstance()->getEffect(i);
        ASSERT_TRUE(effect) << RumbleManager::EFFECT_FILES[static_cast<size_t>(i)];
        EXPECT_GT(effect->heavyDuration + effect->lightDuration, 0) << RumbleManager::EFFECT_FILES[static_cast<size_t>(i)];
    }
}
