// The binary records and XML elements of the 2D animations.
#include <cmath>
#include <cstdio>

#include "qx/code/ErrorStatus.h"
#include "qx/engine/anim2d/Animation2D.h"
#include "qx/engine/anim2d/RecordIO.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlNode.h"

namespace qx::engine::anim2d {

using record::Reader;
using record::Writer;
using xml::XmlNode;

namespace {

// Multiplies the degrees read from a rotation element into the radians kept in the ranges;
// kRadiansToDegrees turns them back on write.
constexpr f32 kDegreesToRadians = 0.0174532905f;
constexpr f32 kRadiansToDegrees = 57.29578f;
// Attribute names of a colour end element; index c here is the same c as in ranges[e * 4 + c],
// with alpha last.
const char* const kChannels[4] = {"r", "g", "b", "a"};

// Negates and swaps the bounds so min stays below max, e.g. {1, 3} becomes {-3, -1}.
math::Range mirrored(const math::Range& r) { return {-r.max, -r.min}; }

bool finite(const math::Range& r) { return std::isfinite(r.min) && std::isfinite(r.max); }

// %g keeps at most six significant digits and drops trailing zeros, e.g. 0.5 gives "0.5" and 255
// gives "255".
std::string formatNumber(f32 v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(v));
    return text;
}

// A Range text attribute: absent gives `fallback` unless required; present
// it must parse to finite bounds.
bool readRange(const XmlNode* node, const char* name, math::Range& out, bool required) {
    // When the attribute is absent and optional, out keeps whatever the caller put there.
    if (!node->hasAttribute(name)) return !required;
    code::ErrorStatus status;
    const math::Range r = str::parseRange(node->getAttribute(name), &status);
    // out is written only after both the parse and the finiteness check pass.
    if (status.isError() || !finite(r)) return false;
    out = r;
    return true;
}

XmlNode* addChild(XmlNode* node, const char* name) {
    XmlNode* child = new XmlNode(name);
    node->addChild(child);
    return child;
}

// Appends n bytes to out, growing it first; n of zero succeeds without touching the file, and a
// short read returns false.
bool readFileBytes(const fs::FilePtr& file, u32 n, std::vector<u8>& out) {
    const size_t at = out.size();
    out.resize(at + n);
    return n == 0 || fs::read(file, out.data() + at, static_cast<s32>(n)) == static_cast<s32>(n);
}

// Reads the last two bytes big-endian, e.g. 0x01, 0x02 give 258; out must hold at least two bytes.
u16 lastU16(const std::vector<u8>& bytes) {
    return static_cast<u16>((bytes[bytes.size() - 2] << 8) | bytes[bytes.size() - 1]);
}

// The stored tag names: at most 65535.
size_t storedTagCount(const std::vector<std::string>& names) { return std::min<size_t>(names.size(), 0xFFFF); }

// A kind's record: room for the whole record is checked first; the version
// bytes and the kind's fields, then the common part. The cursor moves only
// when everything was written.
template <typename WriteKind>
bool writeRecord(const Animation2D& a, u8*& cursor, u32& remaining, u8 minor, WriteKind writeKind) {
    if (remaining < a.getBinarySize()) return false;
    // The Writer works on copies, so a failure midway leaves the caller's cursor and remaining
    // where they were.
    u8* at = cursor;
    u32 left = remaining;
    Writer w(at, left);
    w.u8v(1);
    w.u8v(minor);
    // The qualified call writes the common part directly instead of dispatching back to the kind's
    // own writeBinary.
    if (!writeKind(w) || !a.Animation2D::writeBinary(at, left)) return false;
    cursor = at;
    remaining = left;
    return true;
}

} // namespace

// A zero-width range, and also NaN, since the negated comparison is then true, prints only min:
// {2, 2} gives "2", {0, 5} gives "r(5)", {-4, 0} gives "r(-4)" and {1, 3} gives "r(1),(3)".
std::string formatRange(const math::Range& r) {
    if (!(r.max - r.min > 0.0f)) return formatNumber(r.min);
    if (r.min == 0.0f) return "r(" + formatNumber(r.max) + ")";
    if (r.max == 0.0f) return "r(" + formatNumber(r.min) + ")";
    return "r(" + formatNumber(r.min) + "),(" + formatNumber(r.max) + ")";
}

