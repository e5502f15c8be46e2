#pragma once
// What the input code asks of the game around it, kept narrow so that input
// sits below the game world and the game flow: the game world's state word
// (which changes what the inputs mean), whether the game flow is paused (the
// platform overlay is open) and unlocking an achievement. The game flow
// installs its implementation; without one the game counts as an unpaused
// menu and nothing is unlocked.
#include "qx/code/Types.h"

namespace pibwren::input {

class InputContext {
public:
    virtual ~InputContext() = default;
    virtual s32 getGameWorldState() const = 0;
    virtual bool isGamePaused() const = 0;
    // Unlocks the achievement by number and stores it at once.
    virtual void unlockAchievement(s32 achievement) = 0;
};

// Not owned; null removes it.
void setInputContext(InputContext* context);
InputContext* getInputContext();

// Through the context, with the defaults above.
s32 currentWorldState();
bool isGamePaused();

} // namespace pibwren::input
