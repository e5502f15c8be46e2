#pragma once
// The game's one view of its input. The game flow owns the controller and
// calls update first in every frame: it polls the devices in its list (in
// the order mouse, keyboard, pad), turns their combined flags into Buttons
// that the game world, the hero, the path cursor and the menus read, and
// hands the game world the masked frame word `flags`. It also keeps the
// pointer and the game's cursor, applies the scroll stick's dead zone, holds
// the default keyboard bindings ("input/keybindings.xml") and reads and
// writes the player's own bindings file (KeyBindingsFile.h), and counts play
// and idle frames for the Eggdurance achievement.
#include <string>
#include <vector>

#include "pibwren/input/ActionFlag.h"
#include "pibwren/input/InputDevices.h"
#include "qx/cfg/ConfigHive.h"
#include "qx/input/Button.h"
#include "qx/input/KeyBindings.h"
#include "qx/input/Pointer.h"

namespace platform::host {
struct Cursor;
}

namespace pibwren::input {

// The achievement number Eggdurance unlocks.
constexpr s32 ACHIEVEMENT_EGGDURANCE = 13;
// Frames in one minute at the game's 60 updates per second.
constexpr s32 FRAMES_PER_MINUTE = 3600;
// The bits of the frame word the game world receives.
constexpr u32 FRAME_WORD_MASK = 0x4FEF;

class InputController {
public:
    InputController();
    ~InputController();
    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    // The per-frame step (the answer is not used).
    bool update();
    void resetKeyboardBindings();
    // Writes the "keyboard" bindings to the path on the save file system, as
    // every save file is written (pibwren/progress/SaveIO.h): whole or not
    // at all, and not in a folder whose files could not be read.
    static void saveKeyboardBindings(const std::string& path);
    // The player's bindings from the path on the save file system become the
    // "keyboard" set; a missing, unreadable, empty or damaged file gives the
    // defaults (an unreadable one stays as it is).
    void loadKeyboardBindings(const std::string& path);

    void addDevice(InputInterfacePtr device) { devices.push_back(std::move(device)); }

    qx::input::Button left, right, up, down, strong, previous, next, use, confirm;
    qx::input::Button item1, item2, item3, item4, item5, item6;
    qx::input::Button scrollModifier, drag, zoom, scrollLeft, scrollRight, scrollUp, scrollDown;
    qx::math::Vector2 scroll{0.0f, 0.0f};
    qx::input::Button cancel, cancelPath, menuOpen, menuBack, menuAction, click, rewindEnter;
    qx::input::Pointer pointer{0, 0};
    std::vector<InputInterfacePtr> devices;
    u32 previousFlags = 0, flags = 0, pressedFlags = 0;
    s32 playFrames = 0, idleFrames = 0;
    platform::host::Cursor* arrowCursor = nullptr;
    platform::host::Cursor* dragCursor = nullptr;
    qx::cfg::RealHandle scrollDeadZoneHandle = -1;
    PibCursor cursor;
    qx::input::KeyBindings defaultKeyboardBindings;

private:
    void updateEggdurance(u32 deviceFlags);
};

} // namespace pibwren::input
