/*
 * Serialises particle-trigger data (an event name, a particle budget and a list of emitter
 * settings) in two forms. writeTriggerBinary appends fields in a fixed order as raw host-order
 * bytes through the Bytes helper, and stops at the first text or list too long for its signed
 * 16-bit length. writeTriggerXml builds indented XML lines through the Xml helper; it never fails,
 * and instead adds a warning wherever an emitter's settings cannot be written exactly. number()
 * picks the shortest float text that the engine's own XML reader reads back as the same value.
 */
#include "tools/trigger/TriggerWriter.h"

#include "qx/xml/XmlReader.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace tools::trigger {

using qx::engine::particles::EmitterSettings;
using qx::engine::particles::FrameAnimation;
using qx::engine::particles::TriggerData;
using qx::engine::renderer::ColorRGBA;

namespace {

// Appends to the caller's string; put copies a value's bytes in host order.
class Bytes {
public:
    explicit Bytes(std::string& out) : out(out) {}
    template <typename T>
    void put(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));  // the host is little-endian
        out.append(b, sizeof(T));
    }
    // Keeps only the low 8 bits, e.g. 300 is written as 44 and -1 as 255.
    void byte(s32 v) { out.push_back(char(u8(v))); }
    void color(const ColorRGBA& c) {
        for (u8 v : {c.r, c.g, c.b, c.a})
            out.push_back(char(v));
    }
    // A signed 16-bit length precedes the bytes, which caps a text at 32767 bytes; a null error
    // pointer only skips the message.
    bool text(const std::string& s, std::string* error) {
        if (s.size() > size_t(std::numeric_limits<s16>::max())) {
            if (error) *error = "text longer than 32767 bytes: " + s.substr(0, 40) + "...";
            return false;
        }
        put(s16(s.size()));
        out += s;
        return true;
    }

private:
    std::string& out;
};

// The same 32767 cap as text(), because each count is then written as s16.
bool countFits(size_t n, const char* what, std::string* error) {
    if (n <= size_t(std::numeric_limits<s16>::max())) return true;
    if (error) *error = std::string("more than 32767 ") + what;
    return false;
}

// The shortest text that the engine's XML number reader reads back as the
// same float.
std::string number(f32 v) {
    // Also catches -0.0f, which compares equal to zero.
    if (v == 0.0f) return "0";
    char b[40];
    // Tries 6 to 17 significant digits until scanReal gives back v exactly, e.g. 0.1f stops at 6
    // as "0.1"; if none matches, b keeps the 17-digit text.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, double(v));
        f32 back = 0.0f;
        qx::xml::scanReal(b, &back);
        if (back == v) break;
    }
    return b;
}

// Attributes are always double-quoted, so these four characters are enough.
std::string escape(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r.push_back(c);
        }
    }
    return r;
}

// Every value not listed is written as "loop".
const char* animationTypeName(s32 type) {
    switch (type) {
        case FrameAnimation::STRETCH: return "stretch";
        case FrameAnimation::ONCE: return "once";
        case FrameAnimation::PINGPONG: return "pingpong";
        default: return "loop";
    }
}

// Every value not listed is written as "burst".
const char* emissionTypeName(s32 type) {
    switch (type) {
        case EmitterSettings::CONTINUOUS: return "continuous";
        case EmitterSettings::TIMED: return "timed";
        default: return "burst";
    }
}

// Indents two spaces per depth; callers raise depth after an opening tag and lower it before the
// closing one. Attribute values go in unescaped, so callers escape text themselves.
class Xml {
public:
    void line(const std::string& s) { out += std::string(size_t(depth) * 2, ' ') + s + "\n"; }
    // <name a="v" .../>
    void element(const char* name, std::initializer_list<std::pair<const char*, std::string>> attributes) {
        std::string s = std::string("<") + name;
        for (const auto& [k, v] : attributes)
            s += std::string(" ") + k + "=\"" + v + "\"";
        line(s + "/>");
    }
    void color(const char* name, const ColorRGBA& c) {
        element(name, {{"r", std::to_string(c.r)}, {"g", std::to_string(c.g)}, {"b", std::to_string(c.b)},
                       {"a", std::to_string(c.a)}});
    }
    std::string out;
    s32 depth = 0;
};

} // namespace

// The field order here is the format; out is cleared first, and on failure it keeps the bytes
// written so far.
bool writeTriggerBinary(const TriggerData& data, std::string& out, std::string* error) {
    out.clear();
    Bytes w(out);
    if (!w.text(data.eventName, error)) return false;
    w.put(s32(data.budget));
    if (!countFits(data.settings.size(), "emitters", error)) return false;
    w.put(s16(data.settings.size()));
    for (const EmitterSettings& s : data.settings) {
        w.put(s.maxParticles);
        w.put(s.offset.x);
        w.put(s.offset.y);
        w.put(s.renderGroup);
        if (!w.text(s.textureFile, error)) return false;
        w.put(s.frameSize);
        if (!countFits(s.animations.size(), "animations", error)) return false;
        w.put(s16(s.animations.size()));
        for (const FrameAnimation& a : s.animations) {
            w.put(a.start);
            w.put(a.end);
            w.put(a.frameTime);
            w.byte(a.type);
        }
        w.byte(s.emissionShape);
        // Only the shape byte decides which fields follow: a rectangle stores just its maximum
        // half-extents, any other shape its radius.
        if (u8(s.emissionShape) == EmitterSettings::RECTANGLE) {
            w.put(s.rectMaxX);
            w.put(s.rectMaxY);
        } else {
            w.put(s.emissionRadius);
        }
        for (f32 f : {s.forceMinX, s.forceMaxX, s.forceMinY, s.forceMaxY})
            w.put(f);
        w.byte(s.blendMode);
        w.put(s.preGenerationTime);
        w.put(s.preGenerationStep);
        w.put(s.emissionParticles);
        w.byte(s.emissionType);
        w.put(s.emissionLifetime);
        for (f32 f : {s.velocityMinX, s.velocityMaxX, s.velocityMinY, s.velocityMaxY, s.lifeMin, s.lifeMax,
                      s.sizeMinStart, s.sizeMaxStart, s.sizeMinEnd, s.sizeMaxEnd, s.weightMinStart, s.weightMaxStart,
                      s.weightMinEnd, s.weightMaxEnd, s.rotationMinStart, s.rotationMaxStart, s.rotationMinSpeed,
                      s.rotationMaxSpeed})
            w.put(f);
        w.put(s.frameMinStart);
        w.put(s.frameMaxStart);
        // The colours and fades are written only when enabled, after a 0/1 flag.
        w.byte(s.colorEnabled ? 1 : 0);
        if (s.colorEnabled) {
            for (const ColorRGBA* c : {&s.minStartColor, &s.maxStartColor, &s.minEndColor, &s.maxEndColor})
                w.color(*c);
            w.put(s.fadeIn);
            w.put(s.fadeOut);
        }
    }
    return true;
}

