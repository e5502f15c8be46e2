/*
 * Loads one sprite sheet per path image, stored at the image's enum value, and draws them for
 * whoever holds the PathCanvas; the step count goes through a number badge instead of a sheet.
 */
#include "pibwren/game/PathImages.h"

namespace pibwren::game {

const char* PathImages::fileName(PathImage image) {
    switch (image) {
    case PathImage::Walk: return "effects/pathpreview.png";
    case PathImage::Turn: return "effects/pathpreviewturn.png";
    case PathImage::NoPath: return "effects/pathpreview_nopath.png";
    case PathImage::Fall: return "effects/pathpreviewfall.png";
    case PathImage::FallHazard: return "effects/pathpreviewfallhazard.png";
    case PathImage::Grid: return "effects/gridpreview.png";
    case PathImage::Bubble: return "effects/pathbubblepreview.png";
    case PathImage::BubbleNoPath: return "effects/pathbubblepreview_nopath.png";
    case PathImage::Target: return "effects/pathtarget.png";
    case PathImage::BubbleTarget: return "effects/pathbubbletarget.png";
    }
    // A value matching no case gives an empty name.
    return "";
}

PathImages::PathImages(qx::math::Point2 previewSize) {
    // The loop casts each index back to PathImage, so IMAGE_COUNT and the sheet index both assume
    // the enum runs from 0 without gaps up to BubbleTarget.
    for (s32 i = 0; i < IMAGE_COUNT; ++i) {
        const PathImage image = static_cast<PathImage>(i);
        qx::math::Point2 frame = previewSize;
        if (image == PathImage::Grid)
            frame = {0, 0};
        else if (image == PathImage::Target || image == PathImage::BubbleTarget)
            frame = {TARGET_FRAME_SIZE, TARGET_FRAME_SIZE};
        sprites::SpriteSheet& sheet = sheets[static_cast<size_t>(i)];
        sheet.load(fileName(image), frame.x, frame.y);
        sheet.setFrame(0);
    }
}

void PathImages::drawImage(PathImage image, s32 x, s32 y, s32 alpha) {
    getSheet(image).render(alpha, x, y);
}

void PathImages::drawImageCentred(PathImage image, s32 x, s32 y, s32 alpha) {
    sprites::SpriteSheet& sheet = getSheet(image);
    // Shifts by half the current frame size: a 64 × 64 target frame centred on (100, 100) is drawn
    // from (68, 68).
    sheet.render(alpha, x - sheet.frameWidth / 2, y - sheet.frameHeight / 2);
}

void PathImages::drawStepCount(s32 steps, s32 x, s32 y, s32 alpha) {
    badge.setNumber(steps);
    // Without a background the offset is 0 and the badge renders at (x, y) itself.
    const s32 width = badge.background ? static_cast<s32>(badge.background->getWidth()) : 0;
    const s32 height = badge.background ? static_cast<s32>(badge.background->getHeight()) : 0;
    badge.render(alpha, {x + width / 2, y + height / 2});
}

} // namespace pibwren::game
