#pragma once
// One loaded level: a grid of 32 × 32-pixel cells with the object entries
// (hero start, eggs, monsters, fixtures), the items the level hands out, one
// attribute byte per cell, the tile layers that draw it and the table of tile
// animations.
//
// Callers construct it, `load` a ".piblevel" file (or `parse` its bytes),
// then read it, tick the tile animations once per update, change attribute
// and tile bytes during play and save/restore the bytes that can change
// through rewind save points.
//
// The file is read tolerantly: fields past the end of a short file read as 0
// or empty and layer bytes it does not hold stay 0. What cannot be trusted is
// refused before anything changes, so a refused file leaves the level as it
// was: a file or expanded size above MAX_FILE_SIZE, a compressed block that
// does not decode. Names from the file that would leave the data folder are
// dropped.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Buffer.h"
#include "qx/code/Types.h"

namespace pibwren::progress {
class SavePoint;
using SavePointPtr = std::shared_ptr<SavePoint>;
} // namespace pibwren::progress

namespace pibwren::levels {

// The kinds of an object entry (code & 7).
enum ObjectKind : u8 {
    OBJECT_EGG = 0,
    OBJECT_HERO = 1,
    OBJECT_MONSTER = 3,
    OBJECT_FIXTURE = 5,
};

// The terrain and marks of an attribute byte.
enum Attribute : u8 {
    ATTR_OPEN = 0,
    ATTR_SOLID = 1,
    ATTR_LADDER = 2,
    ATTR_HAZARD = 3,
    ATTR_TERRAIN_MASK = 3,
    ATTR_EGG = 0x04,
    ATTR_TRAP = 0x08,
};

struct LevelObject {
    u8 x = 0;    // cell column
    u8 y = 0;    // cell row
    u8 code = 0; // kind in bits 0-2, the rest by kind
    u8 kind() const { return code & 7; }
};

struct LevelItem {
    u8 code = 0;  // item type, 0 none
    u8 count = 0; // uses the level gives
};

// Bytes of one cell each, row-major: cell (x, y) at y × width + x.
struct AttributeLayer {
    // 0 for any cell outside the grid.
    u8 get(s32 x, s32 y) const;
    u8* getData() { return data.data(); }

    std::vector<u8> data;
    s32 size = 0;
    s32 width = 0;
    s32 height = 0;
};

// One animated tile: the cell value `current` runs from offset to
// offset + frameCount - 1 and back, one step every `timeout` ticks.
struct TileAnimation {
    s32 tile = 0;       // the tile index that animates (tile byte - 1)
    s32 offset = 0;     // tile byte value of the first frame
    s32 current = 0;    // tile byte value shown now
    s32 frameCount = 0;
    s32 countdown = 0;  // ticks left on this frame
    s32 timeout = 0;    // ticks per frame
};

using TileAnimationMap = std::map<s32, TileAnimation>;

struct TileLayerData {
    u8 get(s32 x, s32 y) const;
    u8* getData() { return data.data(); }

    std::vector<u8> data;  // tile byte per cell, row-major; 0 empty, v shows tile v - 1
    s32 size = 0;
    std::string tileset;   // texture name below the tiles folder, '/' separated
    s32 width = 0;
    s32 height = 0;
    const TileAnimationMap* animations = nullptr; // the owning level's, shared by all layers
};

using TileLayerDataPtr = std::shared_ptr<TileLayerData>;
using AttributeLayerPtr = std::shared_ptr<AttributeLayer>;

class PibLevel {
public:
    // Largest file, and largest expanded level, that is read.
    static constexpr u32 MAX_FILE_SIZE = 4u << 20;

    PibLevel();
    ~PibLevel();
    PibLevel(const PibLevel&) = delete;
    PibLevel& operator=(const PibLevel&) = delete;

    // Reads the file from the data file system; false when it cannot be read
    // or is refused (the level is then unchanged).
    bool load(const std::string& path, bool compressed);
    // Parses a file's content (a compressed block when compressed).
    bool parse(const qx::code::BufferPtr& content, bool compressed);
    bool parse(const u8* data, size_t size, bool compressed);
    // Back to the empty level (the attribute layer object stays).
    void reset();

    // Reads a "tileanimations" XML file into the table; false when the file
    // has no such root (the table is then unchanged).
    bool loadTileAnimations(const std::string& path);
    // One tick of every tile animation.
    void updateTileAnimations();

    // The rewind block: the attribute bytes, then the bytes of tile layers 2
    // and 3 when the level has them. Both return true.
    bool saveState(progress::SavePointPtr& savePoint);
    bool loadState(progress::SavePointPtr& savePoint);

    AttributeLayer* getAttributeLayer() { return attributes.get(); }
    TileLayerData* getTileLayer(s32 index);
    const LevelObject* getEgg(s32 index) const;
    const LevelObject* getMonster(s32 index) const;
    const LevelObject* getFixture(s32 index) const;
    const LevelItem* getItem(s32 index) const;

    std::u16string wideName;
    std::string narrowName;
    s32 width = 0;
    s32 height = 0;
    std::vector<LevelObject> eggs;
    std::vector<LevelObject> monsters;
    std::vector<LevelObject> fixtures;
    LevelObject heroStart;
    std::vector<LevelItem> items;
    std::vector<TileLayerDataPtr> tileLayers;
    AttributeLayerPtr attributes;
    TileAnimationMap tileAnimations;
    s32 layerBytes = 0;

private:
    void parseExpanded(const u8* data, u32 size);
};

using PibLevelPtr = std::shared_ptr<PibLevel>;

} // namespace pibwren::levels
