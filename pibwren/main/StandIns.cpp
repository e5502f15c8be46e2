/*
 * Records why the menu was entered, then moves the flow straight to state 4.
 */
#include "pibwren/main/StandIns.h"

#include "pibwren/main/GameFlow.h"

namespace pibwren::main {

void MenuStandIn::enter(s32 reason) {
    lastEntryReason = reason;
    flow_.setState(GameFlow::STATE_MENU);
}

} // namespace pibwren::main
