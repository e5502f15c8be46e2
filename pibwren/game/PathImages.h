#pragma once
// The path cursor's previews, the path marker and the step-count badge,
// drawn through sprite sheets of the generated images below "textures/":
// the PathCanvas the game world hands the cursor and the finder.
#include <array>

#include "pibwren/game/PathCanvas.h"
#include "pibwren/hud/NumberBadge.h"
#include "pibwren/sprites/SpriteSheet.h"
#include "qx/math/Vector.h"

namespace pibwren::game {

class PathImages : public PathCanvas {
public:
    static constexpr s32 IMAGE_COUNT = static_cast<s32>(PathImage::BubbleTarget) + 1;
    static constexpr s32 TARGET_FRAME_SIZE = 64;

    // Loads every image: the previews cut in frames of previewSize (below 1:
    // the whole texture), the grid marker whole, the target markers in
    // 64 × 64 frames. A missing image draws with the default texture.
    explicit PathImages(qx::math::Point2 previewSize);

    // The file name of an image, below the game's texture folder.
    static const char* fileName(PathImage image);

    void drawImage(PathImage image, s32 x, s32 y, s32 alpha) override;
    void drawImageCentred(PathImage image, s32 x, s32 y, s32 alpha) override;
    // The badge text is drawn again only when the number changes.
    void drawStepCount(s32 steps, s32 x, s32 y, s32 alpha) override;

    sprites::SpriteSheet& getSheet(PathImage image) { return sheets[static_cast<size_t>(image)]; }
    const hud::NumberBadge& getBadge() const { return badge; }

private:
    std::array<sprites::SpriteSheet, IMAGE_COUNT> sheets;
    hud::NumberBadge badge{0};
};

} // namespace pibwren::game
