#pragma once
// The level file ".piblevel" as the level tool sees it: every field of the
// layout, a strict reader and writer of the bytes, the compressed container
// around them, and the readable text form that level sources are written in
// (described in LevelFormat.md). The game's own, tolerant reader is
// pibwren::levels::PibLevel; this one refuses anything that does not fit, so
// a dump shows exactly what a file holds.
#include <array>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::level {

struct Object {
    u8 x = 0, y = 0, code = 0;
    bool operator==(const Object&) const = default;
    // A trigger spot's value (5, 10, 15 or 20), held in bits 3 and 4 of its code.
    s32 spotValue() const { return ((code >> 3) & 3) * 5 + 5; }
};

struct Item {
    u8 code = 0, count = 0;
    bool operator==(const Item&) const = default;
};

struct TileLayer {
    std::u16string tileset;
    std::vector<u8> tiles; // width × height, row-major
    bool operator==(const TileLayer&) const = default;
};

struct LevelFile {
    std::array<u32, 5> header = {}; // five words the game skips
    std::u16string name;            // the wide text
    std::u16string label;           // the second text (narrowed by the game)
    u8 width = 0, height = 0;
    std::vector<Object> objects;
    std::vector<Item> items;
    std::vector<u8> attributes;     // width × height, row-major
    std::u16string animations;      // tile-animation file below "animdata/"
    std::vector<TileLayer> layers;
    bool operator==(const LevelFile&) const = default;
};

// The uncompressed bytes of a level (big-endian numbers).
std::string encode(const LevelFile& level);
// Reads uncompressed bytes; false with a reason when anything is cut short,
// does not fit or is left over.
bool decode(const std::string& bytes, LevelFile& level, std::string& error);

// The compressed form: one block of the engine's compression container (LZ,
// or stored when that is not smaller).
std::string pack(const std::string& bytes);
// Expands one block; false with a reason when it is damaged.
bool unpack(const std::string& block, std::string& bytes, std::string& error);

// The readable source form and back. toText gives the canonical text, which
// parses back to the same level.
bool parseText(const std::string& text, LevelFile& level, std::string& error);
std::string toText(const LevelFile& level);

// Item names by code (1 to 10); "" for other codes.
const char* itemName(u8 code);

} // namespace tools::level
