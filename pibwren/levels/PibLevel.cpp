/*
 * Reads ".piblevel" files into PibLevel and keeps the level's tile animations and rewind bytes.
 * load opens the file and checks its length. parse either uses the bytes as they are or first
 * decompresses them into a buffer no larger than MAX_FILE_SIZE. Only after that does parseExpanded
 * reset the level and walk a bounds-checked Cursor through it: the header, names, grid size,
 * objects, items, attribute bytes, an optional animation file, and then the tile layers. Anything
 * missing from a short file reads as 0. Tile layers point at the level's own animation table,
 * which updateTileAnimations advances. saveState and loadState copy the same blocks in the same
 * order.
 */
#include "pibwren/levels/PibLevel.h"

#include <algorithm>

#include "pibwren/levels/LevelID.h"
#include "pibwren/progress/SavePoint.h"
#include "pibwren/utils/Paths.h"
#include "qx/code/BufferUtils.h"
#include "qx/compression/Compression.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/math/Random.h"
#include "qx/str/Parse.h"
#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"
#include "qx/xml/XmlDocument.h"

namespace pibwren::levels {

namespace {

// Bounds of the tile-animation values, so that the frame arithmetic stays
// within range: tile and frame values are cell bytes.
constexpr s32 kMaxTileValue = 255;
// Values parsed from the animation XML are clamped to these bounds by parseBounded.
constexpr s32 kMaxFrameCount = 256;
constexpr s32 kMaxTimeout = 1000000;

// A cursor over the expanded file with the count of bytes left; it never
// reads past the end.
struct Cursor {
    const u8* at;
    // Every read checks this count, so a truncated file gives zeros instead of reading past the
    // buffer.
    u32 left;

