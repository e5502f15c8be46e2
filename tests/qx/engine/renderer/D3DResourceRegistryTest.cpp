#include "qx/engine/renderer/D3DResource.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

using namespace qx::engine::renderer;

namespace {

std::vector<std::string> g_log;

struct Logged : D3DResource {
    explicit Logged(std::string n) : name(std::move(n)) { D3DResourceRegistry::registerResource(this); }
    ~Logged() { D3DResourceRegistry::unregisterResource(this); }
    void onDeviceCreated() override { g_log.push_back("created " + name); }
    void onDeviceLost() override { g_log.push_back("lost " + name); }
    void onDeviceReset() override { g_log.push_back("reset " + name); }
    void onDeviceDestroyed() override { g_log.push_back("destroyed " + name); }
    std::string name;
};

// Recreates a child object during reset and drops it during loss, as a
// render target does with its texture.
struct Recreating : Logged {
    Recreating() : Logged("owner") {}
    void onDeviceReset() override {
        Logged::onDeviceReset();
        child = std::make_unique<Logged>("child");
    }
    void onDeviceLost() override {
        Logged::onDeviceLost();
        child.reset();
    }
    std::unique_ptr<Logged> child;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        base = D3DResourceRegistry::getCount();
    }
    size_t base = 0;
};

} // namespace

TEST_F(RegistryTest, CreatedAndResetOldestFirstLostAndDestroyedNewestFirst) {
    Logged a("a"), b("b"), c("c");
    D3DResourceRegistry::onDeviceCreated();
    D3DResourceRegistry::onDeviceReset();
    D3DResourceRegistry::onDeviceLost();
    D3DResourceRegistry::onDeviceDestroyed();
    const std::vector<std::string> expected = {"created a", "created b", "created c", "reset a",     "reset b",
                                               "reset c",   "lost c",    "lost b",    "lost a",      "destroyed c",
                                               "destroyed b", "destroyed a"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(RegistryTest, UnregisteringUnknownObjectsChangesNothing) {
    Logged stranger("x");
    D3DResourceRegistry::unregisterResource(&stranger);
    EXPECT_EQ(D3DResourceRegistry::getCount(), base);
    D3DResourceRegistry::unregisterResource(&stranger);  // already gone
    D3DResourceRegistry::unregisterResource(nullptr);
    EXPECT_EQ(D3DResourceRegistry::getCount(), base);
    {
        Logged a("a");
        EXPECT_EQ(D3DResourceRegistry::getCount(), base + 1);
    }
    EXPECT_EQ(D3DResourceRegistry::getCount(), base);
}

TEST_F(RegistryTest, ObjectsMayComeAndGoDuringABroadcast) {
    Logged before("before");
    Recreating owner;
    Logged after("after");
    D3DResourceRegistry::onDeviceReset();  // the child registers mid-broadcast and does not hear this reset
    EXPECT_EQ(g_log, (std::vector<std::string>{"reset before", "reset owner", "reset after"}));
    EXPECT_EQ(D3DResourceRegistry::getCount(), base + 4);
    g_log.clear();
    D3DResourceRegistry::onDeviceLost();  // the child, newest, hears it first; the owner then frees it
    EXPECT_EQ(g_log, (std::vector<std::string>{"lost child", "lost after", "lost owner", "lost before"}));
    EXPECT_EQ(D3DResourceRegistry::getCount(), base + 3);
    g_log.clear();
    // The owner frees the child while the broadcast still has it ahead.
    D3DResourceRegistry::onDeviceReset();
    g_log.clear();
    struct Killer : Logged {
        Killer(std::unique_ptr<Logged>& victim) : Logged("killer"), victim(victim) {}
        void onDeviceLost() override {
            Logged::onDeviceLost();
            victim.reset();
        }
        std::unique_ptr<Logged>& victim;
    };
    auto victim = std::make_unique<Logged>("victim");
    Killer killer(victim);  // newer, so it hears loss first and frees the victim
    D3DResourceRegistry::onDeviceLost();
    EXPECT_EQ(g_log.front(), "lost killer");
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "lost victim"), 0);
    EXPECT_EQ(D3DResourceRegistry::getCount(), base + 4);  // before, owner, after, killer (child went with the loss)
}
