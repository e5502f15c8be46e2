#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/host/DisplayCheck.h"
#include "tests/support/VirtualDisplay.h"

using namespace platform::host;

namespace {

// Sets or unsets an environment variable for the test's time.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = ::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

// What the user asked for in SDL_VIDEODRIVER against the driver SDL took.
TEST(DisplayCheck, AnInvisibleDriverCountsOnlyWhenAskedFor) {
    const struct {
        const char* asked; // null: not set
        const char* chosen; // null: SDL's video did not start
        bool noDisplay;
    } cases[] = {
        {nullptr, "x11", false},
        {nullptr, "wayland", false},
        {nullptr, "offscreen", true},
        {nullptr, "dummy", true},
        {"", "offscreen", true},
        {"x11", "offscreen", true},
        {"wayland", "dummy", true},
        {"offscreen", "offscreen", false},
        {"dummy", "dummy", false},
        {"OFFSCREEN", "offscreen", false},
        {"x11,offscreen", "offscreen", false},
        {"x11,wayland", "offscreen", true},
        {"dummy", "offscreen", true},
        {"x11", "x11", false},
        {nullptr, nullptr, false},
        {"x11", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lacksDisplay(c.asked, c.chosen), c.noDisplay)
            << "SDL_VIDEODRIVER " << (c.asked ? c.asked : "(not set)") << ", chosen "
            << (c.chosen ? c.chosen : "(none)");
}

// The whole check in the environments a player starts the game from, SDL
// choosing for real.
TEST(DisplayCheck, TheEnvironmentsAGameIsStartedFrom) {
    qx::test::VirtualDisplay server;
    const std::string goesOn; // no message
    const std::string noDisplay = "Pibwren: there is no display to open the game's window on (DISPLAY is not set, "
                                  "WAYLAND_DISPLAY is not set); start the game in a desktop session, where DISPLAY "
                                  "or WAYLAND_DISPLAY names the display";
    const struct {
        const char* what;
        std::optional<std::string> driver, display;
        std::string expected; // empty: the game goes on
    } cases[] = {
        {"over ssh or on a console", std::nullopt, std::nullopt, noDisplay},
        {"the tests and input scripts", "offscreen", std::nullopt, goesOn},
        {"asked for no video at all", "dummy", std::nullopt, goesOn},
        // SDL's own start fails; the window's start says so as before.
        {"asked for X without a display", "x11", std::nullopt, goesOn},
        {"an X display that is gone", std::nullopt, ":9876",
         "Pibwren: there is no display to open the game's window on (DISPLAY=:9876 cannot be opened, "
         "WAYLAND_DISPLAY is not set); start the game in a desktop session, where DISPLAY or WAYLAND_DISPLAY "
         "names the display"},
        {"a desktop session", std::nullopt, server.name(), goesOn},
    };
    const ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    for (const auto& c : cases) {
        if (c.display && c.display->empty())
            continue; // no Xvfb here
        const ScopedVariable driver("SDL_VIDEODRIVER", c.driver);
        const ScopedVariable display("DISPLAY", c.display);
        EXPECT_EQ(checkDisplay("Pibwren"), c.expected) << c.what;
    }
}
