#pragma once
// Where the path cursor and the path marker draw. The game world supplies
// it with one sprite sheet per image (frame 0 of each) and the step-count
// badge; tests record the calls. Positions are level pixels, y downwards.
#include "qx/code/Types.h"

namespace pibwren::game {

enum class PathImage {
    Walk,         // "effects/pathpreview.png"
    Turn,         // "effects/pathpreviewturn.png"
    NoPath,       // "effects/pathpreview_nopath.png"
    Fall,         // "effects/pathpreviewfall.png"
    FallHazard,   // "effects/pathpreviewfallhazard.png"
    Grid,         // "effects/gridpreview.png" (the whole texture is one frame)
    Bubble,       // "effects/pathbubblepreview.png"
    BubbleNoPath, // "effects/pathbubblepreview_nopath.png"
    Target,       // "effects/pathtarget.png" (64 x 64 frames)
    BubbleTarget, // "effects/pathbubbletarget.png" (64 x 64 frames)
};

class PathCanvas {
public:
    virtual ~PathCanvas() = default;
    // The image's frame with its top-left corner at (x, y).
    virtual void drawImage(PathImage image, s32 x, s32 y, s32 alpha) = 0;
    // The image's frame with its centre at (x, y).
    virtual void drawImageCentred(PathImage image, s32 x, s32 y, s32 alpha) = 0;
    // The number badge showing steps, its top-left corner at (x, y).
    virtual void drawStepCount(s32 steps, s32 x, s32 y, s32 alpha) = 0;
};

} // namespace pibwren::game
