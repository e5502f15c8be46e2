/*
 * Tests the null graphics device and a few free helpers by asserting on results that can be
 * observed. Each device test builds a 16x8 device through Device::createNull and, where events
 * matter, opens it with an EventLog handler so the whole order of notifications can be compared at
 * once. Opening and closing also set and clear the process-wide currentDevice(). The remaining
 * tests check lock bounds and written-range tracking, recorded draws, clears limited to the
 * viewport, viewport validation, objects that outlive their device, and the stride, primitive
 * count and picture-fit calculations.
 */
#include "platform/gfx/Device.h"
#include "platform/gfx/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace platform::gfx;

namespace {

// Stores each notification as text so a test can compare a whole sequence with one equality check;
// setting failReset makes onDeviceReset return false, which the failed-reset test expects to abort
// open.
struct EventLog : DeviceEventHandler {
    std::vector<std::string> events;
    bool failReset = false;
    void onDeviceCreated(Device&) override { events.push_back("created"); }
    bool onDeviceReset(Device& d) override {
        // Puts the back-buffer size in the text, so the log shows which size was in effect when
        // each reset was raised.
        events.push_back("reset " + std::to_string(d.backBufferWidth()) + "x" + std::to_string(d.backBufferHeight()));
        return !failReset;
    }
    void onDeviceLost(Device&) override { events.push_back("lost"); }
    void onDeviceDestroyed(Device&) override { events.push_back("destroyed"); }
};

// Builds a 16x8 back buffer; the readPixels tests rely on this, so px[y * 16 + x] is the pixel at
// column x, row y.
DeviceSettings small() {
    DeviceSettings s;
    s.width = 16;
    s.height = 8;
    return s;
}

}  // namespace

// Opening gives created plus a reset at 16x8. Each real change (resize, fullscreen,
// raiseLostAndReset) gives a lost/reset pair at 32x24, and close gives lost then destroyed.
TEST(NullDevice, LifecycleRaisesEventsInOrder) {
    auto device = Device::createNull(small());
    EventLog log;
    EXPECT_EQ(currentDevice(), nullptr);
    ASSERT_TRUE(device->open(&log));
    EXPECT_EQ(currentDevice(), device.get());
    EXPECT_TRUE(device->resizeBackBuffer(32, 24));
    EXPECT_TRUE(device->resizeBackBuffer(32, 24));  // unchanged: no events
    EXPECT_TRUE(device->setFullscreen(true));
    EXPECT_TRUE(device->raiseLostAndReset());
    device->close();
    EXPECT_EQ(currentDevice(), nullptr);
    const std::vector<std::string> expected = {"created", "reset 16x8",  "lost", "reset 32x24", "lost",
                                               "reset 32x24", "lost", "reset 32x24", "lost", "destroyed"};
    EXPECT_EQ(log.events, expected);
    // The back buffer keeps the last size it was given, even after close.
    EXPECT_EQ(device->getBackBuffer()->width(), 32u);
}

