/*
 * Tests the input controller built by InputFixture. Each frame its devices are polled into a word
 * of action flags that depends on the game world state. From that word come buttons, a scroll
 * vector, the mouse and pad handover, idle play time, keyboard bindings saved in a byte format,
 * cursor particles and the shipped defaults. The fixture fakes keyboard, mouse and pad state
 * through key, mouseAt, wheel and pads, and holds a context whose state, paused flag and unlocked
 * list the controller reads and writes; frame() advances the controller by one frame. pollDevices
 * skips the controller's frame and reads the raw OR of device flags.
 */
#include "tests/pibwren/input/InputFixture.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "pibwren/input/KeyBindingsFile.h"
#include "qx/engine/particles/ParticleManager.h"
#include "tools/trigger/TriggerWriter.h"
#include "platform/input/VirtualKeys.h"

using namespace pibwren::input;
using namespace pibwren::input::test;
using platform::host::MK_LBUTTON;
using platform::host::MK_MBUTTON;
using platform::host::MK_RBUTTON;

namespace {

class InputControllerTest : public InputFixture {
protected:
    // Every device's flags of one frame, as the controller ORs them.
    u32 pollDevices() {
        // The keyboard and mouse controllers are updated first so the devices read this frame's
        // keys and buttons; a device that reports itself unavailable adds nothing, which is how
        // the unconnected pad case gives 0.
        qx::input::KeyboardController::update();
        qx::input::MouseController::update();
        u32 f = 0;
        for (const auto& device : controller->devices)
            if (device->isAvailable())
                f |= device->poll(controller->cursor);
        return f;
    }
    void stick(f32 length, f32 degrees) {
        // Degrees to radians; a length of 1 is full deflection, so 30 degrees gives thumbLX about
        // 28377 and thumbLY 16384.
        const f32 r = degrees * 3.14159265f / 180.0f;
        pads.pad.thumbLX = s16(std::lround(length * std::cos(r) * 32767.0f));
        pads.pad.thumbLY = s16(std::lround(length * std::sin(r) * 32767.0f));
    }
    // Resets every input any case can set, including swapped buttons, the paused flag and the
    // pad's connection, so one case's input does not carry into the next.
    void releaseAll() {
        for (u8 code : {u8('W'), u8('A'), u8(platform::input::VK_SPACE), u8(platform::input::VK_BACK),
                        u8(platform::input::VK_SHIFT), u8(platform::input::VK_ESCAPE)})
            key(code, false);
        mouseAt(10, 10, 0);
        pads.pad = {};
        pads.connected = true;
        context.paused = false;
        mouse->swapButtons = false;
    }
};

} // namespace

