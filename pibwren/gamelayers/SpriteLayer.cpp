/*
 * Keeps borrowed drawable pointers whose vector order is the order render draws them in; add
 * appends, insertBefore places one ahead of another, remove takes out one entry.
 */
#include "pibwren/gamelayers/SpriteLayer.h"

#include <algorithm>

namespace pibwren::gamelayers {

void SpriteLayer::render() {
    if (!visible)
        return;
    for (sprites::Renderable* drawable : drawables)
        drawable->render(255);
}

void SpriteLayer::add(sprites::Renderable* drawable) {
    if (drawable)
        drawables.push_back(drawable);
}

void SpriteLayer::remove(sprites::Renderable* drawable) {
    if (!drawable)
        return;
    const auto it = std::find(drawables.begin(), drawables.end(), drawable);
    // Only the first match goes; a pointer added twice stays listed once more.
    if (it != drawables.end())
        drawables.erase(it);
}

void SpriteLayer::insertBefore(sprites::Renderable* existing, sprites::Renderable* added) {
    if (!existing || !added)
        return;
    const auto it = std::find(drawables.begin(), drawables.end(), existing);
    if (it != drawables.end())
        drawables.insert(it, added);
}

} // namespace pibwren::gamelayers