// ---------------------------------------------------------------- common part

u32 Animation2D::getBinarySize() const {
    // Uses the same 65535 cap as writeBinary, so the size matches exactly what is written.
    u32 size = COMMON_SIZE;
    for (size_t i = 0; i < storedTagCount(tagNames); ++i) size += record::textSize(tagNames[i]);
    return size;
}

bool Animation2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& extraTags) {
    Reader r(cursor, remaining);
    r.version(1, 3);
    // Reader failures are not checked after each field; they are checked once, through r.ok, after
    // the last fixed field.
    const math::Range durations = r.range();
    const math::Range delays = r.range();
    const u8 time = r.u8v();
    const u8 tween = r.u8v();
    const u8 dir = r.u8v();
    const bool loop = r.u8v() != 0;
    const u16 count = r.u16v();
    if (!r.ok) return false;
    // Values outside the tables, negative times, and more names than bytes
    // left make a broken record.
    if (time > TIME_EASE_CENTER || tween >= tween::TWEEN_COUNT || dir > DIRECTION_REVERSE_PINGPONG ||
        durations.min < 0.0f || delays.min < 0.0f || u32(count) * 2 > remaining)
        return false;
    // Members change only after the whole fixed part has passed the checks, so a rejected header
    // leaves the animation as it was.
    durationRange = durations;
    delayRange = delays;
    timing = time;
    tweening = tween;
    direction = dir;
    looping = loop;
    restart();
    // Tags are only added, never cleared, so reading into an animation that already has tags keeps
    // them; extraTags go in before the stored names.
    tags.insert(extraTags.begin(), extraTags.end());
    for (u16 i = 0; i < count; ++i) {
        const std::string name = r.text();
        // A name that fails to read returns false, but the names before it stay inserted.
        if (!r.ok) return false;
        tags.insert(TagHash(name));
    }
    return true;
}

bool Animation2D::writeBinary(u8*& cursor, u32& remaining) const {
    // The size is checked against the common part alone, and the modes against the same limits
    // readBinary enforces, so anything written here reads back.
    if (remaining < Animation2D::getBinarySize() || timing > TIME_EASE_CENTER ||
        tweening >= tween::TWEEN_COUNT || direction > DIRECTION_REVERSE_PINGPONG)
        return false;
    Writer w(cursor, remaining);
    // Version bytes 1 and 3, the pair readBinary passes to r.version.
    w.u8v(1);
    w.u8v(3);
    w.range(durationRange);
    w.range(delayRange);
    w.u8v(timing);
    w.u8v(tweening);
    w.u8v(direction);
    w.u8v(looping ? 1 : 0);
    // The count is capped so it fits the u16 field written next.
    const size_t count = storedTagCount(tagNames);
    w.u16v(static_cast<u32>(count));
    for (size_t i = 0; i < count; ++i) w.text(tagNames[i]);
    return true;
}

bool Animation2D::readKindBytes(const fs::FilePtr& file, std::vector<u8>& out) const {
    // The kind part has a fixed length here; ParticleAnimation2D overrides this for its
    // variable-length file name.
    return readFileBytes(file, getKindSize(), out);
}

bool Animation2D::load(const fs::FilePtr& file) {
    // The record by its real size: the kind part, the fixed common part, then
    // each tag name by its stored length.
    std::vector<u8> bytes;
    // The fixed common part ends with the u16 tag count, the last field writeBinary writes.
    if (!file || !readKindBytes(file, bytes) || !readFileBytes(file, COMMON_SIZE, bytes)) return false;
    const u16 count = lastU16(bytes);
    for (u16 i = 0; i < count; ++i) {
        // Each name on file is a two-byte length followed by that many bytes, so the length is
        // read first and then used as the byte count.
        if (!readFileBytes(file, 2, bytes) || !readFileBytes(file, lastU16(bytes), bytes)) return false;
    }
    const u8* cursor = bytes.data();
    u32 remaining = static_cast<u32>(bytes.size());
    // The buffer now holds exactly one record, so the file is left positioned just after it.
    return readBinary(cursor, remaining);
}