TEST(NullDevice, BackBufferTakesTheNearestOfferedSampleCount) {
    DeviceSettings settings = small();
    settings.multisample = 4;
    auto device = Device::createNull(settings);
    // The cast reaches the null-specific caps, so the test can change which sample counts the
    // device offers.
    auto& null = static_cast<NullDevice&>(*device);
    EventLog log;
    // Offering none, the device lowers every wish to no multisampling.
    ASSERT_TRUE(device->open(&log));
    // The wish of 4 is lowered to 0 at open, because the default caps offer no counts.
    EXPECT_EQ(device->backBufferMultisample(), 0u);
    EXPECT_EQ(device->getBackBuffer()->multisample(), 0u);

    // Bit n of sampleCounts offers a count of n, so this offers only 2 and 4.
    null.mutableCaps().sampleCounts = (1u << 2) | (1u << 4);
    // Each wish drops to the largest offered count not above it, or to 0 when none fits: 3 gives
    // 2, 8 and 1000 give 4, and 1 gives 0 because bit 1 is clear.
    const std::pair<u32, u32> lowered[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {8, 4}, {1000, 4}};
    for (const auto& [wanted, offered] : lowered) EXPECT_EQ(device->supportedMultisample(wanted), offered) << wanted;
    // A wish of 1 passes the check even though it is lowered to 0, while 3 fails because bit 3 is
    // clear.
    EXPECT_TRUE(device->checkMultisample(1));
    EXPECT_FALSE(device->checkMultisample(3));

    // The device starts at 0 samples. 8 lowers to 4, a change, so lost and reset are raised. 5
    // also lowers to 4, no change, no events. 2 changes it to 2, 1 lowers to 0 (another change),
    // and 0 leaves it at 0.
    struct Step {
        u32 wanted, samples;
        bool reset;
    } steps[] = {{8, 4, true}, {5, 4, false}, {2, 2, true}, {1, 0, true}, {0, 0, false}};
    for (const Step& st : steps) {
        log.events.clear();
        EXPECT_TRUE(device->setMultisample(st.wanted));
        EXPECT_EQ(device->backBufferMultisample(), st.samples) << st.wanted;
        EXPECT_EQ(device->getBackBuffer()->multisample(), st.samples) << st.wanted;
        // The depth-stencil surface is rebuilt with the same count as the back buffer.
        EXPECT_EQ(device->getDepthStencilSurface()->multisample(), st.samples) << st.wanted;
        EXPECT_EQ(log.events.size(), st.reset ? 2u : 0u) << st.wanted;
    }
    // Render targets are refused a count that is not offered.
    EXPECT_FALSE(device->createRenderTarget(4, 4, Format::A8R8G8B8, 3, false));
    EXPECT_EQ(device->createRenderTarget(4, 4, Format::A8R8G8B8, 4, false)->multisample(), 4u);
}

// Open raises created and then a reset that reports failure, so open returns false, leaves the
// device closed and sets no current device.
TEST(NullDevice, FailedResetClosesTheDevice) {
    auto device = Device::createNull(small());
    EventLog log;
    log.failReset = true;
    EXPECT_FALSE(device->open(&log));
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(currentDevice(), nullptr);
}

TEST(NullDevice, BufferLocksReadAndWriteRealBytes) {
    auto device = Device::createNull(small());
    // Default-pool objects are counted while they live; dropping the last handle at vb.reset()
    // takes the count back to 0.
    auto vb = device->createVertexBuffer(64, UsageDynamic | UsageWriteOnly, FvfXyz, Pool::Default);
    ASSERT_TRUE(vb);
    EXPECT_EQ(device->liveDefaultPoolObjects(), 1u);
    // Locks 4 bytes starting at offset 8 and returns a pointer into the buffer's own storage.
    auto* p = static_cast<u8*>(vb->lock(8, 4));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vb->lock(0, 0), nullptr);  // already locked
    std::memcpy(p, "abcd", 4);
    EXPECT_TRUE(vb->unlock());
    // A second unlock fails, because no lock is held.
    EXPECT_FALSE(vb->unlock());
    EXPECT_EQ(std::memcmp(vb->data() + 8, "abcd", 4), 0);
    // 60 + 8 = 68 runs past the 64-byte buffer, so the lock is refused.
    EXPECT_EQ(vb->lock(60, 8), nullptr);  // past the end
    // A start past the end is refused even with a size of 0.
    EXPECT_EQ(vb->lock(65, 0), nullptr);
    vb.reset();
    EXPECT_EQ(device->liveDefaultPoolObjects(), 0u);
    // A zero-length buffer cannot be created.
    EXPECT_EQ(device->createVertexBuffer(0, 0, 0, Pool::Managed), nullptr);
}

