/*
 * Reads typed values out of XmlNode attributes, on top of the qx::str parsers and ErrorStatus
 * chains. Single attributes go through readAttribute, which opens a chain under the caller's
 * status so that a missing attribute or conversion error is reported there. Attribute groups go
 * through readGroup, which reads every member on one shared chain and swaps in the group's
 * fallback when any member failed. parseChild applies a group to a named child. The readVector and
 * readPoint functions bypass the status machinery and answer only true or false.
 */
#include "qx/xml/XmlParse.h"

#include "qx/str/Parse.h"

namespace qx::xml {

using code::ErrorStatus;
using code::ErrorStatusChain;
using engine::renderer::ColorRGB;
using engine::renderer::ColorRGBA;
using math::Point2;
using math::Point3;
using math::PointRect;
using math::Quaternion;
using math::Range;
using math::Vector2;
using math::Vector3;
using math::Vector4;

namespace {

template <typename T, typename Convert>
T readAttribute(const XmlNode* node, const std::string& name, ErrorStatus* parent, const T& fallback,
                Convert convert) {
    // The chain carries this type's fallback, and the converter reports into it so errors reach
    // parent.
    ErrorStatusChain<T> chain(parent, "", fallback);
    // A parent already in error leaves the new chain in error, so nothing is read.
    if (chain.isError())
        return chain.getFallback();
    // A null node and an absent attribute both count as errors. An attribute present with empty
    // text still goes to the converter.
    if (!node || !node->hasAttribute(name)) {
        chain.setError();
        return chain.getFallback();
    }
    return convert(node->getAttribute(name), &chain);
}

template <typename T>
std::pair<T, bool> readOptional(const XmlNode* node, const std::string& name, ErrorStatus* parent,
                                const T& absent) {
    // Unlike parseAttribute, empty text counts as absent here, so x="" gives (fallback, false) and
    // reports nothing.
    if (!node || node->getAttribute(name).empty())
        return {absent, false};
    return {parseAttribute<T>(node, name, parent), true};
}

// Strings need no conversion, so the status is ignored and a present string attribute reports no
// error.
std::string textOf(const std::string& text, ErrorStatus*) { return text; }

} // namespace

// Defines both the required and the optional reader for each type, with one shared fallback
// serving as the optional reader's absent value.
#define QX_XML_DEFINE_ATTRIBUTE(T, convert, fallback)                                                  \
    template <>                                                                                        \
    T parseAttribute<T>(const XmlNode* node, const std::string& name, ErrorStatus* parent) {          \
        return readAttribute<T>(node, name, parent, fallback,                                          \
                                [](const std::string& text, ErrorStatus* s) { return convert(text, s); }); \
    }                                                                                                  \
    template <>                                                                                        \
    std::pair<T, bool> parseOptionalAttribute<T>(const XmlNode* node, const std::string& name,        \
                                                 ErrorStatus* parent) {                                \
        return readOptional<T>(node, name, parent, fallback);                                          \
    }

// Each line names the str parser that gets the text and the chain, and the type's fallback.
QX_XML_DEFINE_ATTRIBUTE(bool, str::parseBool, false)
QX_XML_DEFINE_ATTRIBUTE(s8, str::parseS8, s8(0))
QX_XML_DEFINE_ATTRIBUTE(s16, str::parseS16, s16(0))
QX_XML_DEFINE_ATTRIBUTE(s32, str::parseS32, 0)
QX_XML_DEFINE_ATTRIBUTE(u8, str::parseU8, u8(0))
QX_XML_DEFINE_ATTRIBUTE(u16, str::parseU16, u16(0))
QX_XML_DEFINE_ATTRIBUTE(u32, str::parseU32, 0u)
QX_XML_DEFINE_ATTRIBUTE(f32, str::parseReal, 0.0f)
QX_XML_DEFINE_ATTRIBUTE(Range, str::parseRange, Range(0.0f, 0.0f))
QX_XML_DEFINE_ATTRIBUTE(std::string, textOf, std::string())
#undef QX_XML_DEFINE_ATTRIBUTE

namespace {

// Runs read(chain) on a chain holding the group's fallback; a chain in error
// before or after the reads gives the fallback of the whole group.
template <typename T, typename Read>
T readGroup(const XmlNode* node, ErrorStatus* parent, const T& fallback, Read read) {
    // One chain for the whole group: every member reports into it, so the first failure puts the
    // group in error.
    ErrorStatusChain<T> chain(parent, "", fallback);
    if (chain.isError())
        return chain.getFallback();
    if (!node) {
        chain.setError();
        return chain.getFallback();
    }
    T value = read(&chain);
    // For a Vector3 element with x="1", y="oops" and z="3", y fails and the group returns (0, 0,
    // 0) rather than a half-read vector.
    return chain.isError() ? chain.getFallback() : value;
}

} // namespace

template <>
ColorRGB parse<ColorRGB>(const XmlNode* node, ErrorStatus* parent) {
    // White, (255, 255, 255), is the fallback for a missing or bad channel.
    return readGroup<ColorRGB>(node, parent, ColorRGB(255, 255, 255), [node](ErrorStatus* s) {
        const u8 r = parseAttribute<u8>(node, "r", s);
        const u8 g = parseAttribute<u8>(node, "g", s);
        const u8 b = parseAttribute<u8>(node, "b", s);
        return ColorRGB(r, g, b);
    });
}

template <>
ColorRGBA parse<ColorRGBA>(const XmlNode* node, ErrorStatus* parent) {
    return readGroup<ColorRGBA>(node, parent, ColorRGBA(255, 255, 255, 255), [node](ErrorStatus* s) {
        const u8 r = parseAttribute<u8>(node, "r", s);
        const u8 g = parseAttribute<u8>(node, "g", s);
        const u8 b = parseAttribute<u8>(node, "b", s);
        const u8 a = parseAttribute<u8>(node, "a", s);
        return ColorRGBA(r, g, b, a);
    });
}

template <>
Vector2 parse<Vector2>(const XmlNode* node, ErrorStatus* parent) {
    return readGroup<Vector2>(node, parent, Vector2(0.0f, 0.0f), [node](ErrorStatus* s) {
        const f32 x = parseAttribute<f32>(node, "x", s);
        const f32 y = parseAttribute<f32>(node, "y", s);
        return Vector2(x, y);
    });
}

template <>
Vector3 parse<Vector3>(const XmlNode* node, ErrorStatus* parent) {
    return readGroup<Vector3>(node, parent, Vector3(0.0f, 0.0f, 0.0f), [node](ErrorStatus* s) {
        const f32 x = parseAttribute<f32>(node, "x", s);
        const f32 y = parseAttribute<f32>(node, "y", s);
        const f32 z = parseAttribute<f32>(node, "z", s);
        return Vector3(x, y, z);
    });
}

template <>
Vector4 parse<Vector4>(const XmlNode* node, ErrorStatus* parent) {
    // The fallback's w is 1, unlike x, y and z.
    return readGroup<Vector4>(node, parent, Vector4(0.0f, 0.0f, 0.0f, 1.0f), [node](ErrorStatus* s) {
        const f32 x = parseAttribute<f32>(node, "x", s);
        const f32 y = parseAttribute<f32>(node, "y", s);
        const f32 z = parseAttribute<f32>(node, "z", s);
        const f32 w = parseAttribute<f32>(node, "w", s);
        return Vector4(x, y, z, w);
    });
}

template <>
Point2 parse<Point2>(const XmlNode* node, ErrorStatus* parent) {
    return readGroup<Point2>(node, parent, Point2(0, 0), [node](ErrorStatus* s) {
        const s32 x = parseAttribute<s32>(node, "x", s);
        const s32 y = parseAttribute<s32>(node, "y", s);
        return Point2(x, y);
    });
}

template <>
Point3 parse<Point3>(const XmlNode* node, ErrorStatus* parent) {
    return readGroup<Point3>(node, parent, Point3(0, 0, 0), [node](ErrorStatus* s) {
        const s32 x = parseAttribute<s32>(node, "x", s);
        const s32 y = parseAttribute<s32>(node, "y", s);
        const s32 z = parseAttribute<s32>(node, "z", s);
        return Point3(x, y, z);
    });
}

template <>
Quaternion parse<Quaternion>(const XmlNode* node, ErrorStatus* parent) {
    // The fallback has w = 1 and x, y, z = 0, the identity rotation.
    return readGroup<Quaternion>(node, parent, Quaternion(1.0f, 0.0f, 0.0f, 0.0f), [node](ErrorStatus* s) {
        const f32 x = parseAttribute<f32>(node, "x", s);
        const f32 y = parseAttribute<f32>(node, "y", s);
        const f32 z = parseAttribute<f32>(node, "z", s);
        const f32 w = parseAttribute<f32>(node, "w", s);
        // The constructor takes w first, while the attributes are read x, y, z, w; changing this
        // order would shift the components.
        return Quaternion(w, x, y, z);
    });
}

template <>
PointRect parse<PointRect>(const XmlNode* node, ErrorStatus* parent) {
    // The position comes from this same element's x and y through parse<Point2>, nested under this
    // chain so its failure fails the rect. The fallback is a 1 by 1 rect at the origin.
    return readGroup<PointRect>(node, parent, PointRect(Point2(0, 0), 1, 1), [node](ErrorStatus* s) {
        const Point2 position = parse<Point2>(node, s);
        const s32 width = parseAttribute<s32>(node, "width", s);
        const s32 height = parseAttribute<s32>(node, "height", s);
        return PointRect(position, width, height);
    });
}

// A missing child is not an error and reports nothing; a present child with bad attributes reports
// through parse<T>. Only the first direct child of that name is read.
#define QX_XML_DEFINE_CHILD(T, fallback)                                                             \
    template <>                                                                                      \
    std::pair<T, bool> parseChild<T>(const XmlNode* node, const std::string& childName,              \
                                     ErrorStatus* parent) {                                          \
        const XmlNode* child = node ? node->getChild(childName) : nullptr;                           \
        if (!child)                                                                                  \
            return {fallback, false};                                                                \
        return {parse<T>(child, parent), true};                                                      \
    }
// ColorRGB and PointRect have parse<T> but no child reader.
QX_XML_DEFINE_CHILD(ColorRGBA, ColorRGBA(255, 255, 255, 255))
QX_XML_DEFINE_CHILD(Vector2, Vector2(0.0f, 0.0f))
QX_XML_DEFINE_CHILD(Vector3, Vector3(0.0f, 0.0f, 0.0f))
QX_XML_DEFINE_CHILD(Vector4, Vector4(0.0f, 0.0f, 0.0f, 1.0f))
QX_XML_DEFINE_CHILD(Point2, Point2(0, 0))
QX_XML_DEFINE_CHILD(Point3, Point3(0, 0, 0))
QX_XML_DEFINE_CHILD(Quaternion, Quaternion(1.0f, 0.0f, 0.0f, 0.0f))
#undef QX_XML_DEFINE_CHILD

namespace {

// Reads the named components in order; false at the first empty or bad one.
template <typename V, typename Convert>
bool readComponents(const XmlNode* node, std::initializer_list<const char*> names, V* values,
                    Convert convert) {
    // Uses a local ErrorStatus, so nothing reaches any caller's status. An empty component fails
    // without being parsed.
    if (!node)
        return false;
    ErrorStatus status;
    size_t i = 0;
    for (const char* name : names) {
        const std::string& text = node->getAttribute(name);
        if (text.empty())
            return false;
        // Components before a failure are already stored; the callers overwrite out with zeros on
        // false anyway.
        values[i++] = convert(text, &status);
        if (status.isError())
            return false;
    }
    return true;
}

} // namespace

bool readVector2(const XmlNode* node, Vector2& out) {
    f32 v[2] = {};
    const bool ok = readComponents(node, {"x", "y"}, v, str::parseReal);
    // For x="2" with y missing, y's text is empty, readComponents returns false, and out becomes
    // (0, 0) rather than (2, 0).
    out = ok ? Vector2(v[0], v[1]) : Vector2(0.0f, 0.0f);
    return ok;
}

bool readVector3(const XmlNode* node, Vector3& out) {
    f32 v[3] = {};
    const bool ok = readComponents(node, {"x", "y", "z"}, v, str::parseReal);
    out = ok ? Vector3(v[0], v[1], v[2]) : Vector3(0.0f, 0.0f, 0.0f);
    return ok;
}

bool readPoint2(const XmlNode* node, Point2& out) {
    s32 v[2] = {};
    const bool ok = readComponents(node, {"x", "y"}, v, str::parseS32);
    out = ok ? Point2(v[0], v[1]) : Point2(0, 0);
    return ok;
}

} // namespace qx::xml
