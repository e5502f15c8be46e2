#pragma once
// The animation-set file ".anim" as the animation tool sees it: every
// field as stored, a strict reader and writer of the bytes, and the readable
// text form that animation sources are written in (AnimFormat.md). The
// game's own, bounded reader is pibwren::sprites::AnimationSet; this one
// refuses anything cut short or left over, so a dump shows exactly what a
// file holds.
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::anim {

struct Frame {
    u8 duration = 1;
    s16 offsetX = 0, offsetY = 0;
    s16 dx = 0, dy = 0;
    s16 cell = 0;
    s16 alpha = -1;
    bool operator==(const Frame&) const = default;
};

struct Animation {
    std::string name;
    std::string texture;
    s16 width = 0, height = 0; // 0 stands for 64
    bool loop = false;
    s32 loopStart = 0;
    bool flipX = false, flipY = false;
    std::vector<Frame> frames;
    bool operator==(const Animation&) const = default;
};

struct AnimFile {
    std::string basePath;
    std::vector<Animation> animations;
    bool operator==(const AnimFile&) const = default;
};

// Big-endian bytes of the file.
std::string encode(const AnimFile& file);
// False with a reason when anything is cut short or left over.
bool decode(const std::string& bytes, AnimFile& file, std::string& error);

// The readable source form and back; toText gives the canonical text, which
// parses back to the same file.
bool parseText(const std::string& text, AnimFile& file, std::string& error);
std::string toText(const AnimFile& file);

} // namespace tools::anim