TEST(NullDevice, TexturesKeepTheirLevels) {
    auto device = Device::createNull(small());
    // A level count of 0 asks for the full chain, halving down to 1x1.
    auto tex = device->createTexture(8, 4, 0, 0, Format::A8R8G8B8, Pool::Managed);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->levelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    LockedRect r;
    ASSERT_TRUE(tex->lockRect(0, r));
    // The pitch is 8 pixels of 4 bytes each in A8R8G8B8.
    EXPECT_EQ(r.pitch, 32);
    // With 8 u32 per row, index 8 + 3 is column 3 of row 1; the read-only lock below finds it at
    // the same place.
    static_cast<u32*>(r.bits)[8 + 3] = 0x80FF0000u;
    EXPECT_TRUE(tex->unlockRect(0));
    ASSERT_TRUE(tex->lockRect(0, r, LockReadOnly));
    EXPECT_EQ(static_cast<u32*>(r.bits)[11], 0x80FF0000u);
    tex->unlockRect(0);
    // Levels run from 0 to 3, so level 4 does not exist.
    EXPECT_FALSE(tex->lockRect(4, r));
    EXPECT_EQ(tex->getSurfaceLevel(3)->width(), 1u);

    auto target = device->createTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_TRUE(target);
    // A render target in the default pool cannot be locked for the CPU.
    EXPECT_FALSE(target->lockRect(0, r));
    // Render-target usage is refused in the managed pool, and a zero width is refused in any pool.
    EXPECT_EQ(device->createTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Managed), nullptr);
    EXPECT_EQ(device->createTexture(0, 8, 1, 0, Format::A8R8G8B8, Pool::Managed), nullptr);
}

TEST(NullDevice, LocksCollectWhatWasWrittenForUpload) {
    // Buffers: the written byte ranges since the last take, read-only locks
    // and failed locks add nothing.
    auto device = Device::createNull(small());
    auto vb = device->createVertexBuffer(64, UsageDynamic, FvfXyz, Pool::Default);
    EXPECT_TRUE(vb->takeWritten().empty());
    ASSERT_TRUE(vb->lock(8, 4));
    vb->unlock();
    ASSERT_TRUE(vb->lock(40, 8));
    vb->unlock();
    ASSERT_TRUE(vb->lock(0, 0, LockReadOnly));
    vb->unlock();
    EXPECT_EQ(vb->lock(60, 8), nullptr);
    // The writes [8,12) and [40,48) are merged into one span from the lowest start to the highest
    // end, including the gap between them.
    const ByteRange written = vb->takeWritten();
    EXPECT_EQ(written.begin, 8u);
    EXPECT_EQ(written.end, 48u);
    EXPECT_TRUE(vb->takeWritten().empty());
    ASSERT_TRUE(vb->lock(16, 0, LockDiscard));  // to the end
    vb->unlock();
    // A size of 0 reaches to the end, so the span ends at the buffer size, 64.
    EXPECT_EQ(vb->takeWritten().end, 64u);

    // Textures: a locked rectangle points at its own first pixel; the
    // written rectangles of a level add up.
    auto tex = device->createTexture(8, 4, 1, 0, Format::A8R8G8B8, Pool::Managed);
    // Rects are left, top, right, bottom with right and bottom exclusive, so {0,0,8,4} is the
    // whole 8x4 level.
    struct Case {
        Rect rect;
        bool locks;
    };
    // Refused cases: negative left, right 9 past width 8, bottom 5 past height 4, zero width (3 to
    // 3), and right before left (4 > 2).
    const Case cases[] = {
        {{2, 1, 5, 3}, true},   {{0, 0, 8, 4}, true},   {{7, 3, 8, 4}, true},  {{-1, 0, 2, 2}, false},
        {{0, 0, 9, 4}, false},  {{0, 2, 8, 5}, false},  {{3, 1, 3, 2}, false},  {{4, 2, 2, 3}, false},
    };
    for (const Case& c : cases) {
        LockedRect r;
        ASSERT_EQ(tex->lockRect(0, r, LockNone, &c.rect), c.locks)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
        if (!c.locks) continue;
        *static_cast<u32*>(r.bits) = 0xFF000000u | u32(c.rect.top * 8 + c.rect.left);
        EXPECT_EQ(r.pitch, 32);
        tex->unlockRect(0);
        // Taking the written rect after every case clears it, so each case sees only its own
        // rectangle.
        const Rect got = tex->getSurfaceLevel(0)->takeWritten();
        EXPECT_EQ(got, c.rect);
        LockedRect all;
        ASSERT_TRUE(tex->lockRect(0, all, LockReadOnly));
        EXPECT_EQ(static_cast<u32*>(all.bits)[c.rect.top * 8 + c.rect.left], 0xFF000000u | u32(c.rect.top * 8 + c.rect.left));
        tex->unlockRect(0);
    }
    const Rect a{1, 0, 3, 1}, b{5, 2, 6, 4};
    LockedRect r;
    ASSERT_TRUE(tex->lockRect(0, r, LockNone, &a));
    tex->unlockRect(0);
    ASSERT_TRUE(tex->lockRect(0, r, LockNone, &b));
    tex->unlockRect(0);
    // The two writes add up to their bounding box, {1,0,3,1} and {5,2,6,4} giving {1,0,6,4}, and
    // taking it leaves an empty Rect.
    EXPECT_EQ(tex->getSurfaceLevel(0)->takeWritten(), (Rect{1, 0, 6, 4}));
    EXPECT_EQ(tex->getSurfaceLevel(0)->takeWritten(), Rect{});
}