TEST_F(InputControllerTest, DevicesGiveTheActionsOfTheGameWorldState) {
    makeController();
    using platform::input::PAD_A;
    using platform::input::PAD_B;
    // menu is 0, a state that is neither play nor rewind.
    const s32 play = WORLD_STATE_PLAY, rewind = WORLD_STATE_REWIND, menu = 0;
    // The same input maps differently by state: escape is MenuBack in a menu, Cancel in rewind and
    // nothing in play; the stick at 30 degrees adds Up in play but only Right in a menu; a stick
    // at 0.8 gives Left alone and 0.9 adds Strong.
    struct Case {
        const char* name;
        s32 state;
        std::function<void()> input;
        u32 flags;
    } cases[] = {
        {"key W in play", play, [&] { key('W', true); }, Up | Strong},
        {"key W in a menu", menu, [&] { key('W', true); }, Up | Strong},
        {"escape in a menu", menu, [&] { key(platform::input::VK_ESCAPE, true); }, MenuBack},
        {"escape in rewind", rewind, [&] { key(platform::input::VK_ESCAPE, true); }, Cancel},
        {"escape unbound in play", play, [&] { key(platform::input::VK_ESCAPE, true); }, 0},
        {"space in play", play, [&] { key(platform::input::VK_SPACE, true); }, Use},
        {"left button in play", play, [&] { mouseAt(10, 10, MK_LBUTTON); }, Click | Confirm},
        {"right button in play", play, [&] { mouseAt(10, 10, MK_RBUTTON); }, Drag},
        {"swapped left button in play", play, [&] { mouse->swapButtons = true; mouseAt(10, 10, MK_LBUTTON); }, Drag},
        {"swapped right button in play", play,
         [&] { mouse->swapButtons = true; mouseAt(10, 10, MK_RBUTTON); }, Click | Confirm},
        {"right button in rewind", rewind, [&] { mouseAt(10, 10, MK_RBUTTON); }, Drag},
        {"both buttons in a menu", menu, [&] { mouseAt(10, 10, MK_LBUTTON | MK_RBUTTON); }, Click},
        {"right button in a menu", menu, [&] { mouseAt(10, 10, MK_RBUTTON); }, MenuBack},
        {"middle button", menu, [&] { mouseAt(10, 10, MK_MBUTTON); }, Use},
        {"wheel away", play, [&] { wheel(1); }, Previous},
        {"wheel towards", play, [&] { wheel(-2); }, Next},
        {"pad A in play", play, [&] { pads.pad.buttons = PAD_A; }, Use | Confirm},
        {"pad A in a menu", menu, [&] { pads.pad.buttons = PAD_A; }, MenuAction},
        {"pad B in a menu", menu, [&] { pads.pad.buttons = PAD_B; }, MenuBack | Cancel},
        {"light right trigger in rewind", rewind, [&] { pads.pad.rightTrigger = 51; }, Right},
        {"right trigger past threshold", play, [&] { pads.pad.rightTrigger = 200; }, Next},
        {"direction pad", play, [&] { pads.pad.buttons = platform::input::PAD_DPAD_DOWN; }, Down | Strong},
        {"stick at 30 degrees in play", play, [&] { stick(1.0f, 30.0f); }, Up | Right | Strong},
        {"stick at 30 degrees in a menu", menu, [&] { stick(1.0f, 30.0f); }, Right | Strong},
        {"stick at 0.8 of its range", play, [&] { stick(0.8f, 180.0f); }, Left},
        {"stick at 0.9 of its range", play, [&] { stick(0.9f, 180.0f); }, Left | Strong},
        {"stick inside the dead zone", play, [&] { stick(0.3f, 90.0f); }, 0},
        {"stick down-left in play", play, [&] { stick(1.0f, 225.0f); }, Down | Left | Strong},
        {"pad not connected", play, [&] { pads.pad.buttons = PAD_A; pads.connected = false; }, 0},
        {"pad while paused", play, [&] { pads.pad.buttons = PAD_A; context.paused = true; }, 0},
    };
    // The poll with everything released lets the case's own poll start from an idle frame rather
    // than from the previous case's input.
    for (const Case& c : cases) {
        releaseAll();
        pollDevices();
        context.state = c.state;
        c.input();
        // The word is compared whole, so any extra flag a device adds fails the case.
        EXPECT_EQ(pollDevices(), c.flags) << c.name;
    }
}

// Holding A gives left and strong; adding shift moves the direction to scrollLeft, so left reports
// released on that frame while the flag word keeps the raw direction.
TEST_F(InputControllerTest, ScrollModifierTurnsDirectionsIntoScrolling) {
    InputController& input = makeController();
    context.state = WORLD_STATE_PLAY;
    key('A', true);
    frame();
    EXPECT_TRUE(input.left.down);
    EXPECT_TRUE(input.strong.down);
    EXPECT_FALSE(input.scrollLeft.down);

    key(platform::input::VK_SHIFT, true);
    frame();
    EXPECT_FALSE(input.left.down);
    EXPECT_TRUE(input.left.released);
    EXPECT_FALSE(input.strong.down);
    EXPECT_TRUE(input.scrollLeft.pressed);
    EXPECT_TRUE(input.scrollModifier.down);
    // The game world's word still carries the raw direction.
    EXPECT_EQ(input.flags & (Left | Strong), u32(Left | Strong));
}

