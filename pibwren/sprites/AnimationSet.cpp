/*
 * Loads binary animation sets and caches them by file name. load reads the whole data file, and
 * parse walks it with Reader: a base path and an animation count, then for each animation a name,
 * a texture name, the frame size, loop and flip settings and its frames. The set is built aside
 * and replaces animations only when every check passes, so a failed parse keeps the old contents.
 * AnimationCache is one global instance that is created on demand and destroyed together with its
 * sets.
 */
#include "pibwren/sprites/AnimationSet.h"

#include <algorithm>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

namespace pibwren::sprites {

namespace {

// Big-endian fields, each bounded by the bytes left: a cut-off field reads
// as 0 and uses up the rest.
class Reader {
public:
    Reader(const u8* data, size_t size) : data(data), left(size) {}

    size_t remaining() const { return left; }

    u32 unsignedBytes(size_t count) {
        if (left < count) {
            // A short read empties the reader, so every later field also reads as 0 rather than
            // coming from the wrong offset.
            left = 0;
            return 0;
        }
        u32 value = 0;
        for (size_t i = 0; i < count; ++i)
            value = value << 8 | data[i];
        data += count;
        left -= count;
        return value;
    }
    s32 s32v() { return s32(unsignedBytes(4)); }
    // The 16 bits are taken as signed, so 0xFFFF reads as -1.
    s32 s16v() { return s16(u16(unsignedBytes(2))); }
    s32 byte() { return s32(unsignedBytes(1)); }
    std::string string() {
        const u32 length = unsignedBytes(2);
        // A length past the end empties the reader and gives an empty string.
        if (length > left) {
            left = 0;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(data), length);
        data += length;
        left -= length;
        return text;
    }

private:
    const u8* data;
    size_t left;
};

AnimationCache* g_cache = nullptr;

} // namespace

bool AnimationSet::load(const std::string& file) {
    const qx::fs::FilePtr handle = qx::fs::open(file, qx::fs::MODE_READ, qx::fs::DATA_FILE_SYSTEM);
    if (!handle || !handle->data)
        return false;
    const qx::code::BufferPtr content = handle->getContent();
    if (!content)
        return false;
    // A negative buffer size is read as empty, and the count check then fails.
    return parse(content->getData(), size_t(std::max(content->getSize(), 0)));
}

bool AnimationSet::parse(const u8* data, size_t size) {
    Reader in(data, size);
    const std::string basePath = in.string();
    const s32 count = in.s32v();
    // The count is bounded by the fewest bytes an animation needs, so a huge count fails before
    // any map work instead of looping over empty reads.
    if (count <= 0 || size_t(count) > in.remaining() / MIN_ANIMATION_BYTES)
        return false;

    std::map<std::string, SpriteAnimation> loaded;
    for (s32 i = 0; i < count; ++i) {
        const std::string name = in.string();
        SpriteAnimation animation;
        animation.texturePath = basePath + in.string();
        const s32 width = in.s16v(), height = in.s16v();
        // A frame size of zero means 64 pixels.
        animation.frameWidth = width == 0 ? 64 : width;
        animation.frameHeight = height == 0 ? 64 : height;
        animation.loop = in.byte() != 0;
        animation.loopStart = in.s32v();
        animation.flipX = in.byte() != 0;
        animation.flipY = in.byte() != 0;
        const s32 frameCount = in.s32v();
        // The same bound for frames also keeps resize from allocating more than the file could
        // hold.
        if (frameCount < 0 || size_t(frameCount) > in.remaining() / FRAME_BYTES)
            return false;
        // loopStart must not be negative, and for a looping animation with frames it must name one
        // of them: 4 frames allow 0 to 3.
        if (animation.loopStart < 0 || (animation.loop && frameCount > 0 && animation.loopStart >= frameCount))
            return false;
        animation.frames.resize(size_t(frameCount));
        for (AnimationFrame& frame : animation.frames) {
            frame.duration = in.byte();
            frame.offsetX = in.s16v();
            frame.offsetY = in.s16v();
            frame.dx = in.s16v();
            frame.dy = in.s16v();
            frame.sheetFrame = in.s16v();
            frame.alpha = in.s16v();
        }
        loaded.emplace(name, std::move(animation)); // the first of a name wins
    }
    animations = std::move(loaded);
    return true;
}

SpriteAnimation* AnimationSet::find(const std::string& name) {
    const auto it = animations.find(name);
    return it == animations.end() ? nullptr : &it->second;
}

const SpriteAnimation* AnimationSet::find(const std::string& name) const {
    const auto it = animations.find(name);
    return it == animations.end() ? nullptr : &it->second;
}

void AnimationCache::create() {
    if (!g_cache)
        g_cache = new AnimationCache();
}

void AnimationCache::destroy() {
    if (!g_cache)
        return;
    g_cache->clear();
    delete g_cache;
    g_cache = nullptr;
}

AnimationCache* AnimationCache::getInstance() { return g_cache; }

AnimationSet* AnimationCache::getAnimationSet(const std::string& file) {
    const auto it = sets.find(file);
    if (it != sets.end())
        return it->second.get();
    auto set = std::make_unique<AnimationSet>();
    // A failed load is reported but not cached, so each later request for that file tries again
    // and reports again.
    if (!set->load(file)) {
        qx::fs::reportDataFileFailure(file);
        return nullptr;
    }
    return sets.emplace(file, std::move(set)).first->second.get();
}

void AnimationCache::clear() { sets.clear(); }

} // namespace pibwren::sprites