std::string writeTriggerXml(const TriggerData& data, std::vector<std::string>* warnings) {
    auto warn = [&](size_t emitter, const std::string& what) {
        if (warnings) warnings->push_back("emitter " + std::to_string(emitter) + ": " + what);
    };
    Xml x;
    x.line("<?xml version=\"1.0\"?>");
    x.line("<ParticleTrigger>");
    ++x.depth;
    // A budget of -1 leaves max_particles out.
    if (data.budget == -1) x.element("GameEvent", {{"name", escape(data.eventName)}});
    else x.element("GameEvent", {{"name", escape(data.eventName)}, {"max_particles", std::to_string(data.budget)}});
    for (size_t i = 0; i < data.settings.size(); ++i) {
        const EmitterSettings& s = data.settings[i];
        x.line("<ParticleEmitter max_particles=\"" + std::to_string(s.maxParticles) + "\" x=\"" + number(s.offset.x) +
               "\" y=\"" + number(-s.offset.y) + "\">");
        ++x.depth;
        x.element("RenderGroup", {{"value", std::to_string(s.renderGroup)}});
        x.element("Texture", {{"filename", escape(s.textureFile)}});
        // The block is left out only when there is no frame size and no animation.
        if (s.frameSize != 0 || !s.animations.empty()) {
            x.line("<FrameAnimations framesize=\"" + std::to_string(s.frameSize) + "\">");
            ++x.depth;
            for (const FrameAnimation& a : s.animations)
                x.element("Animation", {{"start", std::to_string(a.start)},
                                        {"end", std::to_string(a.end)},
                                        {"fps", number(a.frameTime > 0.0f ? 1.0f / a.frameTime : 0.0f)},
                                        {"type", animationTypeName(a.type)}});
            --x.depth;
            x.line("</FrameAnimations>");
        }
        // XML holds only a width and height centred on the emitter: rectMaxX 8 becomes width 16,
        // and other shapes or uneven extents are warned about.
        if (s.emissionShape == EmitterSettings::CIRCLE) {
            x.element("EmissionCircle", {{"radius", number(s.emissionRadius)}});
        } else {
            if (s.emissionShape != EmitterSettings::RECTANGLE) warn(i, "emission shape written as a rectangle");
            if (s.rectMinX != -s.rectMaxX || s.rectMinY != -s.rectMaxY)
                warn(i, "emission rectangle written centred");
            x.element("EmissionRect", {{"width", number(s.rectMaxX * 2.0f)}, {"height", number(s.rectMaxY * 2.0f)}});
        }
        // Modes other than 0 and 1 fall back to alpha, with a warning.
        if (s.blendMode != 0 && s.blendMode != 1) warn(i, "blend mode " + std::to_string(s.blendMode) + " written as alpha");
        x.element("BlendMode", {{"type", s.blendMode == 1 ? "add" : "alpha"}});
        x.element("Emission", {{"particles", number(s.emissionParticles)},
                               {"lifetime", number(s.emissionLifetime)},
                               {"type", emissionTypeName(s.emissionType)}});
        // Each table entry names an element and pairs attribute names with pointers to f32
        // members; pairs with a null attribute are skipped.
        for (const auto& e : qx::engine::particles::XML_REAL_ELEMENTS) {
            std::string line = std::string("<") + e.element;
            for (const auto& v : e.values)
                if (v.attribute) line += std::string(" ") + v.attribute + "=\"" + number(s.*v.field) + "\"";
            x.line(line + "/>");
        }
        x.element("Frame", {{"min_start", std::to_string(s.frameMinStart)},
                            {"max_start", std::to_string(s.frameMaxStart)}});
        // Unlike the binary form, the four colours are written even when colour is disabled.
        x.element("Color", {{"enable", s.colorEnabled ? "true" : "false"}});
        const std::pair<const char*, const ColorRGBA*> colors[] = {{"MinStartColor", &s.minStartColor},
                                                                   {"MaxStartColor", &s.maxStartColor},
                                                                   {"MinEndColor", &s.minEndColor},
                                                                   {"MaxEndColor", &s.maxEndColor}};
        for (const auto& [name, c] : colors)
            x.color(name, *c);
        --x.depth;
        x.line("</ParticleEmitter>");
    }
    --x.depth;
    x.line("</ParticleTrigger>");
    return x.out;
}

} // namespace tools::trigger
