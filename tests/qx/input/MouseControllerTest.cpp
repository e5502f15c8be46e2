#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "platform/gfx/Device.h"
#include "platform/host/Messages.h"
#include "platform/host/Window.h"
#include "platform/input/EventTranslator.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/input/MouseController.h"

using namespace platform::host;
using qx::input::MouseController;

namespace {

std::vector<u32> mousePassedOn;
s64 mouseBaseHandler(Window*, u32 message, u64, s64) {
    mousePassedOn.push_back(message);
    return 0;
}

class MouseTest : public testing::Test {
protected:
    void SetUp() override {
        window = createHeadlessWindow(880, 660, 200, 100);
        setMessageHandler(window, &mouseBaseHandler);
        mousePassedOn.clear();
        ASSERT_TRUE(MouseController::install(window, false));
    }
    void TearDown() override {
        MouseController::uninstall();
        EXPECT_EQ(getMessageHandler(window), &mouseBaseHandler);
        destroyWindow(window);
    }
    void send(u32 message, u64 wParam, s32 x = 0, s32 y = 0) {
        sendMessage(window, message, wParam, makePointParam(x, y));
    }
    // Feeds an SDL event through the translator, as the host's loop does.
    void sendEvent(const SDL_Event& e) {
        std::vector<platform::input::WindowMessage> out;
        platform::input::translateEvent(e, false, out);
        for (const auto& m : out) sendMessage(window, m.message, m.wParam, m.lParam);
    }
    Window* window = nullptr;
};

// Pointer events as SDL reports them: M a move (with the left button held
// when `held`), D/U the left button pressed/released, L the pointer leaving
// the window. While a button is held SDL keeps the pointer captured and
// reports positions outside the window; without one it reports them clamped
// to the window and then the leaving.
struct PointerEvent {
    char kind;
    s32 x = 0, y = 0;
    bool held = false;
};

SDL_Event sdlEvent(const PointerEvent& p) {
    SDL_Event e{};
    switch (p.kind) {
    case 'M':
        e.type = SDL_MOUSEMOTION;
        e.motion.x = p.x;
        e.motion.y = p.y;
        e.motion.state = p.held ? SDL_BUTTON_LMASK : 0;
        break;
    case 'D':
    case 'U':
        e.type = p.kind == 'D' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = p.x;
        e.button.y = p.y;
        break;
    default:
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_LEAVE;
        break;
    }
    return e;
}

} // namespace

TEST_F(MouseTest, PointerButtonsAndInside) {
    EXPECT_TRUE(MouseController::isConnected(0));
    EXPECT_FALSE(MouseController::isConnected(1));
    EXPECT_FALSE(MouseController::install(window, false));

    send(WM_MOUSEMOVE, 0, 100, 50);
    MouseController::update();
    auto& s = MouseController::getState(0);
    EXPECT_EQ(s.pointer.x, 100);
    EXPECT_EQ(s.pointer.y, 50);
    EXPECT_TRUE(s.pointer.inside);

    // Right and bottom edges are outside; negative positions too.
    struct Case { s32 x, y; bool inside; };
    for (Case c : {Case{879, 659, true}, Case{880, 10, false}, Case{10, 660, false}, Case{-1, 10, false}}) {
        send(WM_MOUSEMOVE, 0, c.x, c.y);
        MouseController::update();
        EXPECT_EQ(s.pointer.inside, c.inside) << c.x << "," << c.y;
        EXPECT_EQ(s.pointer.x, c.x);
    }

    // A double click counts as a press; buttons follow the move flags too.
    send(WM_LBUTTONDBLCLK, 0, 10, 10);
    MouseController::update();
    EXPECT_TRUE(s.left.pressed);
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 12, 12);
    MouseController::update();
    EXPECT_TRUE(s.left.down);
    EXPECT_TRUE(s.right.pressed);
    send(WM_LBUTTONUP, 0, 12, 12);
    send(WM_RBUTTONUP, 0, 12, 12);
    send(WM_MBUTTONDOWN, 0, 12, 12);
    MouseController::update();
    EXPECT_TRUE(s.left.released);
    EXPECT_TRUE(s.right.released);
    EXPECT_TRUE(s.middle.pressed);
    send(WM_MBUTTONUP, 0, 12, 12);
    MouseController::update();
    EXPECT_TRUE(s.middle.released);
    // Every message goes on to the window.
    EXPECT_EQ(mousePassedOn.size(), 11u);
}

