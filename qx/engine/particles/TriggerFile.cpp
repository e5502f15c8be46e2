/*
 * Parses trigger files in two forms into TriggerData. The binary path wraps the stream in Reader,
 * which tracks the bytes consumed, so counts and text lengths are checked against what remains,
 * and a short file ends the reading in the stream's short-read state while fields not reached keep
 * their defaults. The XML path walks tokens, creating an EmitterSettings on each ParticleEmitter
 * open and routing child elements to it, first through the XML_REAL_ELEMENTS table and then by
 * name. Both file readers then derive texture names, and isDataRelativePath checks names before
 * they are opened.
 */
#include "qx/engine/particles/TriggerFile.h"

#include "qx/fs/FileFunctions.h"
#include "qx/fs/PathUtils.h"

#include <algorithm>
#include <cmath>

namespace qx::engine::particles {

namespace {

// A binary reader that counts what it consumed, so that a count or length
// read from the file can be checked against the bytes left.
class Reader {
public:
    Reader(streams::BIStream& in, s64 size) : in(in), size(size) {}

    bool good() const { return in.isGood(); }
    // Clamped at 0, so reads that overran size report no bytes left rather than a negative count.
    s64 left() const { return std::max<s64>(0, size - used); }

    template <typename T>
    void operator()(T& value) {
        // Once the stream fails nothing more is read or counted, so every later field keeps its
        // default.
        if (!good()) return;
        in >> value;
        used += s64(sizeof(T));
    }
    void byteAsInt(s32& value) {
        u8 b = 0;
        (*this)(b);
        // Only one byte is read into the s32, so the value lies between 0 and 255.
        if (good()) value = b;
    }
    void flag(bool& value) {
        u8 b = 0;
        (*this)(b);
        if (good()) value = b != 0;
    }
    // s16 length, then the bytes. A negative length is an empty text; one
    // longer than the file ends the reading.
    void text(std::string& value) {
        s16 length = 0;
        (*this)(length);
        // A length of 0 or below leaves value as it was rather than clearing it.
        if (!good() || length <= 0) return;
        // Example: a length of 40 with 12 bytes left stops here, before the 40-byte buffer is
        // allocated.
        if (length > left()) {
            stop();
            return;
        }
        std::string bytes(size_t(length), '\0');
        in.readBytes(bytes.data(), length);
        used += length;
        // The text is kept only if the stream survived the read.
        if (good()) value = std::move(bytes);
    }
    // A count of items of at least itemBytes each: negative is none; one the
    // bytes left cannot hold is cut to what they can.
    s32 count(s16 value, s64 itemBytes) const {
        if (value <= 0) return 0;
        // Example: 10 animations of 9 bytes each with 40 bytes left gives min(10, 4) = 4.
        return s32(std::min<s64>(value, left() / itemBytes));
    }
    // Setting the short-read state makes good() false, which halts every later read.
    void stop() { in.addState(streams::BIOStreamBase::STATE_SHORT_READ); }

private:
    streams::BIStream& in;
    s64 size;
    s64 used = 0;
};

// s16 start, s16 end, f32 frame time and a one-byte type, matching the reads in readEmitter.
constexpr s64 ANIMATION_BYTES = 2 + 2 + 4 + 1;

void readColor(Reader& r, renderer::ColorRGBA& c) {
    r(c.r);
    r(c.g);
    r(c.b);
    r(c.a);
}

void readEmitter(Reader& r, EmitterSettings& s) {
    r(s.maxParticles);
    r(s.offset.x);
    r(s.offset.y);
    r(s.renderGroup);
    r.text(s.textureFile);
    r(s.frameSize);
    s16 animationCount = 0;
    r(animationCount);
    const s32 animations = r.count(animationCount, ANIMATION_BYTES);
    for (s32 i = 0; i < animations && r.good(); ++i) {
        FrameAnimation a;
        r(a.start);
        r(a.end);
        r(a.frameTime);
        r.byteAsInt(a.type);
        if (r.good()) s.animations.push_back(a);
    }
    // A count cut by count() means the file cannot hold all the animations, so the reading ends
    // after the ones that fit.
    if (animations < animationCount) r.stop();
    r.byteAsInt(s.emissionShape);
    // A rectangle stores only its positive corner and the other is mirrored: rectMaxX 10 gives
    // rectMinX -10. Any other shape reads a radius instead.
    if (s.emissionShape == EmitterSettings::RECTANGLE) {
        r(s.rectMaxX);
        r(s.rectMaxY);
        s.rectMinX = -s.rectMaxX;
        s.rectMinY = -s.rectMaxY;
    } else {
        r(s.emissionRadius);
    }
    for (f32* f : {&s.forceMinX, &s.forceMaxX, &s.forceMinY, &s.forceMaxY})
        r(*f);
    r.byteAsInt(s.blendMode);
    r(s.preGenerationTime);
    r(s.preGenerationStep);
    r(s.emissionParticles);
    r.byteAsInt(s.emissionType);
    r(s.emissionLifetime);
    for (f32* f : {&s.velocityMinX, &s.velocityMaxX, &s.velocityMinY, &s.velocityMaxY, &s.lifeMin, &s.lifeMax,
                   &s.sizeMinStart, &s.sizeMaxStart, &s.sizeMinEnd, &s.sizeMaxEnd, &s.weightMinStart,
                   &s.weightMaxStart, &s.weightMinEnd, &s.weightMaxEnd, &s.rotationMinStart, &s.rotationMaxStart,
                   &s.rotationMinSpeed, &s.rotationMaxSpeed})
        r(*f);
    r(s.frameMinStart);
    r(s.frameMaxStart);
    r.flag(s.colorEnabled);
    // The four colours and the fades are read only when the flag is set; otherwise they keep their
    // defaults.
    if (s.colorEnabled) {
        for (renderer::ColorRGBA* c : {&s.minStartColor, &s.maxStartColor, &s.minEndColor, &s.maxEndColor})
            readColor(r, *c);
        r(s.fadeIn);
        r(s.fadeOut);
    }
}

s32 animationType(const std::string& name) {
    if (name == "once") return FrameAnimation::ONCE;
    if (name == "stretch") return FrameAnimation::STRETCH;
    if (name == "pingpong") return FrameAnimation::PINGPONG;
    // Unknown or missing types fall back to LOOP.
    return FrameAnimation::LOOP;
}

void readXmlColor(const xml::IXmlReader& x, renderer::ColorRGBA& c) {
    // Narrowed to u8, so a value outside 0 to 255 wraps: 300 becomes 44.
    c.r = u8(x.getAttributeAsInt("r"));
    c.g = u8(x.getAttributeAsInt("g"));
    c.b = u8(x.getAttributeAsInt("b"));
    c.a = u8(x.getAttributeAsInt("a"));
}

// One element inside a "ParticleEmitter".
void applyXmlElement(const std::string& name, const xml::IXmlReader& x, EmitterSettings& s) {
    // Table elements are handled here and the function returns, so the name chain below sees only
    // the others.
    for (const XmlRealElement& e : XML_REAL_ELEMENTS) {
        if (name != e.element) continue;
        for (const auto& v : e.values)
            if (v.attribute) s.*v.field = x.getAttributeAsReal(v.attribute);
        return;
    }
    auto real = [&](const char* a) { return x.getAttributeAsReal(a); };
    auto integer = [&](const char* a) { return x.getAttributeAsInt(a); };
    if (name == "RenderGroup") {
        s.renderGroup = s16(integer("value"));
    } else if (name == "Texture") {
        s.textureFile = x.getAttribute("filename");
    } else if (name == "FrameAnimations") {
        s.frameSize = s16(integer("framesize"));
    } else if (name == "Animation") {
        FrameAnimation a;
        a.start = s16(integer("start"));
        a.end = s16(integer("end"));
        const f32 fps = real("fps");
        // An fps of 25 gives 0.04 seconds per frame; 0 or a negative rate gives 0 instead of
        // dividing.
        a.frameTime = fps > 0.0f ? 1.0f / fps : 0.0f;
        a.type = animationType(x.getAttribute("type"));
        s.animations.push_back(a);
    } else if (name == "EmissionRect") {
        // Width and height are centred on the emitter: a width of 20 gives x from -10 to 10.
        s.emissionShape = EmitterSettings::RECTANGLE;
        const f32 w = real("width"), h = real("height");
        s.rectMinX = -w / 2.0f;
        s.rectMaxX = w / 2.0f;
        s.rectMinY = -h / 2.0f;
        s.rectMaxY = h / 2.0f;
    } else if (name == "EmissionCircle") {
        s.emissionShape = EmitterSettings::CIRCLE;
        s.emissionRadius = real("radius");
    } else if (name == "BlendMode") {
        // Only "add" selects 1; any other type gives 0.
        s.blendMode = x.getAttribute("type") == "add" ? 1 : 0;
    } else if (name == "Emission") {
        s.emissionParticles = real("particles");
        s.emissionLifetime = real("lifetime");
        const std::string& type = x.getAttribute("type");
        // An unrecognised type leaves emissionType as it was.
        if (type == "burst") s.emissionType = EmitterSettings::BURST;
        else if (type == "continuous") s.emissionType = EmitterSettings::CONTINUOUS;
        else if (type == "timed") s.emissionType = EmitterSettings::TIMED;
    } else if (name == "Frame") {
        s.frameMinStart = s16(integer("min_start"));
        s.frameMaxStart = s16(integer("max_start"));
    } else if (name == "Color") {
        // Only the exact text "true" enables colours.
        s.colorEnabled = x.getAttribute("enable") == "true";
    } else if (name == "MinStartColor") {
        readXmlColor(x, s.minStartColor);
    } else if (name == "MaxStartColor") {
        readXmlColor(x, s.maxStartColor);
    } else if (name == "MinEndColor") {
        readXmlColor(x, s.minEndColor);
    } else if (name == "MaxEndColor") {
        readXmlColor(x, s.maxEndColor);
    }
}

} // namespace

using S = EmitterSettings;
// Entries written as {} have a null attribute, padding rows with fewer than four values;
// applyXmlElement skips them.
const XmlRealElement XML_REAL_ELEMENTS[8] = {
    {"ExternalForce",
     {{"min_x", &S::forceMinX}, {"max_x", &S::forceMaxX}, {"min_y", &S::forceMinY}, {"max_y", &S::forceMaxY}}},
    {"PreGeneration", {{"time", &S::preGenerationTime}, {"step", &S::preGenerationStep}, {}, {}}},
    {"Velocity",
     {{"min_x", &S::velocityMinX}, {"max_x", &S::velocityMaxX}, {"min_y", &S::velocityMinY},
      {"max_y", &S::velocityMaxY}}},
    {"ParticleLife", {{"min", &S::lifeMin}, {"max", &S::lifeMax}, {}, {}}},
    {"Size",
     {{"min_start", &S::sizeMinStart}, {"max_start", &S::sizeMaxStart}, {"min_end", &S::sizeMinEnd},
      {"max_end", &S::sizeMaxEnd}}},
    {"Weight",
     {{"min_start", &S::weightMinStart}, {"max_start", &S::weightMaxStart}, {"min_end", &S::weightMinEnd},
      {"max_end", &S::weightMaxEnd}}},
    {"Rotation",
     {{"min_start", &S::rotationMinStart}, {"max_start", &S::rotationMaxStart}, {"min_speed", &S::rotationMinSpeed},
      {"max_speed", &S::rotationMaxSpeed}}},
    {"Fade", {{"in", &S::fadeIn}, {"out", &S::fadeOut}, {}, {}}},
};

bool readTriggerBinary(streams::BIStream& in, s64 size, TriggerData& out) {
    Reader r(in, size);
    // Field order is fixed: name, budget, emitter count, then the blocks; any failure leaves the
    // rest at their defaults.
    r.text(out.eventName);
    r(out.budget);
    s16 emitterCount = 0;
    r(emitterCount);
    // Every block starts with its 2-byte capacity.
    const s32 emitters = r.count(emitterCount, 2);
    for (s32 i = 0; i < emitters && r.good(); ++i) {
        EmitterSettings s;
        readEmitter(r, s);
        out.settings.push_back(std::move(s));
    }
    // More emitters than the bytes left can hold marks the read as short, even when the emitters
    // read succeeded.
    if (emitters < emitterCount) r.stop();
    return r.good();
}

bool readTriggerBinaryFile(const std::string& path, s32 fileSystemId, TriggerData& out) {
    fs::FilePtr file = fs::open(path, 1, fileSystemId);
    if (!file) return false;
    // A negative length counts as zero bytes, so any positive count or text length in the file
    // stops the reading.
    const s32 length = fs::getLength(file);
    streams::BIFStream in(file);
    // The result is ignored: a short or partly failed file still returns true with what was read.
    readTriggerBinary(in, std::max(length, 0), out);
    for (EmitterSettings& s : out.settings)
        deriveTextureNames(s, fileSystemId);
    return true;
}

void readTriggerXml(xml::IXmlReader& x, TriggerData& out) {
    EmitterSettings* current = nullptr;
    while (x.read()) {
        // Closing a ParticleEmitter ends routing; children after it go nowhere until the next
        // emitter opens.
        if (x.tokenType == xml::TOKEN_ELEMENT_CLOSE) {
            if (x.tokenText == "ParticleEmitter") current = nullptr;
            continue;
        }
        if (x.tokenType != xml::TOKEN_ELEMENT_OPEN) continue;
        const std::string& name = x.tokenText;
        if (name == "GameEvent") {
            out.eventName = x.getAttribute("name");
            // An empty attribute keeps the budget at -1.
            if (!x.getAttribute("max_particles").empty()) out.budget = x.getAttributeAsInt("max_particles");
        } else if (name == "ParticleEmitter") {
            EmitterSettings s;
            s.maxParticles = s16(x.getAttributeAsInt("max_particles"));
            s.offset.x = x.getAttributeAsReal("x");
            s.offset.y = -x.getAttributeAsReal("y");
            // -1 means no render group of its own unless a RenderGroup child sets one.
            s.renderGroup = -1;
            out.settings.push_back(std::move(s));
            // A self-closing emitter gets no close token, so it is closed at once. current points
            // into the vector only until the next push_back, which always reassigns it.
            current = x.selfClosing ? nullptr : &out.settings.back();
        } else if (current) {
            // Elements outside any emitter fall through and are ignored.
            applyXmlElement(name, x, *current);
        }
    }
}

bool readTriggerXmlFile(const std::string& path, s32 fileSystemId, TriggerData& out) {
    xml::XmlFileReader reader;
    if (!reader.open(path, fileSystemId)) return false;
    readTriggerXml(reader, out);
    for (EmitterSettings& s : out.settings)
        deriveTextureNames(s, fileSystemId);
    return true;
}

void deriveTextureNames(EmitterSettings& s, s32 fileSystemId) {
    // Example, with '/' as the separator and compaction leaving the path unchanged: textureFile
    // "fx/spark.png" gives "textures/fx/spark.png", namespace "textures.fx" and name "spark".
    const std::string path = fs::compactPath("textures/" + s.textureFile, "\\/", fileSystemId);
    const char sep = fs::getDirSeparator(fileSystemId);
    const auto last = path.rfind(sep);
    std::string dir = last == std::string::npos ? std::string() : path.substr(0, last);
    std::replace(dir.begin(), dir.end(), sep, '.');
    const std::string file = last == std::string::npos ? path : path.substr(last + 1);
    s.textureNamespace = dir;
    // A file name without a '.' is kept whole, since rfind returns npos.
    s.textureName = file.substr(0, file.rfind('.'));
}

bool isDataRelativePath(const std::string& path) {
    // A leading separator makes a path absolute; any colon is rejected, which covers drive
    // letters.
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Walks each segment between separators: "a/../b" fails on the middle one, while "a/..b"
    // passes because only an exact ".." segment matches.
    while (start <= path.size()) {
        const size_t end = path.find_first_of("\\/", start);
        const size_t stop = end == std::string::npos ? path.size() : end;
        if (path.compare(start, stop - start, "..") == 0) return false;
        // The last segment has no separator after it; a trailing separator leaves an empty last
        // segment, which passes.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

} // namespace qx::engine::particles
