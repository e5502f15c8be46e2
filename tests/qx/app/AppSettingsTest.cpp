/*
 * Checks the AppSettings defaults and the rules that size the window. Width and height options are
 * clamped between the minimum size and the allowed aspect ratios, emulation modes impose fixed
 * layouts, and each mode maps to a platform id. applyWindowSettings runs the application's layout
 * hook before the options. gameSettings builds the base most cases start from, and options parses
 * the arguments as if they followed an executable name.
 */
#include <gtest/gtest.h>

#include "qx/app/AppSettings.h"
#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"

using namespace qx::app;

namespace {

// The base is 880x660 windowed with an 800x600 minimum and both aspect limits on; the expected
// numbers below come from these.
AppSettings gameSettings() {
    AppSettings s;
    s.window.windowedWidth = 880;
    s.window.windowedHeight = 660;
    s.window.minWidth = 800;
    s.window.minHeight = 600;
    s.window.maxRenderWidth = 1280;
    s.window.maxRenderHeight = 1024;
    s.window.limitWide = true;
    s.window.limitNarrow = true;
    return s;
}

// "exe" is put first so the options sit where they would follow the program name in argv.
CommandLine options(std::vector<const char*> args) {
    args.insert(args.begin(), "exe");
    return CommandLine::parseArguments(static_cast<s32>(args.size()), args.data(), "--");
}

} // namespace

TEST(AppSettings, Defaults) {
    AppSettings s;
    EXPECT_EQ(s.region, 2);
    EXPECT_EQ(s.applicationName, "Quorrin Application");
    EXPECT_EQ(s.versionText, "undef");
    EXPECT_EQ(s.assetFolder, "/win");
    EXPECT_EQ(s.extraOption, 1);
    EXPECT_TRUE(s.window.windowed);
    EXPECT_EQ(s.window.windowedWidth, 800);
    EXPECT_EQ(s.window.minHeight, 600);
    // Copies share the factory.
    AppSettings withFactory(std::make_shared<AppSystems>());
    AppSettings copy = withFactory;
    EXPECT_EQ(copy.systems, withFactory.systems);
}

TEST(AppSettings, DisplayOptionsAreClampedToTheAspectLimits) {
    struct Case { std::vector<const char*> args; s32 width, height; };
    // With both limits on, the width stays between 4:3 and 16:9 of the height. 2000 at height 600
    // falls to 600*16/9 = 1066, 700 at height 900 rises to 900*4/3 = 1200, and a width that is not
    // a number changes nothing.
    const Case cases[] = {
        {{"--width", "2000", "--height", "600"}, 1066, 600},
        {{"--width", "700", "--height", "900"}, 1200, 900},
        {{"--height", "700"}, 933, 700},           // width raised to the minimum, then 4:3
        {{"--width", "1024", "--height", "768"}, 1024, 768},
        {{}, 880, 660},                             // no option: unchanged
        {{"--width", "abc"}, 880, 660},
    };
    for (const Case& c : cases) {
        AppSettings s = gameSettings();
        applyDisplayOptions(s, options(c.args));
        EXPECT_EQ(s.window.windowedWidth, c.width);
        EXPECT_EQ(s.window.windowedHeight, c.height);
        // Where an option changed the size, the full-screen size is set to match.
        if (!c.args.empty() && c.width != 880) {
            EXPECT_EQ(s.window.fullscreenWidth, c.width);
            EXPECT_EQ(s.window.fullscreenHeight, c.height);
        }
    }
    // Not in emulation modes.
    AppSettings s = gameSettings();
    s.emulationMode = 3;
    applyDisplayOptions(s, options({"--width", "1000"}));
    EXPECT_EQ(s.window.windowedWidth, 880);
}

TEST(AppSettings, ClampWindowSize) {
    WindowSettings w;
    w.limitWide = true;
    // With only limitWide on, 2560 at height 1080 falls to 1080*16/9 = 1920, and 100x100 rises to
    // the default 800x600 minimum.
    EXPECT_EQ(clampWindowSize(w, 1920, 1080), (Size{1920, 1080}));  // exactly 16:9 stays
    EXPECT_EQ(clampWindowSize(w, 2560, 1080), (Size{1920, 1080}));
    EXPECT_EQ(clampWindowSize(w, 100, 100), (Size{800, 600}));
    w.limitWide = false;
    w.limitNarrow = true;
    EXPECT_EQ(clampWindowSize(w, 800, 600), (Size{800, 600}));
    // With only limitNarrow on, 800 at height 1000 widens to 1000*4/3 = 1333.
    EXPECT_EQ(clampWindowSize(w, 800, 1000), (Size{1333, 1000}));
}

