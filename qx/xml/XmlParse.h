#pragma once
// Typed values read from XML elements. Every request reports a missing or
// malformed value on the caller's status and returns a fixed fallback; with a
// parent already in error the fallback comes back at once. With a null parent
// nothing is reported and group members that fail read as 0.
//
// Single attributes: bool, s8, s16, s32, u8, u16, u32, f32, math::Range,
// std::string. Attribute groups (parse<T>): ColorRGB ("r","g","b"),
// ColorRGBA (+"a"), Vector2/3/4 and Quaternion ("x","y"[,"z"[,"w"]]),
// Point2/3, PointRect ("x","y","width","height"). Every member is required.
#include <string>
#include <utility>

#include "qx/code/ErrorStatus.h"
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/math/Range.h"
#include "qx/math/Rect.h"
#include "qx/math/Vector.h"
#include "qx/xml/XmlNode.h"

namespace qx::xml {

// One attribute converted by the qx::str parser of its type.
template <typename T>
T parseAttribute(const XmlNode* node, const std::string& name, code::ErrorStatus* parent);

// (0, false) with nothing reported when the node is null or the text is
// empty; otherwise (parseAttribute<T>, true).
template <typename T>
std::pair<T, bool> parseOptionalAttribute(const XmlNode* node, const std::string& name,
                                          code::ErrorStatus* parent);

// The element's attribute group; the whole group falls back on any failure.
template <typename T>
T parse(const XmlNode* node, code::ErrorStatus* parent);

// parse<T> of the first direct child of that name: (value, true); (fallback,
// false) with nothing reported when there is no such child.
template <typename T>
std::pair<T, bool> parseChild(const XmlNode* node, const std::string& childName, code::ErrorStatus* parent);

// Stand-alone readers reporting to nobody: false, with out all zeros, at the
// first empty or malformed component.
bool readVector2(const XmlNode* node, math::Vector2& out);
bool readVector3(const XmlNode* node, math::Vector3& out);
bool readPoint2(const XmlNode* node, math::Point2& out);

#define QX_XML_DECLARE_ATTRIBUTE(T)                                                                      \
    template <>                                                                                          \
    T parseAttribute<T>(const XmlNode*, const std::string&, code::ErrorStatus*);                         \
    template <>                                                                                          \
    std::pair<T, bool> parseOptionalAttribute<T>(const XmlNode*, const std::string&, code::ErrorStatus*);
QX_XML_DECLARE_ATTRIBUTE(bool)
QX_XML_DECLARE_ATTRIBUTE(s8)
QX_XML_DECLARE_ATTRIBUTE(s16)
QX_XML_DECLARE_ATTRIBUTE(s32)
QX_XML_DECLARE_ATTRIBUTE(u8)
QX_XML_DECLARE_ATTRIBUTE(u16)
QX_XML_DECLARE_ATTRIBUTE(u32)
QX_XML_DECLARE_ATTRIBUTE(f32)
QX_XML_DECLARE_ATTRIBUTE(math::Range)
QX_XML_DECLARE_ATTRIBUTE(std::string)
#undef QX_XML_DECLARE_ATTRIBUTE

#define QX_XML_DECLARE_GROUP(T) \
    template <>                 \
    T parse<T>(const XmlNode*, code::ErrorStatus*);
QX_XML_DECLARE_GROUP(engine::renderer::ColorRGB)
QX_XML_DECLARE_GROUP(engine::renderer::ColorRGBA)
QX_XML_DECLARE_GROUP(math::Vector2)
QX_XML_DECLARE_GROUP(math::Vector3)
QX_XML_DECLARE_GROUP(math::Vector4)
QX_XML_DECLARE_GROUP(math::Point2)
QX_XML_DECLARE_GROUP(math::Point3)
QX_XML_DECLARE_GROUP(math::Quaternion)
QX_XML_DECLARE_GROUP(math::PointRect)
#undef QX_XML_DECLARE_GROUP

#define QX_XML_DECLARE_CHILD(T) \
    template <>                 \
    std::pair<T, bool> parseChild<T>(const XmlNode*, const std::string&, code::ErrorStatus*);
QX_XML_DECLARE_CHILD(engine::renderer::ColorRGBA)
QX_XML_DECLARE_CHILD(math::Vector2)
QX_XML_DECLARE_CHILD(math::Vector3)
QX_XML_DECLARE_CHILD(math::Vector4)
QX_XML_DECLARE_CHILD(math::Point2)
QX_XML_DECLARE_CHILD(math::Point3)
QX_XML_DECLARE_CHILD(math::Quaternion)
#undef QX_XML_DECLARE_CHILD

} // namespace qx::xml