TEST(NullDevice, ResetAndCloseDropTheEffectProgram) {
    EventLog log;
    auto device = Device::createNull(small());
    ASSERT_TRUE(device->open(&log));
    ProgramPtr program = device->createProgram("vertex", "fragment", nullptr);
    ASSERT_TRUE(program);
    device->setProgram(program);
    // A reset drops the bound program, so it must be set again afterwards; close drops it too.
    ASSERT_TRUE(device->raiseLostAndReset());
    EXPECT_EQ(device->getProgram(), nullptr);
    device->setProgram(program);
    device->close();
    EXPECT_EQ(device->getProgram(), nullptr);
}

TEST(NullDevice, RecordsDrawsWithStatesAndVertices) {
    auto device = Device::createNull(small());
    ASSERT_TRUE(device->open(nullptr));
    // 64 bytes at a stride of 16 for position plus colour hold 4 vertices, which the 16 floats
    // below fill.
    auto vb = device->createVertexBuffer(4 * 16, 0, FvfXyz | FvfDiffuse, Pool::Default);
    auto* v = static_cast<f32*>(vb->lock(0, 0));
    for (int i = 0; i < 16; ++i) v[i] = f32(i);
    vb->unlock();
    device->setStreamSource(0, vb, 0, 16);
    device->setFvf(FvfXyz | FvfDiffuse);
    device->setRenderState(RenderState::SrcBlend, BlendSrcAlpha);
    Matrix world;
    world.m[3][0] = 5;
    device->setTransform(Transform::World, world);

    EXPECT_FALSE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));  // outside a scene
    ASSERT_TRUE(device->beginScene());
    // A strip of 2 triangles needs 4 vertices, so starting at 0 uses exactly the whole buffer.
    EXPECT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
    EXPECT_FALSE(device->drawPrimitive(Primitive::TriangleStrip, 1, 2));  // reads past the buffer
    EXPECT_FALSE(device->present());                                      // inside a scene
    EXPECT_TRUE(device->endScene());
    EXPECT_TRUE(device->present());

    auto& null = static_cast<NullDevice&>(*device);
    // Only the draw that succeeded inside a scene is recorded; refused draws leave nothing.
    ASSERT_EQ(null.draws().size(), 1u);
    const DrawRecord& d = null.draws()[0];
    EXPECT_EQ(d.type, Primitive::TriangleStrip);
    EXPECT_EQ(d.vertexCount, 4u);
    // The draw keeps the world transform and render states as they were at draw time.
    EXPECT_EQ(d.world.m[3][0], 5.0f);
    EXPECT_EQ(d.renderStates[u32(RenderState::SrcBlend)], u32(BlendSrcAlpha));
    ASSERT_EQ(d.vertices.size(), 64u);
    // The recorded vertex bytes are a copy of the 4 vertices the draw read.
    EXPECT_EQ(std::memcmp(d.vertices.data(), vb->data(), 64), 0);

    // Without vertex data the draw is still recorded, its bytes are not.
    null.setRecordVertexData(false);
    ASSERT_TRUE(device->beginScene());
    EXPECT_TRUE(device->drawPrimitive(Primitive::TriangleStrip, 0, 2));
    ASSERT_TRUE(device->endScene());
    ASSERT_EQ(null.draws().size(), 2u);
    EXPECT_EQ(null.draws()[1].vertexCount, 4u);
    EXPECT_TRUE(null.draws()[1].vertices.empty());
}

