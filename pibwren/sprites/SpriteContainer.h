#pragma once
// Typed owning lists of a level's small sprites. The game world keeps one
// container per kind (items, eggs, monsters, switch bricks, bridge pieces,
// crates): a container draws its sprites in insertion order, updates them
// and deletes those whose update reports them finished, and gives every
// added sprite without a sheet of its own the container's default sheet. A
// container is itself a Renderable, so a sprite layer can draw it as one.
#include <vector>

#include "pibwren/sprites/Sprite.h"

namespace pibwren::sprites {

// The non-template base of every container.
class SpriteContainerBase : public Renderable {};

template <typename T>
class SpriteContainer : public SpriteContainerBase {
public:
    SpriteContainer() = default;
    SpriteContainer(const SpriteContainer&) = delete;
    SpriteContainer& operator=(const SpriteContainer&) = delete;
    ~SpriteContainer() override { destroyAll(); }

    void render(s32 alpha) override {
        for (T* sprite : sprites)
            sprite->render(alpha);
    }
    void setSmoothFiltering(bool smooth) override {
        for (T* sprite : sprites)
            sprite->setSmoothFiltering(smooth);
    }
    // Deletes every sprite; sprites added from now on without a sheet of
    // their own draw with `sheet`.
    virtual void reset(SpriteSheet* sheet) {
        destroyAll();
        defaultSheet = sheet;
    }
    // Each sprite's update in order; one that answers true is deleted at
    // once and the walk goes on with the sprite that took its place.
    virtual void update() {
        for (size_t i = 0; i < sprites.size();) {
            T* sprite = sprites[i];
            if (sprite->update()) {
                sprites.erase(sprites.begin() + static_cast<std::ptrdiff_t>(i));
                delete sprite;
            } else {
                ++i;
            }
        }
    }
    // Every sprite at its position less (dx, dy).
    virtual void renderOffset(s32 dx, s32 dy, s32 alpha) {
        for (T* sprite : sprites)
            sprite->renderAt(sprite->x - dx, sprite->y - dy, alpha);
    }
    // Deletes every sprite; the default sheet stays.
    virtual void destroyAll() {
        std::vector<T*> doomed;
        doomed.swap(sprites);
        for (T* sprite : doomed)
            delete sprite;
    }

    // Takes ownership; a null sprite is ignored.
    void add(T* sprite) {
        if (!sprite)
            return;
        if (!sprite->sharedSheet)
            sprite->setSpriteSheet(defaultSheet);
        sprites.push_back(sprite);
    }

    SpriteSheet* defaultSheet = nullptr; // not owned
    std::vector<T*> sprites;             // owned; drawing and update order
};

} // namespace pibwren::sprites