bool Animation2D::save(const fs::FilePtr& file) const {
    // The buffer is sized to the prediction; remaining != 0 below rejects a record that came out
    // shorter than getBinarySize said.
    std::vector<u8> bytes(getBinarySize());
    u8* cursor = bytes.data();
    u32 remaining = static_cast<u32>(bytes.size());
    if (!file || !writeBinary(cursor, remaining) || remaining != 0) return false;
    // Saving succeeds only when fs::write reports every byte as written.
    return fs::write(file, bytes.data(), static_cast<s32>(bytes.size())) == static_cast<s32>(bytes.size());
}

bool Animation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    // duration is required; an empty value is refused before any parsing.
    if (!node || node->getAttribute("duration").empty()) return false;
    math::Range durations, delays;
    if (!readRange(node, "duration", durations, true) || !readRange(node, "delay", delays, false)) return false;
    if (durations.min < 0.0f || delays.min < 0.0f) return false;
    // Every attribute is validated before the first member changes; after that, only a tag child
    // without a name can still fail.
    Preset preset = PRESET_ONESHOT;
    if (node->hasAttribute("preset") && !getPreset(node->getAttribute("preset"), preset)) return false;
    if (node->hasAttribute("timing") && !isTimeTypeName(node->getAttribute("timing"))) return false;
    if (node->hasAttribute("direction") && !isDirectionTypeName(node->getAttribute("direction"))) return false;
    bool loop = false;
    if (node->hasAttribute("looping")) {
        code::ErrorStatus status;
        loop = str::parseBool(node->getAttribute("looping"), &status);
        if (status.isError()) return false;
    }
    // The preset first, so the single items override it.
    if (node->hasAttribute("preset")) setPreset(preset);
    if (node->hasAttribute("timing")) timing = getTimeType(node->getAttribute("timing"));
    if (node->hasAttribute("tweening")) tweening = tween::getTweenType(node->getAttribute("tweening"));
    if (node->hasAttribute("direction")) direction = getDirectionType(node->getAttribute("direction"));
    if (node->hasAttribute("looping")) looping = loop;
    // Without a delay attribute, delayRange keeps the preset's or the earlier value; duration, in
    // contrast, is always replaced.
    if (node->hasAttribute("delay")) delayRange = delays;
    durationRange = durations;
    restart();
    tags.insert(extraTags.begin(), extraTags.end());
    // Only children named "tag" are read here; the kinds' begin and end children are skipped.
    for (const XmlNode* child = node->firstChild; child; child = child->nextSibling) {
        if (child->name != "tag") continue;
        if (!child->hasAttribute("name")) return false;
        addTag(child->getAttribute("name"));
    }
    return true;
}

bool Animation2D::writeXML(XmlNode* node) const {
    // Writes every single item and no preset, so readXML needs no preset to get the same modes
    // back.
    if (!node || timing > TIME_EASE_CENTER || direction > DIRECTION_REVERSE_PINGPONG) return false;
    node->setAttribute("duration", formatRange(durationRange));
    node->setAttribute("delay", formatRange(delayRange));
    node->setAttribute("timing", getTimeTypeName(timing));
    node->setAttribute("direction", getDirectionTypeName(direction));
    node->setAttribute("looping", looping ? "true" : "false");
    node->setAttribute("tweening", tween::getTweenTypeName(tweening));
    return true;
}

// ---------------------------------------------------------------- colour

bool ColorAnimation2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& extraTags) {
    Reader r(cursor, remaining);
    r.version(1, 0);
    // Eight ranges: begin r, g, b, a and then end r, g, b, a, stored with the colour channels
    // already in the 0 to 1 form readXML produces.
    math::Range read[8];
    for (math::Range& range : read) range = r.range();
    if (!r.ok) return false;
    setRanges(read[0], read[1], read[2], read[3], read[4], read[5], read[6], read[7]);
    return Animation2D::readBinary(cursor, remaining, extraTags);
}

bool ColorAnimation2D::writeBinary(u8*& cursor, u32& remaining) const {
    return writeRecord(*this, cursor, remaining, 0, [this](Writer& w) {
        for (const math::Range& range : ranges) w.range(range);
        return true;
    });
}