TEST(NullDevice, IndexedDrawsCheckEveryIndex) {
    auto device = Device::createNull(small());
    ASSERT_TRUE(device->open(nullptr));
    // 48 bytes at a 12-byte position stride hold vertices 0 to 3; the index buffer holds six
    // 16-bit indices.
    auto vb = device->createVertexBuffer(4 * 12, 0, FvfXyz, Pool::Default);
    auto ib = device->createIndexBuffer(6 * 2, 0, Pool::Managed);
    auto* idx = static_cast<u16*>(ib->lock(0, 0));
    const u16 good[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(idx, good, sizeof good);
    ib->unlock();
    device->setStreamSource(0, vb, 0, 12);
    device->setIndices(ib);
    device->beginScene();
    EXPECT_TRUE(device->drawIndexedPrimitive(Primitive::TriangleList, 0, 0, 4, 0, 2));
    EXPECT_FALSE(device->drawIndexedPrimitive(Primitive::TriangleList, 1, 0, 4, 0, 2));  // index 3 + 1 is outside
    // Starting three indices in, two triangles would need indices 3 to 8, but only six exist.
    EXPECT_FALSE(device->drawIndexedPrimitive(Primitive::TriangleList, 0, 0, 4, 3, 2));  // past the index buffer
    device->endScene();
    auto& null = static_cast<NullDevice&>(*device);
    ASSERT_EQ(null.draws().size(), 1u);
    // The recorded indices are the six values that the draw read.
    EXPECT_EQ(null.draws()[0].indices, std::vector<u16>(good, good + 6));
}

TEST(NullDevice, ClearFillsTheTargetWithinTheViewport) {
    auto device = Device::createNull(small());
    ASSERT_TRUE(device->open(nullptr));
    // The viewport is x, y, width, height, minZ, maxZ, so this one covers columns 4 to 7 and rows
    // 2 to 5.
    device->setViewport({4, 2, 4, 4, 0, 1});
    device->clear(ClearTarget | ClearZBuffer, 0xFF102030u, 1.0f, 0);
    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    // These checks probe both corners inside the viewport and one pixel just left of it and just
    // below it, which must stay 0.
    EXPECT_EQ(px[2 * 16 + 4], 0xFF102030u);
    EXPECT_EQ(px[5 * 16 + 7], 0xFF102030u);
    EXPECT_EQ(px[2 * 16 + 3], 0u);
    EXPECT_EQ(px[6 * 16 + 4], 0u);
    // An odd width fills every pixel of each row and nothing beside it.
    device->setViewport({9, 5, 7, 3, 0, 1});
    device->clear(ClearTarget, 0xFF405060u, 1.0f, 0);
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    for (u32 y = 4; y < 8; ++y)
        for (u32 x = 8; x < 16; ++x)
            EXPECT_EQ(px[y * 16 + x], y >= 5 && x >= 9 ? 0xFF405060u : 0u) << x << "," << y;

    auto rt = device->createTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
    ASSERT_TRUE(device->setRenderTarget(0, rt->getSurfaceLevel(0)));
    EXPECT_EQ(device->getViewport().width, 4u);  // a new target resets the viewport
    device->clear(ClearTarget, 0x80FF0000u, 1.0f, 0);
    ASSERT_TRUE(device->readPixels(rt->getSurfaceLevel(0), px));
    // 4x4 gives 16 pixels, and the last one is filled, so the clear covered the whole new target.
    EXPECT_EQ(px.size(), 16u);
    EXPECT_EQ(px[15], 0x80FF0000u);
    device->setRenderTarget(0, nullptr);
    // Setting a null target restores the back buffer as target 0.
    EXPECT_EQ(device->getRenderTarget(0), device->getBackBuffer());
}

TEST(NullDevice, ViewportPastTheTargetKeepsThePreviousOne) {
    auto device = Device::createNull(small());  // 16 x 8
    ASSERT_TRUE(device->open(nullptr));
    auto rt = device->createTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default);
    struct Case {
        bool onTarget;
        Viewport viewport;
        bool taken;
    };
    // A viewport is taken only if it fits inside the current target, with its start and extent
    // both within the width and height.
    const Case cases[] = {
        {false, {0, 0, 16, 8, 0, 1}, true},   // the whole back buffer
        {false, {12, 4, 4, 4, 0, 1}, true},   // up to the corner
        {false, {0, 0, 17, 8, 0, 1}, false},  // one column too wide
        {false, {0, 1, 16, 8, 0, 1}, false},  // one row too low
        {false, {16, 0, 1, 1, 0, 1}, false},  // starts past the edge
        {false, {1, 0, 0xFFFFFFFFu, 1, 0, 1}, false},
        {true, {0, 0, 4, 4, 0, 1}, true},
        {true, {0, 0, 16, 8, 0, 1}, false},   // the back buffer's size on a smaller target
    };
    // The distinct depth range makes a kept viewport easy to tell apart from a taken one.
    const Viewport previous{1, 1, 2, 2, 0.25f, 0.75f};
    for (const Case& c : cases) {
        // The target is set first because changing targets resets the viewport; the previous
        // viewport is set after it.
        device->setRenderTarget(0, c.onTarget ? rt->getSurfaceLevel(0) : nullptr);
        device->setViewport(previous);
        device->setViewport(c.viewport);
        EXPECT_EQ(device->getViewport(), c.taken ? c.viewport : previous)
            << c.viewport.x << "," << c.viewport.y << " " << c.viewport.width << "x" << c.viewport.height;
    }
    // Clears and draws keep to the viewport that stayed.
    device->setRenderTarget(0, nullptr);
    device->setViewport({0, 0, 2, 2, 0, 1});
    // 32x32 is refused, so the 2x2 viewport stays in force and the clear reaches (1,1) but not
    // (2,1).
    device->setViewport({0, 0, 32, 32, 0, 1});
    device->clear(ClearTarget, 0xFF102030u, 1.0f, 0);
    std::vector<u32> px;
    ASSERT_TRUE(device->readPixels(device->getBackBuffer(), px));
    EXPECT_EQ(px[1 * 16 + 1], 0xFF102030u);
    EXPECT_EQ(px[1 * 16 + 2], 0u);
}

