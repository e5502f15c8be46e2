/*
 * Turns the devices' raw flags into the game's per-frame input. The constructor copies the
 * keyboard bindings straight after loading the data file, so both reset and a failed load return
 * to that set. Each update ORs the flags of the available devices, then refreshes the pointer and
 * the system cursor. It feeds every Button from the combined word, keeps the longest scroll
 * vector, advances the Eggdurance counters, and last masks the word for the game world, adding the
 * press bits for Cancel and CancelPath.
 */
#include "pibwren/input/InputController.h"

#include <cmath>

#include "pibwren/input/InputContext.h"
#include "pibwren/input/KeyBindingsFile.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/host/Window.h"
#include "qx/input/MouseController.h"

namespace pibwren::input {

namespace {

const char* const KEYBOARD = "keyboard";

} // namespace

InputController::InputController() {
    scrollDeadZoneHandle = utils::getConfigHive()->getRealHandle("pib.input.scroll_stick.deadzone");
    qx::input::loadKeyBindings(utils::getDataRoot() + "input/keybindings.xml");
    // Taken before any player file replaces the "keyboard" set; resetKeyboardBindings and
    // loadKeyboardBindings fall back to this copy.
    defaultKeyboardBindings = qx::input::getKeyBindings(KEYBOARD);
    arrowCursor = platform::host::loadArrowCursor();
    dragCursor = platform::host::loadDragCursor();
    qx::input::MouseController::setCursor(arrowCursor);
}

InputController::~InputController() = default;

bool InputController::update() {
    using qx::input::Button;
    // 1. Devices.
    u32 f = 0;
    qx::math::Vector2 vector{0.0f, 0.0f};
    f32 longest = 0.0f;
    // Devices are polled in list order and their flags ORed, so an action held on two devices
    // counts once; an unavailable device is not polled and adds nothing.
    for (const InputInterfacePtr& device : devices) {
        if (!device->isAvailable())
            continue;
        f |= device->poll(cursor);
        const qx::math::Vector2 v = device->getScrollVector();
        const f32 length = v.x * v.x + v.y * v.y;
        // Squared lengths are compared and only a strictly longer vector replaces the kept one, so
        // a tie keeps the earlier device; e.g. (0.6, 0) gives 0.36 and loses to (0.5, 0.5) with
        // 0.5.
        if (length > longest) {
            longest = length;
            vector = v;
        }
    }

    // 2. Pointer; the system cursor follows the game's cursor.
    cursor.position.x = static_cast<f32>(cursor.x);
    cursor.position.y = static_cast<f32>(cursor.y);
    const bool wasVisible = pointer.inside;
    pointer = qx::input::Pointer(qx::math::Point2{cursor.x, cursor.y}, cursor.visible);
    if (wasVisible && !cursor.visible)
        qx::input::MouseController::setCursor(nullptr);
    else if (!wasVisible && cursor.visible)
        qx::input::MouseController::setCursor(arrowCursor);

    // 3. Directions move, or scroll while the modifier is held.
    const bool scrolling = (f & ScrollModifier) != 0;
    auto follow = [f](Button& button, u32 flag, bool allowed = true) { button.update(allowed && (f & flag) != 0); };
    // While ScrollModifier is held the directions reach only the scroll buttons, and the move
    // buttons, strong included, get false; without it the reverse holds.
    follow(scrollLeft, Left, scrolling);
    follow(scrollRight, Right, scrolling);
    follow(scrollUp, Up, scrolling);
    follow(scrollDown, Down, scrolling);
    follow(left, Left, !scrolling);
    follow(right, Right, !scrolling);
    follow(up, Up, !scrolling);
    follow(down, Down, !scrolling);
    follow(strong, Strong, !scrolling);
    follow(previous, Previous);
    follow(next, Next);
    follow(use, Use);
    follow(confirm, Confirm);
    follow(item1, Item1);
    follow(item2, Item2);
    follow(item3, Item3);
    follow(item4, Item4);
    follow(item5, Item5);
    follow(item6, Item6);
    follow(rewindEnter, RewindEnter);
    follow(zoom, Zoom);
    follow(scrollModifier, ScrollModifier);
    follow(drag, Drag);

    // 4. Scroll stick past the dead zone.
    const f32 d = utils::getConfigHive()->getReal(scrollDeadZoneHandle);
    if (std::sqrt(longest) > d)
        scroll = {vector.x * (1.0f + d) - d, vector.y * (1.0f + d) - d};
    else
        scroll = {0.0f, 0.0f};

    // 5.
    follow(cancel, Cancel);
    follow(cancelPath, CancelPath);
    follow(menuOpen, MenuOpen);
    follow(menuAction, MenuAction);
    follow(click, Click);
    follow(menuBack, MenuBack);

    // 6. Cursor shape while dragging.
    if (drag.pressed)
        qx::input::MouseController::setCursor(dragCursor);
    else if (drag.released)
        qx::input::MouseController::setCursor(arrowCursor);

    // Gets the unmasked device word, so an action the frame word drops still counts as activity.
    updateEggdurance(f);

    // 8. Frame word.
    previousFlags = flags;
    // The mask keeps the four directions, Previous, Next, Zoom, Confirm, CancelPath, Cancel and
    // Strong; Use, the items, the menu actions, Drag and the scroll modifier stay out.
    flags = f & FRAME_WORD_MASK;
    // previousFlags holds last frame's word with its press bits. If Cancel is held two frames,
    // frame one finds 0x800 new and adds CancelPressed; frame two finds 0x800 in previousFlags and
    // adds nothing.
    pressedFlags = flags & ~previousFlags;
    if (pressedFlags & Cancel)
        flags |= CancelPressed;
    if (pressedFlags & CancelPath)
        flags |= CancelPathPressed;
    return true;
}

void InputController::updateEggdurance(u32 deviceFlags) {
    ++playFrames;
    // Any device flag resets the idle count; mouse movement alone sets no flag and counts as idle.
    idleFrames = deviceFlags ? 0 : idleFrames + 1;
    const qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    // Once the whole idle minutes reach the timeout the play count restarts, e.g. after 18000 idle
    // frames with a timeout of 5, and it restarts again on every idle frame after that.
    if (idleFrames / FRAMES_PER_MINUTE >= hive->getInteger("pib.achievements.eggdurance.timeout"))
        playFrames = 0;
    // Without a play time (a missing key reads 0) the achievement would
    // unlock at once: it needs a positive one.
    const s32 playTime = hive->getInteger("pib.achievements.eggdurance.playtime");
    // Integer division keeps the equality true for the 3600 frames of that minute (playtime 60:
    // frames 216000 to 219599), so the context is asked on each of those frames; with no context
    // nothing happens.
    if (playTime > 0 && playFrames / FRAMES_PER_MINUTE == playTime)
        if (InputContext* context = getInputContext())
            context->unlockAchievement(ACHIEVEMENT_EGGDURANCE);
}

void InputController::resetKeyboardBindings() { qx::input::setKeyBindings(KEYBOARD, defaultKeyboardBindings); }

void InputController::saveKeyboardBindings(const std::string& path) {
    const std::vector<u8> bytes = encodeKeyBindings(qx::input::getKeyBindings(KEYBOARD));
    progress::commitSaveFile(path, std::string(bytes.begin(), bytes.end()));
}

void InputController::loadKeyboardBindings(const std::string& path) {
    std::optional<qx::input::KeyBindings> loaded;
    std::string bytes;
    // Any read result other than OK leaves loaded empty, and so does a failed decode.
    if (progress::readSaveFile(path, bytes) == progress::ReadResult::OK)
        loaded = decodeKeyBindings(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
    qx::input::setKeyBindings(KEYBOARD, loaded ? *loaded : defaultKeyboardBindings);
}

} // namespace pibwren::input