TEST_F(MouseTest, AClickReleasedBeforeTheNextUpdateCountsOnce) {
    auto& s = MouseController::getState(0);
    struct Case {
        u32 down, up;
        qx::input::Button qx::input::MouseState::*button;
    };
    const Case cases[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, &qx::input::MouseState::left},
                          {WM_MBUTTONDOWN, WM_MBUTTONUP, &qx::input::MouseState::middle},
                          {WM_RBUTTONDOWN, WM_RBUTTONUP, &qx::input::MouseState::right}};
    for (const Case& c : cases) {
        send(c.down, 0, 40, 30);
        send(c.up, 0, 40, 30);
        MouseController::update();
        EXPECT_TRUE((s.*c.button).pressed) << c.down;
        EXPECT_EQ(s.pointer.x, 40);
        MouseController::update();
        EXPECT_TRUE((s.*c.button).released) << c.down;
        MouseController::update();
        EXPECT_FALSE((s.*c.button).down || (s.*c.button).pressed || (s.*c.button).released) << c.down;
    }
    // A press held across the update is one press, not two.
    send(WM_LBUTTONDOWN, 0, 40, 30);
    MouseController::update();
    send(WM_MOUSEMOVE, MK_LBUTTON, 41, 30);
    MouseController::update();
    EXPECT_TRUE(s.left.down);
    EXPECT_FALSE(s.left.pressed);
}

TEST_F(MouseTest, WheelStepsLastMessageWins) {
    struct Case { s32 delta; s32 steps; };
    for (Case c : {Case{60, 0}, Case{-240, -2}, Case{120, 1}, Case{-119, 0}}) {
        send(WM_MOUSEWHEEL, u64(u16(s16(c.delta))) << 16);
        MouseController::update();
        EXPECT_EQ(MouseController::getState(0).wheel, c.steps) << c.delta;
    }
    send(WM_MOUSEWHEEL, u64(u16(s16(240))) << 16);
    send(WM_MOUSEWHEEL, u64(u16(s16(-120))) << 16);
    MouseController::update();
    EXPECT_EQ(MouseController::getState(0).wheel, -1);
    MouseController::update();
    EXPECT_EQ(MouseController::getState(0).wheel, 0);
}

TEST_F(MouseTest, LeavingTheWindowMarksThePointerOutside) {
    send(WM_MOUSEMOVE, 0, 100, 100);
    MouseController::update();
    EXPECT_TRUE(MouseController::getState(0).pointer.inside);
    sendMessage(window, WM_MOUSELEAVE, 0, 0);
    MouseController::update();
    EXPECT_FALSE(MouseController::getState(0).pointer.inside);
    EXPECT_EQ(MouseController::getState(0).pointer.x, 100);
}

TEST_F(MouseTest, CursorFollowsVisibilityAndTheChosenCursor) {
    Cursor* arrow = MouseController::getArrowCursor();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(sendMessage(window, WM_SETCURSOR, 0, HTCLIENT), 1);
    EXPECT_EQ(getCursor(), arrow);
    EXPECT_TRUE(mousePassedOn.empty());
    MouseController::setCursorVisible(false);
    EXPECT_EQ(getCursor(), nullptr);
    MouseController::setCursor(arrow);  // kept, shown once visible again
    EXPECT_EQ(getCursor(), nullptr);
    MouseController::setCursorVisible(true);
    EXPECT_EQ(getCursor(), arrow);
    MouseController::setCursor(nullptr);
    EXPECT_EQ(getCursor(), nullptr);
    sendMessage(window, WM_SETCURSOR, 0, HTCLIENT);
    EXPECT_EQ(getCursor(), nullptr);
    MouseController::setCursor(arrow);
    // Not the client area: passed on.
    sendMessage(window, WM_SETCURSOR, 0, 2);
    EXPECT_EQ(mousePassedOn, (std::vector<u32>{WM_SETCURSOR}));
}

TEST_F(MouseTest, ClientRectFollowsMovesAndSizes) {
    setHeadlessClientArea(window, 0, 0, 400, 300);
    send(WM_SIZE, 0, 400, 300);
    send(WM_MOUSEMOVE, 0, 500, 100);
    MouseController::update();
    EXPECT_FALSE(MouseController::getState(0).pointer.inside);
}