TEST(NullDevice, ObjectsOutliveTheirDevice) {
    VertexBufferPtr vb;
    {
        auto device = Device::createNull(small());
        vb = device->createVertexBuffer(16, 0, FvfXyz, Pool::Default);
    }
    // Once the device is gone the buffer reports no device, but it still locks.
    EXPECT_EQ(vb->device(), nullptr);
    EXPECT_NE(vb->lock(0, 0), nullptr);
    vb->unlock();
}

TEST(DeviceValues, StridesAndCounts) {
    // Position is 12 bytes and colour 4, so 16. One texture set adds 8, giving 20. Position, a
    // 12-byte normal, colour and two texture sets give 12 + 12 + 4 + 16 = 44.
    EXPECT_EQ(fvfStride(FvfXyz | FvfDiffuse), 16u);
    EXPECT_EQ(fvfStride(FvfXyz | fvfTex(1)), 20u);
    EXPECT_EQ(fvfStride(FvfXyz | FvfNormal | FvfDiffuse | fvfTex(2)), 44u);
    // A strip needs n + 2 vertices and a list 3n, so 2 triangles need 4 and 6.
    EXPECT_EQ(primitiveVertexCount(Primitive::TriangleStrip, 2), 4u);
    EXPECT_EQ(primitiveVertexCount(Primitive::TriangleList, 2), 6u);
    EXPECT_EQ(primitiveVertexCount(Primitive::LineList, 0), 0u);
}

