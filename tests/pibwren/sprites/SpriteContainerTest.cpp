/*
 * Checks SpriteContainer with a sprite that logs each update, draw and deletion into a shared
 * list, so the expected logs pin down the order of calls. The tests cover deleting finished
 * sprites during an update pass, drawing at each sprite's position or shifted by an offset, and
 * how reset hands its default sheet to sprites added without their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pibwren/sprites/SpriteContainer.h"

using namespace pibwren::sprites;

namespace {

using Log = std::vector<std::string>;

// A sprite that logs its updates, draws and end, and finishes on request.
class LoggingSprite : public Sprite {
public:
    LoggingSprite(Log& log, std::string name, bool finishes = false)
        : log(log), name(std::move(name)), finishes(finishes) {}
    // Logging in the destructor shows exactly when the container deletes a sprite.
    ~LoggingSprite() override { log.push_back("delete " + name); }
    bool update() override {
        log.push_back("update " + name);
        return finishes;
    }
    void renderAt(s32 px, s32 py, s32 alpha) override {
        log.push_back("draw " + name + " " + std::to_string(px) + "," + std::to_string(py) + " " +
                      std::to_string(alpha));
    }

    Log& log;
    std::string name;
    bool finishes;
};

} // namespace

// a and b finish back to back, so erasing a during the pass must not step over b. The log shows
// each delete right after its own update, and c survives alone.
TEST(SpriteContainerTest, UpdateDeletesFinishedSpritesWithoutSkippingAny) {
    Log log;
    SpriteContainer<LoggingSprite> container;
    container.add(new LoggingSprite(log, "a", true));
    container.add(new LoggingSprite(log, "b", true));
    container.add(new LoggingSprite(log, "c"));
    container.add(new LoggingSprite(log, "d", true));
    container.update();
    EXPECT_EQ(log, (Log{"update a", "delete a", "update b", "delete b", "update c", "update d", "delete d"}));
    ASSERT_EQ(container.sprites.size(), 1u);
    EXPECT_EQ(container.sprites[0]->name, "c");
}

TEST(SpriteContainerTest, DrawsInOrderAtItsPositionOrShifted) {
    Log log;
    {
        SpriteContainer<LoggingSprite> container;
        for (const char* name : {"a", "b"}) {
            auto* sprite = new LoggingSprite(log, name);
            sprite->x = name[0] == 'a' ? 32 : 64;
            sprite->y = 96;
            container.add(sprite);
        }
        container.render(200);
        // The offset is subtracted, so a at 32,96 shifted by 10,-4 draws at 22,100.
        container.renderOffset(10, -4, 255);
    }
    EXPECT_EQ(log, (Log{"draw a 32,96 200", "draw b 64,96 200", "draw a 22,100 255", "draw b 54,100 255",
                        "delete a", "delete b"}));
}

TEST(SpriteContainerTest, SpritesWithoutASheetGetTheDefaultOne) {
    Log log;
    SpriteSheet first, second, own;
    SpriteContainer<LoggingSprite> container;
    container.reset(&first);
    auto* plain = new LoggingSprite(log, "plain");
    auto* mine = new LoggingSprite(log, "mine");
    mine->setSpriteSheet(&own);
    container.add(plain);
    container.add(mine);
    EXPECT_EQ(plain->sharedSheet, &first);
    EXPECT_EQ(mine->sharedSheet, &own);

    // Resetting deletes every sprite, including one with its own sheet, and makes second the
    // default for later adds.
    container.reset(&second);
    EXPECT_EQ(log, (Log{"delete plain", "delete mine"}));
    EXPECT_TRUE(container.sprites.empty());
    auto* later = new LoggingSprite(log, "later");
    container.add(later);
    EXPECT_EQ(later->sharedSheet, &second);
    container.destroyAll();
    EXPECT_EQ(container.defaultSheet, &second);
}
