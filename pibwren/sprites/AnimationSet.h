#pragma once
// Sprite animations: an AnimationSet is one ".anim" file, a named
// collection of animations, each with its texture (relative to
// "textures/"), its frame size, its looping rule and its frames. The
// AnimationCache loads each file once and hands the same set to every
// sprite that asks for it by file name; the level start empties it, and the
// sprites load their sets again through the sprite registry.
//
// File (big-endian; a string is a u16 byte count and that many bytes):
// base path, s32 animation count (above 0); per animation: name, texture
// name, s16 frame width and height (0 means 64), byte loop flag, s32 loop
// start, bytes flip x and flip y, s32 frame count; per frame 13 bytes: byte
// duration, s16 x offset, y offset, dx, dy, sheet cell, alpha (-1 none).
//
// Reading is bounded by the bytes left: a field cut off by the end of the
// file reads as 0 (a string as ""), so a short file still loads. What cannot
// be trusted is refused and leaves the set as it was: an animation count of
// 0 or below or beyond what the bytes left can hold, a frame count below 0
// or beyond the whole frames left, a loop start below 0 or, for a looping
// animation with frames, at or past its last frame.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace pibwren::sprites {

struct AnimationFrame {
    s32 duration = 0;   // ticks (0..255)
    s32 dx = 0, dy = 0; // movement when the frame begins
    s32 sheetFrame = 0; // cell of the sprite sheet
    s32 offsetX = 0, offsetY = 0;
    s32 alpha = -1;     // alpha cap; negative: none
    bool operator==(const AnimationFrame&) const = default;
};

struct SpriteAnimation {
    std::string texturePath; // base path + texture name, below "textures/"
    s32 frameWidth = 64, frameHeight = 64;
    std::vector<AnimationFrame> frames;
    bool loop = false;
    s32 loopStart = 0;
    bool flipX = false, flipY = false;
    bool operator==(const SpriteAnimation&) const = default;
};

class AnimationSet {
public:
    // Bytes of an animation before its frames, with empty strings, and of one frame.
    static constexpr size_t MIN_ANIMATION_BYTES = 19;
    static constexpr size_t FRAME_BYTES = 13;

    // Reads the file from the data file system; false when it cannot be
    // opened or is refused (the set is unchanged then).
    bool load(const std::string& file);
    bool parse(const u8* data, size_t size);

    // Null when absent.
    SpriteAnimation* find(const std::string& name);
    const SpriteAnimation* find(const std::string& name) const;
    const std::map<std::string, SpriteAnimation>& getAnimations() const { return animations; }

private:
    std::map<std::string, SpriteAnimation> animations;
};

class AnimationCache {
public:
    // Makes the one cache; a second call does nothing.
    static void create();
    // Clears, deletes the cache.
    static void destroy();
    static AnimationCache* getInstance();

    // The cached set of exactly this file name, else one loaded from the
    // file and cached; null when it does not load (nothing is cached then).
    AnimationSet* getAnimationSet(const std::string& file);
    // Deletes every cached set.
    void clear();
    size_t size() const { return sets.size(); }

private:
    std::map<std::string, std::unique_ptr<AnimationSet>> sets;
};

} // namespace pibwren::sprites
