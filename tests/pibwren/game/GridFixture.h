#pragma once
// Attribute grids written as rows of text, for the path tests.
#include <string>
#include <vector>

#include "pibwren/levels/PibLevel.h"

namespace pibwren::game::test {

// '.' open, '#' solid, 'H' ladder, '^' hazard, 'e' an open cell holding an egg.
inline levels::AttributeLayer makeGrid(const std::vector<std::string>& rows) {
    levels::AttributeLayer layer;
    layer.height = static_cast<s32>(rows.size());
    layer.width = static_cast<s32>(rows.front().size());
    layer.size = layer.width * layer.height;
    for (const std::string& row : rows)
        for (char c : row)
            layer.data.push_back(c == '#' ? 1 : c == 'H' ? 2 : c == '^' ? 3 : c == 'e' ? 4 : 0);
    return layer;
}

} // namespace pibwren::game::test
