/*
 * Checks that a sprite layer renders its drawables in list order while visible and that remove
 * drops only the first match. Each Drawable writes its name and the alpha it was given into one
 * shared log, so the log shows both the order and the alpha of every draw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pibwren/gamelayers/SpriteLayer.h"

using namespace pibwren::gamelayers;
using pibwren::sprites::Renderable;

namespace {

// Holds the log by reference, so the vector must outlive every Drawable that writes to it.
struct Drawable : Renderable {
    Drawable(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void render(s32 alpha) override { log.push_back(name + std::to_string(alpha)); }
    void setSmoothFiltering(bool) override {}
    std::vector<std::string>& log;
    std::string name;
};

} // namespace

TEST(SpriteLayerTest, DrawsItsListInOrderWhileVisible) {
    std::vector<std::string> log;
    Drawable hero(log, "hero"), monsters(log, "monsters"), items(log, "items");
    SpriteLayer layer;
    EXPECT_TRUE(layer.visible);
    layer.add(&items);
    layer.add(nullptr);
    layer.add(&monsters);
    layer.insertBefore(&monsters, &hero);
    // Neither null call adds another hero to the log, and null entries draw nothing.
    layer.insertBefore(&hero, nullptr);
    layer.insertBefore(nullptr, &hero);
    layer.insertBefore(&items, &items); // listed twice now
    layer.render();
    // Inserting items before itself puts the new copy ahead of the old one, so both lead the list;
    // 255 is the alpha render passes.
    EXPECT_EQ(log, (std::vector<std::string>{"items255", "items255", "hero255", "monsters255"}));

    log.clear();
    layer.visible = false;
    layer.render();
    layer.update();
    layer.renderSecondPass();
    // While hidden, none of the three calls reaches a drawable.
    EXPECT_TRUE(log.empty());
}

TEST(SpriteLayerTest, RemoveTakesOnlyTheFirstEntry) {
    std::vector<std::string> log;
    Drawable a(log, "a"), b(log, "b");
    SpriteLayer layer;
    for (Renderable* d : {static_cast<Renderable*>(&a), static_cast<Renderable*>(&b), static_cast<Renderable*>(&a)})
        layer.add(d);
    layer.remove(&a);
    layer.remove(nullptr);
    Drawable stranger(log, "c");
    layer.remove(&stranger);
    // remove(&a) took the first a, so b now leads; removing null or an unlisted drawable changed
    // nothing.
    EXPECT_EQ(layer.drawables, (std::vector<Renderable*>{&b, &a}));
}