// The picture is fitted into an area of any shape: as large as it fits with
// its shape kept, centred; the mapping back onto the picture inverts toArea.
TEST(DeviceValues, PictureFitKeepsTheShapeAndMapsBothWays) {
    // For 1600x900, the height limits the size: 660 scaled to 900 makes the width 1200, centred at
    // (1600 - 1200) / 2 = 200. For 633x920, the height rounds 474.75 to 475, and the top is (920 -
    // 475) / 2 = 222.
    struct Case {
        u32 pw, ph;
        s32 aw, ah;
        Rect shown;
    };
    const Case cases[] = {
        {880, 660, 880, 660, {0, 0, 880, 660}},       // its own size
        {880, 660, 1600, 900, {200, 0, 1400, 900}},   // 4:3 full screen on 16:9: bars left and right
        {880, 660, 633, 920, {0, 222, 633, 697}},     // tiled tall: bars above and below
        {880, 660, 1276, 180, {518, 0, 758, 180}},    // tiled flat
        {880, 660, 440, 330, {0, 0, 440, 330}},       // the same shape, smaller
        {880, 660, 3, 1000, {0, 499, 3, 501}},        // a sliver still shows the picture
        {880, 660, 1000, 1, {499, 0, 500, 1}},
        {0, 0, 640, 480, {0, 0, 640, 480}},           // no picture: the whole area, unscaled
        {880, 660, 0, 0, {0, 0, 0, 0}},               // no area
    };
    for (const Case& c : cases) {
        const PictureFit fit = fitPicture(c.pw, c.ph, c.aw, c.ah);
        EXPECT_EQ(fit.shown, c.shown) << c.aw << "x" << c.ah;
        // Nothing is mapped when there is no area or no picture.
        if (c.aw <= 0 || c.pw == 0) continue;
        // Every area pixel in the picture maps onto it, the bars off it, and
        // each picture pixel's first area pixel maps back onto that pixel.
        s32 px = 0, py = 0;
        // The left, middle and last column of the top shown row must land in picture row 0.
        for (s32 x : {fit.shown.left, (fit.shown.left + fit.shown.right) / 2, fit.shown.right - 1}) {
            EXPECT_TRUE(fit.toPicture(x, fit.shown.top, px, py)) << c.aw << "x" << c.ah << " x " << x;
            EXPECT_TRUE(px >= 0 && px < s32(c.pw) && py == 0) << px << "," << py;
        }
        // One pixel beyond each of the four edges lies in a bar or outside, so it maps to nothing.
        EXPECT_FALSE(fit.toPicture(fit.shown.left - 1, fit.shown.top, px, py));
        EXPECT_FALSE(fit.toPicture(fit.shown.right, fit.shown.top, px, py));
        EXPECT_FALSE(fit.toPicture(fit.shown.left, fit.shown.top - 1, px, py));
        EXPECT_FALSE(fit.toPicture(fit.shown.left, fit.shown.bottom, px, py));
        // A picture shown smaller than its size skips pixels: a skipped one
        // maps to the next area pixel that shows a later one (or the last).
        const bool smaller = fit.shown.right - fit.shown.left < s32(c.pw);
        for (s32 p : {0, 1, 439, 659, 879}) {
            s32 x = 0, y = 0, before = 0;
            // Using min(p, 659) keeps the row inside the 660 picture rows.
            fit.toArea(p, std::min(p, 659), x, y);
            ASSERT_TRUE(fit.toPicture(x, y, px, py)) << c.aw << "x" << c.ah << " picture " << p;
            if (!smaller) {
                EXPECT_EQ(px, p) << c.aw << "x" << c.ah;
            }
            // The area pixel just left of the one toArea gave must show an earlier picture column,
            // so toArea returns the first area pixel for p.
            fit.toPicture(x - 1, y, before, py);
            EXPECT_LT(before, p) << c.aw << "x" << c.ah << " picture " << p;
        }
    }
}