// Backspace is Cancel; CancelPressed appears only on the first frame it is down, and the left
// button in play adds Confirm to the word.
TEST_F(InputControllerTest, FrameWordMarksCancelOnlyWhenItGoesDown) {
    InputController& input = makeController();
    context.state = WORLD_STATE_PLAY;
    key(platform::input::VK_BACK, true);
    mouseAt(20, 20, MK_LBUTTON);
    frame();
    EXPECT_EQ(input.flags, u32(Cancel | CancelPressed | Confirm));
    EXPECT_TRUE(input.click.down); // a Button, not part of the word
    frame();
    EXPECT_EQ(input.flags, u32(Cancel | Confirm));
    EXPECT_TRUE(input.cancel.down);
    EXPECT_FALSE(input.cancel.pressed);
}

TEST_F(InputControllerTest, ScrollVectorPastTheDeadZone) {
    InputController& input = makeController();
    struct Case {
        s16 x, y;
        f32 scrollX, scrollY;
    } cases[] = {
        {16384, 0, 0.4f, -0.2f}, // 0.5 x 1.2 - 0.2; the y part is shifted as well
        {6553, 0, 0.0f, 0.0f},   // 0.2: not past the dead zone
        {0, 0, 0.0f, 0.0f},
        {0, 32767, -0.2f, 1.0f},
    };
    // Each case is one frame with the right stick held; past the dead zone both axes are rescaled
    // as v x 1.2 - 0.2, so an idle axis reads -0.2, while inside it, as at 6553 or the centre,
    // both stay 0.
    for (const Case& c : cases) {
        pads.pad.thumbRX = c.x;
        pads.pad.thumbRY = c.y;
        frame();
        EXPECT_NEAR(input.scroll.x, c.scrollX, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(input.scroll.y, c.scrollY, 1e-3) << c.x << "," << c.y;
    }
}

TEST_F(InputControllerTest, MouseTakesOverFromThePadAndBack) {
    InputController& input = makeController();
    frame();
    // The mouse has not moved since the controller was made, so the pointer is not inside until a
    // movement.
    EXPECT_FALSE(input.pointer.inside); // a still mouse starts asleep
    mouseAt(100, 120);
    frame();
    EXPECT_TRUE(input.pointer.inside);
    EXPECT_EQ(input.pointer.x, 100);
    EXPECT_EQ(input.cursor.getWorldPosition().y, -120.0f);

    // The pad plays on; the still mouse sleeps after its countdown.
    pads.pad.buttons = platform::input::PAD_DPAD_LEFT;
    // After the moving frame, ACTIVITY_FRAMES - 1 still frames keep the pointer inside and one
    // more hides it, while the pad's direction still reaches left.
    for (s32 i = 0; i < MouseInput::ACTIVITY_FRAMES - 1; ++i)
        frame();
    EXPECT_TRUE(input.pointer.inside);
    frame();
    EXPECT_FALSE(input.pointer.inside);
    // A hidden cursor reports the fixed spot (100, 100) as its world position, as PibCursorTest
    // shows.
    EXPECT_EQ(input.cursor.getWorldPosition().x, 100.0f); // hidden: the fixed spot
    EXPECT_TRUE(input.left.down);

    mouseAt(101, 120);
    frame();
    EXPECT_TRUE(input.pointer.inside);
}

TEST_F(InputControllerTest, BindingsSaveAndLoadPerProfile) {
    InputController& input = makeController();
    qx::input::KeyBindings mine = {{"up", {'I'}}, {"left", {'J', 'K'}}, {"use", {}}};
    qx::input::setKeyBindings("keyboard", mine);
    InputController::saveKeyboardBindings("p1_keybindings.sav");
    const std::string saved = saves->contents("p1_keybindings.sav");
    ASSERT_FALSE(saved.empty());
    // The first byte is the record count: 2, because "use" has no keys and is skipped.
    EXPECT_EQ(u8(saved[0]), 2); // "use" has no keys and is not written

    input.resetKeyboardBindings();
    input.loadKeyboardBindings("p1_keybindings.sav");
    mine.erase("use");
    EXPECT_EQ(qx::input::getKeyBindings("keyboard"), mine);
    key('I', true);
    context.state = WORLD_STATE_PLAY;
    EXPECT_EQ(pollDevices(), u32(Up | Strong));
    key('W', true);
    EXPECT_EQ(pollDevices(), u32(Up | Strong));
    key('I', false);
    EXPECT_EQ(pollDevices(), 0u); // W is no longer bound

    // Missing, empty and damaged files give the defaults.
    for (const char* file : {"missing.sav", "empty.sav", "short.sav", "cut.sav"}) {
        saves->addFile("empty.sav", std::string());
        saves->addFile("short.sav", std::string("\x03\x00\x02up\x01W", 7)); // claims 3 records
        saves->addFile("cut.sav", saved.substr(0, saved.size() - 1));
        qx::input::setKeyBindings("keyboard", mine);
        input.loadKeyboardBindings(file);
        EXPECT_EQ(qx::input::getKeyBindings("keyboard"), input.defaultKeyboardBindings) << file;
    }
    // A file that binds nothing is the player's choice.
    saves->addFile("none.sav", std::string(1, '\0'));
    input.loadKeyboardBindings("none.sav");
    EXPECT_TRUE(qx::input::getKeyBindings("keyboard").empty());
}

TEST(KeyBindingsFileTest, EncodesAndDecodes) {
    const qx::input::KeyBindings bindings = {{"a", {1, 2}}, {"b", {3}}};
    const std::vector<u8> bytes = encodeKeyBindings(bindings);
    // Layout: a count byte, then per record a two-byte name length (high byte first), the name, a
    // key count byte and the keys; "a" with keys 1, 2 takes 0, 1, 'a', 2, 1, 2.
    EXPECT_EQ(bytes, (std::vector<u8>{2, 0, 1, 'a', 2, 1, 2, 0, 1, 'b', 1, 3}));
    EXPECT_EQ(decodeKeyBindings(bytes.data(), bytes.size()), bindings);

    // Surplus bytes are ignored; a later record of a name replaces the first.
    const std::vector<u8> twice = {2, 0, 1, 'a', 1, 9, 0, 1, 'a', 1, 7, 0xEE};
    EXPECT_EQ(decodeKeyBindings(twice.data(), twice.size()), (qx::input::KeyBindings{{"a", {7}}}));
    // Null input gives no result, and so does a name length of 0xFFFF with only one byte behind
    // it.
    EXPECT_FALSE(decodeKeyBindings(nullptr, 0));
    const std::vector<u8> longName = {1, 0xFF, 0xFF, 'a'};
    EXPECT_FALSE(decodeKeyBindings(longName.data(), longName.size()));
}

// Each action record is 2 + 10 + 1 + 20 = 33 bytes, so they cannot all fit; "big" has 300 keys,
// more than one count byte can hold, so it can never be written whole.
TEST(KeyBindingsFileTest, OnlyWholeRecordsThatFitAreWritten) {
    qx::input::KeyBindings many;
    for (s32 i = 0; i < 300; ++i)
        many["action" + std::to_string(1000 + i)] = std::vector<u8>(20, 'K');
    many["big"] = std::vector<u8>(300, 'B');
    const std::vector<u8> bytes = encodeKeyBindings(many);
    EXPECT_LE(bytes.size(), KEY_BINDINGS_MAX_BYTES);
    const auto back = decodeKeyBindings(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    // The count byte matches the records decoded, so no record was written in part.
    EXPECT_EQ(back->size(), bytes[0]);
    EXPECT_GT(back->size(), 100u);
    for (const auto& [name, keys] : *back)
        EXPECT_EQ(keys, many[name]) << name;
}

// The mouse moves once and then stays still; the unlock fires on frame FRAMES_PER_MINUTE and not
// one frame earlier.
TEST_F(InputControllerTest, EggduranceUnlocksAfterThePlayTime) {
    InputController& input = makeController();
    mouseAt(5, 5);
    for (s32 i = 0; i < FRAMES_PER_MINUTE - 1; ++i)
        frame();
    EXPECT_TRUE(context.unlocked.empty());
    frame();
    EXPECT_EQ(context.unlocked, std::vector<s32>{ACHIEVEMENT_EGGDURANCE});
    EXPECT_EQ(input.idleFrames, FRAMES_PER_MINUTE);
}

TEST_F(InputControllerTest, EggduranceNeedsAPlayTime) {
    // A hive without the play time key, or with it set to 0, unlocks nothing even after ten
    // frames.
    for (const char* hive : {"integer pib.unrelated = 1\n", "integer pib.achievements.eggdurance.playtime = 0\n"}) {
        writeHive(hive);
        makeController();
        for (s32 i = 0; i < 10; ++i)
            frame();
        EXPECT_TRUE(context.unlocked.empty()) << hive;
    }
}

TEST_F(InputControllerTest, CursorParticlesFollowTheCursor) {
    using qx::engine::particles::ParticleManager;
    PibCursor cursor;
    // Before a ParticleManager exists, attaching does nothing.
    cursor.attachParticles("fx/cursor.trigger", "cursor"); // no manager: nothing
    ParticleManager::createInstance(0);
    std::string bytes;
    ASSERT_TRUE(tools::trigger::writeTriggerBinary({"cursor", -1, {}}, bytes));
    data->addFile("fx/cursor.trigger", bytes);
    // A file that cannot be read registers no trigger.
    cursor.attachParticles("fx/missing.trigger", "cursor");
    EXPECT_FALSE(ParticleManager::getInstance()->hasTrigger("cursor"));
    cursor.attachParticles("fx/cursor.trigger", "cursor");
    const qx::engine::particles::ParticleTrigger* trigger = ParticleManager::getInstance()->getTrigger("cursor");
    ASSERT_TRUE(trigger);
    // The trigger's parent is the cursor, so its particles follow the cursor's position.
    EXPECT_EQ(trigger->getParent(), &cursor);
    EXPECT_TRUE(trigger->isActive());
    // Destroyed here so later tests do not find a manager left holding this cursor.
    ParticleManager::destroyInstance();
}

TEST(PibCursorTest, WorldPositionFollowsVisibility) {
    PibCursor cursor;
    cursor.x = 12;
    cursor.y = 34;
    cursor.syncPosition();
    EXPECT_EQ(cursor.getWorldPosition().x, 12.0f);
    EXPECT_EQ(cursor.getWorldPosition().y, -34.0f);
    cursor.visible = false;
    // Once hidden, the cursor reports (100, 100); while visible its y is negated, 34 becoming -34.
    EXPECT_EQ(cursor.getWorldPosition().x, 100.0f);
    EXPECT_EQ(cursor.getWorldPosition().y, 100.0f);
}

TEST_F(InputControllerTest, ShippedDefaultsBindEveryActionTheGameKnows) {
    // The shipped file is copied from the source tree, and the bindings are cleared first so the
    // defaults come only from that file.
    std::ifstream in(QX_SOURCE_DIR "/data/input/keybindings.xml", std::ios::binary);
    data->addFile("input/keybindings.xml",
                  std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    qx::input::setKeyBindings("keyboard", {});
    const InputController& input = makeController();
    // The fourteen actions the controls menu rebinds, each with a key.
    for (const char* action : {"up", "left", "down", "right", "use", "scroll_modifier_dir", "previous", "next",
                               "item1", "item2", "item3", "item4", "item5", "item6"}) {
        const auto it = input.defaultKeyboardBindings.find(action);
        ASSERT_NE(it, input.defaultKeyboardBindings.end()) << action;
        EXPECT_FALSE(it->second.empty()) << action;
    }
    // Every default action must map to a flag in play, in rewind or in a menu, and no key code may
    // be 0.
    for (const auto& [action, keys] : input.defaultKeyboardBindings) {
        const bool known = actionFlagForName(action, WORLD_STATE_PLAY) || actionFlagForName(action, WORLD_STATE_REWIND) ||
                           actionFlagForName(action, 0);
        EXPECT_TRUE(known) << action;
        for (u8 key : keys)
            EXPECT_NE(key, 0) << action;
    }
}