    u8 byte() {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
    void skipWord() {
        // A header word that is cut short uses up the rest of the input, so every later field
        // reads as 0 or empty.
        if (left < 4) {
            left = 0;
            return;
        }
        at += 4;
        left -= 4;
    }
    std::u16string wideText() { return qx::code::bufferutils::readWString(at, left); }
    // Decodes the next wide string and narrows it; the wide name and the narrow name are two
    // separate strings in the file.
    std::string narrowText() { return qx::str::narrow(wideText()); }
    // Copies a whole block when the file holds it; otherwise the bytes stay
    // as they are and the cursor does not move.
    void block(std::vector<u8>& out) {
        if (out.empty() || left < out.size())
            return;
        std::copy(at, at + out.size(), out.begin());
        at += out.size();
        left -= static_cast<u32>(out.size());
    }
};

// A name from the file made into a path below the data root: '\\' becomes
// '/', and a name that would leave the data folder becomes "".
std::string dataName(std::string name) {
    qx::str::replaceAll(name, "\\", "/");
    return utils::isSafeDataPath(name) ? name : std::string();
}

// value is written even when the result is false, but callers drop the entry or reset value in
// that case.
bool parseBounded(const std::string& text, s32 min, s32 max, s32& value) {
    qx::code::ErrorStatus status;
    value = qx::str::parseS32(text, &status);
    return !status.isError() && value >= min && value <= max;
}

template <typename T>
const T* at(const std::vector<T>& list, s32 index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[index] : nullptr;
}

// Checks the data length as well as the grid bounds, because data can be shorter than width ×
// height after a caller changes it.
u8 cell(const std::vector<u8>& data, s32 width, s32 height, s32 x, s32 y) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const size_t index = static_cast<size_t>(y) * width + x;
    return index < data.size() ? data[index] : 0;
}

template <typename Copy>
void rewindBlocks(PibLevel& level, Copy copy) {
    copy(level.attributes->data);
    if (level.tileLayers.size() > 2)
        copy(level.tileLayers[2]->data);
    if (level.tileLayers.size() > 3)
        copy(level.tileLayers[3]->data);
}

} // namespace

u8 AttributeLayer::get(s32 x, s32 y) const { return cell(data, width, height, x, y); }
u8 TileLayerData::get(s32 x, s32 y) const { return cell(data, width, height, x, y); }

// The attribute layer object is created once and kept across reset and reload, so pointers from
// getAttributeLayer stay valid.
PibLevel::PibLevel() : attributes(std::make_shared<AttributeLayer>()) {}

PibLevel::~PibLevel() { reset(); }

bool PibLevel::load(const std::string& path, bool compressed) {
    const qx::fs::FilePtr file = qx::fs::open(path, qx::fs::MODE_READ, qx::fs::DATA_FILE_SYSTEM);
    if (!file || !file->data) {
        qx::fs::reportMissingDataFile(path);
        return false;
    }
    const s32 length = file->getLength();
    // The length is checked before the content is read, so an oversized file is refused without
    // being loaded into memory.
    if (length <= 0 || static_cast<u32>(length) > MAX_FILE_SIZE)
        return false;
    const qx::code::BufferPtr content = file->getContent();
    if (!content || !content->data)
        return false;
    return parse(content, compressed);
}

bool PibLevel::parse(const qx::code::BufferPtr& content, bool compressed) {
    if (!content)
        return false;
    // A negative buffer size is treated as empty.
    return parse(content->data, static_cast<size_t>(std::max(content->size, 0)), compressed);
}

bool PibLevel::parse(const u8* data, size_t size, bool compressed) {
    if (!data || size > MAX_FILE_SIZE)
        return false;
    if (!compressed) {
        parseExpanded(data, static_cast<u32>(size));
        return true;
    }
    std::vector<u8> expanded;
    // Decompression is capped at MAX_FILE_SIZE. On failure this returns before parseExpanded's
    // reset, so the level keeps its previous contents.
    if (qx::compression::uncompressToBuffer(data, size, MAX_FILE_SIZE, expanded) != qx::compression::Result::Ok)
        return false;
    parseExpanded(expanded.data(), static_cast<u32>(expanded.size()));
    return true;
}

void PibLevel::parseExpanded(const u8* data, u32 size) {
    // This point is reached only for accepted input; everything from the previous level is dropped
    // here.
    reset();
    Cursor in{data, size};
    // Five 4-byte header words are skipped and never read.
    for (int i = 0; i < 5; ++i)
        in.skipWord();
    wideName = in.wideText();
    narrowName = in.narrowText();

    width = in.byte();
    height = in.byte();
    const u8 objectCount = in.byte();
    for (u8 i = 0; i < objectCount; ++i) {
        LevelObject object;
        object.x = in.byte();
        object.y = in.byte();
        object.code = in.byte();
        switch (object.kind()) {
        case OBJECT_EGG: eggs.push_back(object); break;
        // If several hero entries appear, the last one wins.
        case OBJECT_HERO: heroStart = object; break;
        case OBJECT_MONSTER: monsters.push_back(object); break;
        // Kind 5, and the unlisted kinds 2, 4, 6 and 7, all go to fixtures.
        default: fixtures.push_back(object); break;
        }
    }
    const u8 itemCount = in.byte();
    for (u8 i = 0; i < itemCount; ++i) {
        LevelItem item;
        item.code = in.byte();
        item.count = in.byte();
        items.push_back(item);
    }

    // At most 255 × 255 = 65025 cells, because width and height are single bytes.
    attributes->size = width * height;
    attributes->width = width;
    attributes->height = height;
    // Filled with zeros first, so cells the file does not hold stay 0.
    attributes->data.assign(static_cast<size_t>(attributes->size), 0);
    in.block(attributes->data);

    const std::string animationName = dataName(in.narrowText());
    if (!animationName.empty())
        loadTileAnimations(utils::getAnimDataPath() + animationName);

    const u8 layerCount = in.byte();
    s32 bytes = attributes->size;
    for (u8 i = 0; i < layerCount; ++i) {
        auto layer = std::make_shared<TileLayerData>();
        layer->tileset = dataName(in.narrowText());
        layer->size = width * height;
        layer->width = width;
        layer->height = height;
        layer->data.assign(static_cast<size_t>(layer->size), 0);
        in.block(layer->data);
        // Every layer points at this level's map; the pointer stays valid only while the level
        // lives.
        layer->animations = &tileAnimations;
        bytes += layer->size;
        tileLayers.push_back(std::move(layer));
    }
    // The attribute bytes plus every layer's bytes. For example, a 20 × 15 grid with 4 layers
    // gives 300 + 4 × 300 = 1500.
    layerBytes = bytes;
}

void PibLevel::reset() {
    wideName.clear();
    narrowName.clear();
    width = height = 0;
    eggs.clear();
    monsters.clear();
    fixtures.clear();
    heroStart = LevelObject();
    items.clear();
    attributes->data.clear();
    // Releases the memory of the previous grid as well as clearing it.
    attributes->data.shrink_to_fit();
    attributes->size = attributes->width = attributes->height = 0;
    tileLayers.clear();
    tileAnimations.clear();
    layerBytes = 0;
}

bool PibLevel::loadTileAnimations(const std::string& path) {
    qx::xml::XmlDocument document(path, qx::fs::DATA_FILE_SYSTEM);
    const qx::xml::XmlNode* root = document.getRoot();
    if (!root || root->name != "tileanimations")
        return false;
    for (const qx::xml::XmlNode* node = root->firstChild; node; node = node->nextSibling) {
        if (node->name != "animation")
            continue;
        TileAnimation animation;
        // An entry missing any of these four attributes, or holding an out-of-range value, is
        // skipped without affecting the others.
        if (!parseBounded(node->getAttribute("tile"), 0, kMaxTileValue, animation.tile) ||
            !parseBounded(node->getAttribute("offset"), 0, kMaxTileValue, animation.offset) ||
            !parseBounded(node->getAttribute("framecount"), 0, kMaxFrameCount, animation.frameCount) ||
            !parseBounded(node->getAttribute("timeout"), -kMaxTimeout, kMaxTimeout, animation.timeout))
            continue;
        s32 start = 0;
        // A random start uses the engine's random source bounded by frameCount; with zero frames
        // it starts at 0.
        if (node->getAttribute("random_start_frame") == "true") {
            start = 0;
            if (animation.frameCount > 0)
                start = static_cast<s32>(
                    qx::math::Random::getStatic().getNext(static_cast<u32>(animation.frameCount)));
        } else if (node->hasAttribute("start_frame") &&
                   !parseBounded(node->getAttribute("start_frame"), -kMaxTileValue, kMaxTileValue, start)) {
            // A start_frame that is present but invalid falls back to frame 0.
            start = 0;
        }
        animation.current = animation.offset + start;
        animation.countdown = animation.timeout;
        // emplace keeps an existing key, so if two entries name the same tile, the first one wins.
        tileAnimations.emplace(animation.tile, animation);
    }
    return true;
}

void PibLevel::updateTileAnimations() {
    for (auto& [tile, animation] : tileAnimations) {
        // With timeout 3 and a countdown starting at 3, the frame changes on every third tick. A
        // timeout of 0 or less changes it on every tick.
        --animation.countdown;
        if (animation.countdown > 0)
            continue;
        ++animation.current;
        animation.countdown = animation.timeout;
        // With offset 10 and frameCount 4, current runs 10, 11, 12, 13 and then wraps back to 10.
        if (animation.current >= animation.offset + animation.frameCount)
            animation.current = animation.offset;
    }
}

bool PibLevel::saveState(progress::SavePointPtr& savePoint) {
    // Does nothing unless the save point is writing; it still returns true.
    if (savePoint && savePoint->isWriting())
        rewindBlocks(*this, [&](std::vector<u8>& bytes) {
            savePoint->write(bytes.data(), static_cast<u32>(bytes.size()));
        });
    return true;
}

bool PibLevel::loadState(progress::SavePointPtr& savePoint) {
    // Does nothing unless the save point is reading. The bytes overwrite the live attribute and
    // layer data in place.
    if (savePoint && savePoint->isReading())
        rewindBlocks(*this, [&](std::vector<u8>& bytes) {
            savePoint->read(bytes.data(), static_cast<u32>(bytes.size()));
        });
    return true;
}

TileLayerData* PibLevel::getTileLayer(s32 index) {
    return index >= 0 && static_cast<size_t>(index) < tileLayers.size() ? tileLayers[index].get() : nullptr;
}
const LevelObject* PibLevel::getEgg(s32 index) const { return at(eggs, index); }
const LevelObject* PibLevel::getMonster(s32 index) const { return at(monsters, index); }
const LevelObject* PibLevel::getFixture(s32 index) const { return at(fixtures, index); }
const LevelItem* PibLevel::getItem(s32 index) const { return at(items, index); }

PibLevelPtr loadLevel(const LevelID& id) {
    auto level = std::make_shared<PibLevel>();
    // Test levels are read as stored and all other kinds are decompressed. Any failure gives null
    // instead of a half-built level.
    if (!level->load(getLevelPath(id) + ".piblevel", id.levelType != LEVEL_TEST))
        return nullptr;
    return level;
}

} // namespace pibwren::levels
