#pragma once
// The planes of a 2D scene that cannot change this frame's picture: every
// pixel a plane could write is written again by later planes of the same
// scene whose colour does not depend on what lies beneath them (blending
// off, or full alpha through an opaque texture region and opaque corner
// colours), so the plane need not be drawn.
//
// Everything is judged on screen, from the device's transforms, viewport
// and states as they stand when the scene starts drawing, and so anew every
// frame. A plane covers only where it surely does: it is drawn (its camera
// test passes), its quad lands on screen as an upright rectangle, within the
// depth range and facing the camera, and a pixel counts only when its centre
// (with multisampling, its whole square) lies a safe margin inside. Any
// state that could let a covering draw depend on the pixels beneath (an
// effect program, lighting or global alpha, an alpha test that full alpha
// fails, a depth test other than the usual ones, a second texture stage)
// makes nothing skippable. A node other than a plane ends the search for
// covers unless it promises to leave the draw states alone.
#include "qx/code/Types.h"

#include <vector>

namespace qx::engine::scene2d {

class Scene2D;

// Pixels of the render target, edges inclusive, in device coordinates
// (pixel centres on whole numbers); empty when right < left or bottom < top.
struct PixelRect {
    s32 left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
};

// Whether the rectangles together hold every pixel of the area (an empty
// area is held by anything).
bool rectsCover(const PixelRect& area, const std::vector<PixelRect>& rects);

// For nodes in draw order: skip[i] is set for each plane that need not be
// drawn now, and the count of them returned.
size_t findCoveredPlanes(const std::vector<Scene2D*>& nodes, std::vector<u8>& skip);

} // namespace qx::engine::scene2d