bool ColorAnimation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    if (!node) return false;
    // Both ends are required, while each channel attribute inside them is optional.
    const XmlNode* ends[2] = {node->getChild("begin"), node->getChild("end")};
    if (!ends[0] || !ends[1]) return false;
    math::Range read[8];
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 4; ++c)
            if (!readRange(ends[e], kChannels[c], read[e * 4 + c], false)) return false;
    // The common part is read only after all eight channels parsed, and before they are scaled and
    // stored.
    if (!Animation2D::readXML(node, extraTags)) return false;
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c) {
            math::Range& range = read[e * 4 + c];
            range = {range.min / 255.0f, range.max / 255.0f};
        }
    setRanges(read[0], read[1], read[2], read[3], read[4], read[5], read[6], read[7]);
    return true;
}

bool ColorAnimation2D::writeXML(XmlNode* node) const {
    if (!Animation2D::writeXML(node)) return false;
    for (int e = 0; e < 2; ++e) {
        XmlNode* child = addChild(node, e == 0 ? "begin" : "end");
        for (int c = 0; c < 4; ++c) {
            math::Range range = ranges[e * 4 + c];
            // The inverse of the read: a stored 0.5 is written as "127.5", and alpha is written
            // unscaled.
            if (c < 3) range = {range.min * 255.0f, range.max * 255.0f};
            child->setAttribute(kChannels[c], formatRange(range));
        }
    }
    return true;
}

// ---------------------------------------------------------------- translation

bool TranslationAnimation2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& extraTags) {
    Reader r(cursor, remaining);
    r.version(1, 4);
    // The record carries no flag for this; the member's current value decides whether the six
    // ranges are read at all.
    if (!gameTranslation) {
        math::Range read[6];
        for (math::Range& range : read) range = r.range();
        if (!r.ok) return false;
        // Mirrors the y range of both ends, indexes 1 and 4, e.g. {2, 5} becomes {-5, -2}.
        if (getFlipY()) {
            read[1] = mirrored(read[1]);
            read[4] = mirrored(read[4]);
        }
        setRanges(read[0], read[1], read[2], read[3], read[4], read[5]);
    }
    // Catches a failed version read when no ranges were read.
    if (!r.ok) return false;
    return Animation2D::readBinary(cursor, remaining, extraTags);
}

bool TranslationAnimation2D::writeBinary(u8*& cursor, u32& remaining) const {
    // Minor 4 matches r.version(1, 4); a game translation writes the version and the common part
    // only.
    return writeRecord(*this, cursor, remaining, 4, [this](Writer& w) {
        if (!gameTranslation)
            for (const math::Range& range : ranges) w.range(range);
        return true;
    });
}

bool TranslationAnimation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    if (!node) return false;
    const XmlNode* from = node->getChild("begin");
    if (!from) {
        // Without a begin: a game translation, its ends given at run time.
        gameTranslation = true;
        return Animation2D::readXML(node, extraTags);
    }
    const XmlNode* to = node->getChild("end");
    if (!to) return false;
    math::Range read[6];
    const XmlNode* ends[2] = {from, to};
    // x and y are required at both ends; z is optional.
    for (int e = 0; e < 2; ++e)
        if (!readRange(ends[e], "x", read[e * 3], true) || !readRange(ends[e], "y", read[e * 3 + 1], true) ||
            !readRange(ends[e], "z", read[e * 3 + 2], false))
            return false;
    // The common part is read before the ranges are stored, so a failure there leaves the ranges
    // unchanged.
    if (!Animation2D::readXML(node, extraTags)) return false;
    if (getFlipY()) {
        read[1] = mirrored(read[1]);
        read[4] = mirrored(read[4]);
    }
    setRanges(read[0], read[1], read[2], read[3], read[4], read[5]);
    return true;
}

bool TranslationAnimation2D::writeXML(XmlNode* node) const {
    if (!Animation2D::writeXML(node)) return false;
    // No begin element is written, which readXML takes as a game translation again.
    if (gameTranslation) return true;
    for (int e = 0; e < 2; ++e) {
        XmlNode* child = addChild(node, e == 0 ? "begin" : "end");
        child->setAttribute("x", formatRange(ranges[e * 3]));
        child->setAttribute("y", formatRange(ranges[e * 3 + 1]));
        child->setAttribute("z", formatRange(ranges[e * 3 + 2]));
    }
    return true;
}

// ---------------------------------------------------------------- rotation and scale