TEST(AppSettings, EmulationLayouts) {
    AppSettings phone = gameSettings();
    phone.emulationMode = 4;
    phone.portrait = true;
    phone.ios2xMode = true;
    // Mode 4 in portrait with ios2xMode gives 640x960 for the window, the minimum and the render
    // maximum alike. It zeroes the full-screen size and turns both limits off.
    applyEmulationLayout(phone);
    EXPECT_EQ(phone.window.windowedWidth, 640);
    EXPECT_EQ(phone.window.windowedHeight, 960);
    EXPECT_EQ(phone.window.minWidth, 640);
    EXPECT_EQ(phone.window.minHeight, 960);
    EXPECT_EQ(phone.window.maxRenderWidth, 640);
    EXPECT_EQ(phone.window.maxRenderHeight, 960);
    EXPECT_EQ(phone.window.fullscreenWidth, 0);
    EXPECT_EQ(phone.window.fullscreenHeight, 0);
    EXPECT_FALSE(phone.window.limitWide);
    EXPECT_FALSE(phone.window.limitNarrow);

    struct Case { s32 mode; bool portrait; s32 w, h; };
    // Mode 5 swaps width and height in portrait.
    const Case cases[] = {{1, false, 512, 800}, {2, false, 512, 800}, {3, false, 640, 456},
                          {4, false, 480, 320}, {5, false, 1024, 768}, {5, true, 768, 1024}};
    for (const Case& c : cases) {
        AppSettings s = gameSettings();
        s.emulationMode = c.mode;
        s.portrait = c.portrait;
        applyEmulationLayout(s);
        EXPECT_EQ(s.window.windowedWidth, c.w) << c.mode;
        EXPECT_EQ(s.window.windowedHeight, c.h) << c.mode;
    }
    // Mode 0 leaves every window setting as gameSettings made it.
    AppSettings none = gameSettings();
    applyEmulationLayout(none);
    EXPECT_EQ(none.window.windowedWidth, 880);
    EXPECT_TRUE(none.window.limitWide);
    EXPECT_EQ(none.window.maxRenderWidth, 1280);
}

TEST(AppSettings, PlatformId) {
    // Modes 1 to 5 map to ids 2, 3, 1, 6 and 7; any other mode gives 0.
    const std::pair<s32, s32> cases[] = {{1, 2}, {2, 3}, {3, 1}, {4, 6}, {5, 7}, {0, 0}, {6, 0}, {-1, 0}};
    for (auto [mode, id] : cases) {
        setPlatformId(mode);
        EXPECT_EQ(getPlatformId(), id) << mode;
    }
}

namespace {
struct WideningApp : AppInterface {
    Size seenDesktop;
    void adjustWindowSettings(WindowSettings& w, Size desktop) override {
        seenDesktop = desktop;
        w.windowedWidth = 1000;
    }
    bool init() override { return true; }
    void update(f32) override {}
    void render() override {}
};
} // namespace

TEST(AppSettings, ApplyWindowSettingsRunsLayoutHookThenOptions) {
    AppSettings s = gameSettings();
    WideningApp app;
    // The hook sets the width to 1000 first. --height 900 is then applied alone, and the clamp
    // raises the width to 900*4/3 = 1200.
    applyWindowSettings(s, &app, {1920, 1080}, options({"--height", "900"}));
    EXPECT_EQ(app.seenDesktop, (Size{1920, 1080}));
    // The hook's width is replaced: the option's clamp raises the missing width.
    EXPECT_EQ(s.window.windowedWidth, 1200);
    EXPECT_EQ(s.window.windowedHeight, 900);

    AppSettings t = gameSettings();
    // With no options, the width of 1000 that the hook set stays.
    applyWindowSettings(t, &app, {1920, 1080}, options({}));
    EXPECT_EQ(t.window.windowedWidth, 1000);
}
