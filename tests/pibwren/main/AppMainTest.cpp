/*
 * Checks that AppMain ignores every call until init succeeds. After that, init has readied the
 * paths, set the texture power-of-two switch and made the global GameFlow, and later updates and
 * activation and overlay events go to that flow.
 */
#include <gtest/gtest.h>

#include "pibwren/main/AppMain.h"
#include "pibwren/main/GameFlow.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/renderer/Texture.h"

using namespace pibwren::main;

TEST(AppMainTest, ForwardsToTheGameFlowOnceItExists) {
    AppMain app(false, false, false, 0, pibwren::levels::LevelID());
    // Nothing exists yet: every call is ignored.
    app.update(0.016f);
    app.render();
    app.onAppDeactivated();
    app.onOverlayActivated();
    EXPECT_EQ(app.getGameFlow(), nullptr);

    ASSERT_TRUE(app.init());
    EXPECT_TRUE(pibwren::utils::arePathsReady());
    EXPECT_TRUE(qx::engine::renderer::Texture::getPowerOfTwoSwitch());
    GameFlow* flow = app.getGameFlow();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(GameFlow::getInstance(), flow);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU_ENTRY);
    // A single update moves the flow from menu entry to the menu.
    app.update(0.016f);
    EXPECT_EQ(flow->getState(), GameFlow::STATE_MENU);

    app.onAppDeactivated();
    EXPECT_FALSE(flow->active);
    app.onAppActivated();
    EXPECT_TRUE(flow->active);
    app.onOverlayActivated();
    EXPECT_TRUE(flow->paused);
    app.onOverlayDeactivated();
    EXPECT_FALSE(flow->paused);
    // Init set this static switch, so clearing it keeps later tests in the same process from
    // inheriting it.
    qx::engine::renderer::Texture::setPowerOfTwoSwitch(false);
}