bool BeginEndAnimation2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& extraTags) {
    Reader r(cursor, remaining);
    r.version(1, 1);
    // The begin range comes first and the end range second, the order writeBinary writes them.
    const math::Range from = r.range();
    const math::Range to = r.range();
    if (!r.ok) return false;
    setRanges(from, to);
    return Animation2D::readBinary(cursor, remaining, extraTags);
}

bool BeginEndAnimation2D::writeBinary(u8*& cursor, u32& remaining) const {
    return writeRecord(*this, cursor, remaining, 1, [this](Writer& w) {
        w.range(beginRange);
        w.range(endRange);
        return true;
    });
}

// Shared by rotation and scale: attribute names the XML attribute at each end, and scale converts
// the read value, e.g. rotation "90" times kDegreesToRadians gives about 1.5708.
bool BeginEndAnimation2D::readBeginEnd(const XmlNode* node, const TagSet& extraTags, const char* attribute,
                                       f32 scale) {
    if (!node) return false;
    const XmlNode* from = node->getChild("begin");
    const XmlNode* to = node->getChild("end");
    math::Range read[2];
    if (!from || !to || !readRange(from, attribute, read[0], true) || !readRange(to, attribute, read[1], true))
        return false;
    if (!Animation2D::readXML(node, extraTags)) return false;
    setRanges({read[0].min * scale, read[0].max * scale}, {read[1].min * scale, read[1].max * scale});
    return true;
}

bool BeginEndAnimation2D::writeBeginEnd(XmlNode* node, const char* attribute, f32 scale) const {
    if (!Animation2D::writeXML(node)) return false;
    // Scaling back, about 1.5708 radians prints as roughly 90 through %g.
    addChild(node, "begin")->setAttribute(attribute, formatRange({beginRange.min * scale, beginRange.max * scale}));
    addChild(node, "end")->setAttribute(attribute, formatRange({endRange.min * scale, endRange.max * scale}));
    return true;
}

bool RotationAnimation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    return readBeginEnd(node, extraTags, "rotation", kDegreesToRadians);
}

bool RotationAnimation2D::writeXML(XmlNode* node) const { return writeBeginEnd(node, "rotation", kRadiansToDegrees); }

bool ScaleAnimation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    return readBeginEnd(node, extraTags, "scale", 1.0f);
}

bool ScaleAnimation2D::writeXML(XmlNode* node) const { return writeBeginEnd(node, "scale", 1.0f); }

// ---------------------------------------------------------------- particles

bool ParticleAnimation2D::readBinary(const u8*& cursor, u32& remaining, const TagSet& extraTags) {
    Reader r(cursor, remaining);
    r.version(1, 0);
    std::string name = r.text();
    // An empty file name counts as a broken record.
    if (!r.ok || name.empty()) return false;
    file = std::move(name);
    return Animation2D::readBinary(cursor, remaining, extraTags);
}

bool ParticleAnimation2D::writeBinary(u8*& cursor, u32& remaining) const {
    return writeRecord(*this, cursor, remaining, 0, [this](Writer& w) {
        // A name over 65535 bytes can't fit its two-byte length, and writeRecord then leaves the
        // cursor unmoved.
        if (file.size() > 0xFFFF) return false;
        w.text(file);
        return true;
    });
}

bool ParticleAnimation2D::readKindBytes(const fs::FilePtr& source, std::vector<u8>& out) const {
    // The kind part is the two version bytes plus the u16 name length, whose last two bytes give
    // how many name bytes follow.
    return readFileBytes(source, 4, out) && readFileBytes(source, lastU16(out), out);
}

bool ParticleAnimation2D::readXML(const XmlNode* node, const TagSet& extraTags) {
    // file is required and must not be empty; it is assigned before the common attributes are
    // read.
    if (!node || node->getAttribute("file").empty()) return false;
    file = node->getAttribute("file");
    return Animation2D::readXML(node, extraTags);
}

bool ParticleAnimation2D::writeXML(XmlNode* node) const {
    if (!node) return false;
    // The file attribute is set before the common part, so it stays on the node even when
    // Animation2D::writeXML fails.
    node->setAttribute("file", file);
    return Animation2D::writeXML(node);
}

} // namespace qx::engine::anim2d