// A window manager may give the fixed-size window another size and shape: the
// 880 x 660 picture is then fitted into the new client area with its shape
// kept and bars on the other sides, and the pointer maps through the same
// rectangle; on a bar it is off the picture, so a click there does nothing.
TEST_F(MouseTest, AfterTheWindowIsResizedThePointerLandsOnThePicture) {
    auto device = platform::gfx::Device::createNull(platform::gfx::DeviceSettings{});
    ASSERT_TRUE(device && device->open(nullptr));
    struct Case {
        s32 width, height;  // the new client area
        s32 x, y;           // a click there
        s32 gameX, gameY;
        bool inside;
    };
    const Case cases[] = {
        // Wider: the picture is 1024 x 768 from x 171, bars left and right.
        {1366, 768, 683, 384, 440, 330, true},   // the middle stays the middle
        {1366, 768, 171, 0, 0, 0, true},         // the picture's first pixel
        {1366, 768, 1194, 767, 879, 659, true},  // and its last
        {1366, 768, 170, 384, -1, 330, false},   // the left bar
        {1366, 768, 1195, 384, 880, 330, false}, // the right bar
        // Tiled tall: 633 x 475 from y 222, bars above and below.
        {633, 920, 316, 459, 439, 329, true},
        {633, 920, 632, 696, 878, 658, true},   // shrunk: the last pixel shown
        {633, 920, 316, 221, 439, -2, false},    // the top bar
        {633, 920, 316, 697, 439, 660, false},   // the bottom bar
        // Tiled flat: 240 x 180 from x 518.
        {1276, 180, 638, 90, 440, 330, true},
        {1276, 180, 517, 90, -4, 330, false},
        // The same shape, smaller: scaled, no bars.
        {440, 330, 110, 300, 220, 600, true},
        {440, 330, 440, 100, 880, 200, false},   // past its right edge
        {880, 660, 300, 200, 300, 200, true},    // back to its own size: unscaled
    };
    for (const Case& c : cases) {
        SDL_Event sized{};
        sized.type = SDL_WINDOWEVENT;
        sized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        sized.window.data1 = c.width;
        sized.window.data2 = c.height;
        setHeadlessClientArea(window, 200, 100, c.width, c.height);
        sendEvent(sized);
        sendEvent(sdlEvent({'D', c.x, c.y}));
        sendEvent(sdlEvent({'U', c.x, c.y}));
        MouseController::update();
        const auto& s = MouseController::getState(0);
        EXPECT_EQ(s.pointer.x, c.gameX) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        EXPECT_EQ(s.pointer.y, c.gameY) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        EXPECT_EQ(s.pointer.inside, c.inside) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
        EXPECT_TRUE(s.left.pressed);
        MouseController::update();
    }
    device->close();
}

TEST_F(MouseTest, SmallScreenEmulationTakesOnlyTheLowerScreen) {
    using qx::engine::renderer::Renderer;
    ASSERT_TRUE(Renderer::createInstance(true, false));
    setHeadlessClientArea(window, 0, 0, 512, 800);
    send(WM_SIZE, 0, 512, 800);
    struct Case { s32 x, y; bool inside; s32 gameX, gameY; };
    for (Case c : {Case{100, 415, false, 100, 415}, Case{100, 416, true, 50, 0}, Case{511, 799, true, 255, 191}}) {
        send(WM_LBUTTONDOWN, 0, c.x, c.y);
        MouseController::update();
        const auto& p = MouseController::getState(0).pointer;
        EXPECT_EQ(p.inside, c.inside) << c.y;
        EXPECT_EQ(p.x, c.gameX);
        EXPECT_EQ(p.y, c.gameY);
    }
    Renderer::destroyInstance();
}

TEST_F(MouseTest, PointerEndsOutsideAfterLeavingTheWindow) {
    using qx::engine::renderer::Renderer;
    struct Case {
        const char* name;
        bool smallScreen;
        std::vector<PointerEvent> events;
    };
    const Case cases[] = {
        {"drag out left, release outside", false,
         {{'M', 100, 100}, {'D', 100, 100}, {'M', 10, 100, true}, {'M', -40, 120, true}, {'U', -40, 120}, {'L'}}},
        {"drag out bottom right, release before the leaving", false,
         {{'D', 800, 600}, {'M', 900, 700, true}, {'U', 900, 700}}},
        {"leave without a button", false, {{'M', 100, 100}, {'M', 879, 300}, {'L'}}},
        {"small screen: drag out below the lower screen", true,
         {{'D', 100, 500}, {'M', 100, 810, true}, {'U', 100, 810}}},
        {"small screen: drag out beside the lower screen", true,
         {{'D', 100, 500}, {'M', 530, 600, true}, {'U', 530, 600}, {'L'}}},
    };
    for (const Case& c : cases) {
        if (c.smallScreen) {
            ASSERT_TRUE(Renderer::createInstance(true, false));
            setHeadlessClientArea(window, 0, 0, 512, 800);
            send(WM_SIZE, 0, 512, 800);
        }
        send(WM_MOUSEMOVE, 0, 100, 500);
        MouseController::update();
        ASSERT_TRUE(MouseController::getState(0).pointer.inside) << c.name;
        for (const PointerEvent& e : c.events) sendEvent(sdlEvent(e));
        MouseController::update();
        MouseController::update();  // a click pressed and released in one frame is down for that frame
        const auto& s = MouseController::getState(0);
        EXPECT_FALSE(s.pointer.inside) << c.name;
        EXPECT_FALSE(s.left.down) << c.name;
        if (c.smallScreen) {
            Renderer::destroyInstance();
            setHeadlessClientArea(window, 0, 0, 880, 660);
            send(WM_SIZE, 0, 880, 660);
        }
    }
}
