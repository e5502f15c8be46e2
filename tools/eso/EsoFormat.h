#pragma once
// Writers of the 3D scene files (".eso" nodes, ".ema" materials, fog lists)
// from plain descriptions, the readable scene description that esotool
// compiles, and a dump of node and fog files. The tests use the writers as
// their fixture writer. See EsoFormat.md for the formats.
#include "qx/code/Types.h"
#include "qx/engine/resource/FileUtils.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tools::eso {

using qx::engine::AssetID;

struct Vec3 {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Key {
    f32 time = 0.0f, value = 0.0f, tangent = 0.0f;
};

// A keyframe curve: its value without keys, and the keys.
struct Curve {
    f32 value = 0.0f;
    std::vector<Key> keys;
};

struct Control {
    f32 start = 0.0f, end = 0.0f;
    u32 loop = 1;
    s32 mode = 0;
};

struct Property {
    std::string name;
    s32 kind = 2;          // 0 bytes, 1 and 2 a 4-byte value
    u32 value = 0;
    std::string bytes;     // kind 0
};

struct Mesh {
    AssetID material;
    u32 streamFlags = 0;   // 1 normal, 2 colour, 4 << n texture set n
    std::vector<Vec3> positions, normals;
    std::vector<u32> colors;  // the bytes red, green, blue, alpha, little-endian
    std::array<std::vector<std::array<f32, 2>>, 4> texCoords;
    std::vector<u16> indices;
    // The counts written; -1 takes them from the arrays (others make damaged files).
    s64 vertexCount = -1, triangleCount = -1;
    u32 noData = 0;
};

enum NodeType : s32 { MODEL = 1, CAMERA_TARGET = 3, DUMMY = 4, LIGHT_TARGET = 7, SHADOW_MODEL = 9, SPLINE = 10, EVENT_OBJECT = 12 };

struct Node {
    s32 type = DUMMY;
    u32 flags = 0;
    AssetID child, next;
    Vec3 pivot;
    f32 uniformScale = 1.0f;
    Vec3 position, rotation;  // rotation: Euler angles in radians
    Vec3 scale{1.0f, 1.0f, 1.0f};
    f32 opacity = 1.0f;
    std::vector<Property> properties;
    s64 propertyCount = -1;
    // Models and shadow models.
    Vec3 boundsMin{-1.0f, -1.0f, -1.0f}, boundsMax{1.0f, 1.0f, 1.0f};
    std::vector<Mesh> meshes;
    s64 meshCount = -1;
    bool hasControl = false;  // written only for animated models (flags 0x1000)
    Control control;
    // Event objects.
    u32 events[2][3] = {};
    std::vector<AssetID> materials;
};

struct Material {
    std::string name;
    std::array<u8, 4> ambient{255, 255, 255, 255}, diffuse{255, 255, 255, 255}, spare{0, 0, 0, 255},
        specular{0, 0, 0, 255};
    f32 power = 0.0f;
    s32 fogId = -1;
    s32 secondaryId = -1;
    u32 flags = 0;  // 2 transparent, 4 two-sided, 0x20 unlit
    s32 blendSource = 4, blendDestination = 5;
};

struct Fog {
    s32 kind = 0, id = 0;
    Curve red, green, blue, start, end;
};

constexpr size_t HEADER_SIZE = 136;

// A node resource: header, u32 type, node record, then the record of its type.
std::string nodeFile(const Node& node);
// A material resource (no textures, no texture matrices).
std::string materialFile(const Material& material);
// u32 count and the fog records, without a header.
std::string fogList(const std::vector<Fog>& fogs);

// A cube of half size `half` about the origin with normals, 24 vertices and
// 12 triangles, wound clockwise seen from outside (the front faces of the
// engine's default culling).
Mesh cube(f32 half, const AssetID& material);
// Sets a model's bounds to the box around its meshes' positions.
void fitBounds(Node& node);

// The readable description.
struct Description {
    std::string space;  // dotted namespace of every resource
    std::vector<std::pair<std::string, Node>> nodes;
    std::vector<std::pair<std::string, Material>> materials;
    std::string fogsName;  // fog list written as an ".esc" resource when set
    std::vector<Fog> fogs;
};
bool parse(const std::string& text, Description& out, std::string& error);
// Every file of the description: path below the data folder and bytes.
std::vector<std::pair<std::string, std::string>> files(const Description& description);

// Readable forms of a node file and of a fog list (an ".esc" file with its header).
bool dumpNode(const std::string& bytes, std::string& text, std::string& error);
bool dumpFogs(const std::string& bytes, std::string& text, std::string& error);

} // namespace tools::eso
