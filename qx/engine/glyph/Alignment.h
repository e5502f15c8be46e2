#pragma once
// Placement of text in a box: horizontal (center, left, right) and vertical
// (center, top, bottom) alignments share one enumeration.
#include "qx/code/Types.h"

#include <string>

namespace qx::engine::glyph {

enum Alignment : s32 {
    ALIGN_CENTER = 0,
    ALIGN_LEFT = 1,
    ALIGN_RIGHT = 2,
    ALIGN_TOP = 3,
    ALIGN_BOTTOM = 4,
};

// "center", "left", "right", "top", "bottom" exactly; anything else is center.
Alignment getAlignmentFromName(const std::string& name);
// The name, or "<unknown>".
const char* getAlignmentName(Alignment alignment);
bool isHorizontalAlignment(Alignment alignment);
bool isVerticalAlignment(Alignment alignment);

} // namespace qx::engine::glyph
