/*
 * Turns a text description of nodes, materials and fog lists into binary .eso, .ema and .esc
 * files, and dumps binary node and fog files back into readable text. parse runs a line-based
 * Parser that fills a Description, keeping the names a node refers to aside until every line is
 * read, because the namespace that turns them into AssetIDs may come anywhere in the text. files()
 * then writes each material, node and fog list through Writer into a path under the namespace's
 * folder. The dump side reads with Reader, whose ok flag goes false on the first overrun and stays
 * false, so formatting goes on reading zeros and one check at the end reports the failure.
 */
#include "tools/eso/EsoFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace tools::eso {

namespace {

// The text gives rotations in degrees and nodes store radians; this is pi / 180.
constexpr f32 DEGREES_TO_RADIANS = 0.01745329f;

// ------------------------------------------------------------------ writing

struct Writer {
    // Values are appended in host byte order, copied byte for byte; every helper returns *this so
    // fields can be chained in file order.
    std::string bytes;
    Writer& raw(const void* p, size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    Writer& u8v(u8 v) { return raw(&v, 1); }
    Writer& u16v(u16 v) { return raw(&v, 2); }
    Writer& u32v(u32 v) { return raw(&v, 4); }
    Writer& s32v(s32 v) { return raw(&v, 4); }
    Writer& f32v(f32 v) { return raw(&v, 4); }
    Writer& vec(const Vec3& v) { return f32v(v.x).f32v(v.y).f32v(v.z); }
    Writer& id(const AssetID& a) { return u32v(a.nameHash).u32v(a.namespaceHash); }
    // Reserves HEADER_SIZE zero bytes ahead of the body; the dump functions skip the same amount.
    Writer& header() {
        bytes.append(HEADER_SIZE, '\0');
        return *this;
    }
};

// A negative count means the container's real size. A non-negative one is written as given even
// when it differs from the data, e.g. a count of 5 with 8 positions writes 5 and then all 8
// positions.
u32 countOf(s64 written, size_t actual) { return written < 0 ? u32(actual) : u32(written); }

// Layout: a zero word, the value, the key count, then 12 bytes per key (time, value, tangent); the
// dump's curve checks keys against that same 12.
void writeCurve(Writer& w, const Curve& c) {
    w.u32v(0).f32v(c.value).u32v(u32(c.keys.size()));
    for (const Key& k : c.keys) w.f32v(k.time).f32v(k.value).f32v(k.tangent);
}

// The mesh header is 24 bytes (8-byte material id, stream flags, vertex count, triangle count,
// noData), which is the minimum dumpNode requires per mesh. The triangle count defaults to the
// index count / 3.
void writeMesh(Writer& w, const Mesh& m) {
    const u32 vertices = countOf(m.vertexCount, m.positions.size());
    const u32 triangles = countOf(m.triangleCount, m.indices.size() / 3);
    w.id(m.material).u32v(m.streamFlags).u32v(vertices).u32v(triangles).u32v(m.noData);
    // Only the header is written when noData is set or the vertex count, read as signed, is zero
    // or below; dumpNode skips the data on the same test.
    if (m.noData != 0 || s32(vertices) <= 0) return;
    for (const Vec3& p : m.positions) w.vec(p);
    // Stream bits: 1 adds normals, 2 colours, and 4 << set (4, 8, 16, 32) texture set 0 to 3.
    // dumpNode derives the vertex stride from the same bits, e.g. flags 5 gives 12 + 12 + 8 = 32
    // bytes.
    if (m.streamFlags & 1)
        for (const Vec3& n : m.normals) w.vec(n);
    if (m.streamFlags & 2)
        for (u32 c : m.colors) w.u32v(c);
    for (u32 set = 0; set < 4; ++set)
        if (m.streamFlags & (4u << set))
            for (const auto& t : m.texCoords[set]) w.f32v(t[0]).f32v(t[1]);
    // The u16 indices follow all the vertex streams.
    for (u16 i : m.indices) w.u16v(i);
}

} // namespace

// Fixed fields in order: type, flags, child and next ids, pivot, uniform scale, position,
// rotation, scale and opacity, then the properties, then a body that depends on the type. dumpNode
// reads them back in the same order.
std::string nodeFile(const Node& n) {
    Writer w;
    w.header().u32v(u32(n.type)).u32v(n.flags).id(n.child).id(n.next).vec(n.pivot).f32v(n.uniformScale);
    w.vec(n.position).vec(n.rotation).vec(n.scale).f32v(n.opacity);
    w.u32v(countOf(n.propertyCount, n.properties.size()));
    for (const Property& p : n.properties) {
        w.u16v(u16(p.name.size())).raw(p.name.data(), p.name.size()).u16v(u16(p.kind));
        // Kind 0 carries bytes with a u16 length and kinds 1 and 2 a u32; any other kind writes
        // only its name and kind.
        if (p.kind == 0) w.u16v(u16(p.bytes.size())).raw(p.bytes.data(), p.bytes.size());
        else if (p.kind == 1 || p.kind == 2) w.u32v(p.value);
    }
    if (n.type == MODEL || n.type == SHADOW_MODEL) {
        const u32 meshes = countOf(n.meshCount, n.meshes.size());
        w.u32v(meshes);
        // A model with no meshes ends here, with no bounds and no control block; dumpNode reads
        // bounds only when the count is above zero.
        if (meshes == 0) return w.bytes;
        w.vec(n.boundsMin).vec(n.boundsMax);
        for (const Mesh& m : n.meshes) writeMesh(w, m);
        // Bit 0x1000 of the flags adds the control block: a 1 or 0 word, then start, end, loop and
        // mode only when it is 1.
        if (n.flags & 0x1000) {
            w.u32v(n.hasControl ? 1 : 0);
            if (n.hasControl) w.f32v(n.control.start).f32v(n.control.end).u32v(n.control.loop).s32v(n.control.mode);
        }
    } else if (n.type == EVENT_OBJECT) {
        // The material count comes before the event triples, and the materials follow them;
        // dumpNode reads exactly two triples between the two.
        w.u32v(u32(n.materials.size()));
        for (const auto& e : n.events) w.u32v(e[0]).u32v(e[1]).u32v(e[2]);
        for (const AssetID& m : n.materials) w.id(m);
    }
    return w.bytes;
}

std::string materialFile(const Material& m) {
    Writer w;
    // Name with a u16 length, a zero word, four 4-byte colours, power, fog id, secondary id,
    // flags, two zero words, then the blend source and destination.
    w.header().u16v(u16(m.name.size())).raw(m.name.data(), m.name.size()).u32v(0);
    for (const auto* c : {&m.ambient, &m.diffuse, &m.spare, &m.specular}) w.raw(c->data(), 4);
    w.f32v(m.power).s32v(m.fogId).s32v(m.secondaryId).u32v(m.flags);
    w.u32v(0).u32v(0).s32v(m.blendSource).s32v(m.blendDestination);
    return w.bytes;
}

std::string fogList(const std::vector<Fog>& fogs) {
    // The list itself has no header; files() prepends HEADER_SIZE zeros for the .esc file. Each
    // fog is kind, id and five curves.
    Writer w;
    w.u32v(u32(fogs.size()));
    for (const Fog& f : fogs) {
        w.s32v(f.kind).s32v(f.id);
        for (const Curve* c : {&f.red, &f.green, &f.blue, &f.start, &f.end}) writeCurve(w, *c);
    }
    return w.bytes;
}

// A cube of half-size h centred on the origin: four vertices per face, each with the face normal
// (hence stream flag 1), 24 vertices and 36 indices in all.
Mesh cube(f32 h, const AssetID& material) {
    Mesh m;
    m.material = material;
    m.streamFlags = 1;
    // Per face: the outward normal and two axes (u, v) with u x v = normal, so
    // the corners c, c+u, c+u+v, c+v run counter-clockwise seen from outside.
    struct Face {
        Vec3 n, u, v;
    };
    const Face faces[6] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (const Face& f : faces) {
        // base is the count of positions before this face, so each face's indices point at its own
        // four corners.
        const u16 base = u16(m.positions.size());
        // Corner = h * (n + a*u + b*v); e.g. the top face (n = (0,1,0), u = (1,0,0), v = (0,0,-1))
        // with a = b = -1 gives h * (-1, 1, 1).
        for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            m.positions.push_back({h * (f.n.x + a * f.u.x + b * f.v.x), h * (f.n.y + a * f.u.y + b * f.v.y),
                                   h * (f.n.z + a * f.u.z + b * f.v.z)});
            m.normals.push_back(f.n);
        }
        // Clockwise seen from outside: the reverse of the corner order.
        for (u16 i : {0, 2, 1, 0, 3, 2}) m.indices.push_back(u16(base + i));
    }
    return m;
}

// The first position sets both corners and later ones widen them; a node with no positions keeps
// the bounds it had.
void fitBounds(Node& node) {
    bool first = true;
    for (const Mesh& m : node.meshes)
        for (const Vec3& p : m.positions) {
            if (first) node.boundsMin = node.boundsMax = p;
            first = false;
            node.boundsMin = {std::min(node.boundsMin.x, p.x), std::min(node.boundsMin.y, p.y),
                              std::min(node.boundsMin.z, p.z)};
            node.boundsMax = {std::max(node.boundsMax.x, p.x), std::max(node.boundsMax.y, p.y),
                              std::max(node.boundsMax.z, p.z)};
        }
}

// ------------------------------------------------------------- description

namespace {

struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// A '#' anywhere cuts the rest of the line. Lines left with no words are dropped, so every Line
// has a words[0] that run and block read unchecked, while number still counts every source line
// for messages.
std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        Line line{number, {}};
        for (std::string w; words >> w;) line.words.push_back(w);
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// The whole word must parse and be finite: "3x" and an overflowing "1e99" both fail.
bool toFloat(const std::string& s, f32& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && *end == '\0' && std::isfinite(out);
}

// Base 0 takes hex and octal prefixes: "0x1000" is 4096 and "010" is 8.
bool toInt(const std::string& s, s64& out) {
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 0);
    return !s.empty() && *end == '\0';
}

class Parser {
public:
    Parser(Description& out, std::string& error) : out_(out), error_(error) {}

    // The top-level statements are namespace, material, node and fogs; each block statement reads
    // its own lines by advancing pos_, so the loop resumes after the block's 'end'.
    bool run(const std::string& text) {
        lines_ = splitLines(text);
        for (pos_ = 0; pos_ < lines_.size();) {
            const Line& l = lines_[pos_++];
            const std::string& what = l.words[0];
            if (what == "namespace" && l.words.size() == 2) out_.space = l.words[1];
            else if (what == "material" && l.words.size() == 2) {
                if (!material(l.words[1])) return false;
            } else if (what == "node" && l.words.size() == 3) {
                if (!node(l, l.words[1], l.words[2])) return false;
            } else if (what == "fogs" && l.words.size() == 2) {
                if (!fogs(l.words[1])) return false;
            } else {
                return fail(l, "unknown line '" + what + "'");
            }
        }
        // References become identifiers once the namespace is known.
        for (size_t i = 0; i < out_.nodes.size(); ++i) {
            Node& n = out_.nodes[i].second;
            const NodeRefs& r = refs_[i];
            if (!r.child.empty()) n.child = ref(r.child);
            if (!r.next.empty()) n.next = ref(r.next);
            for (size_t k = 0; k < n.meshes.size(); ++k) n.meshes[k].material = ref(r.meshMaterials[k]);
            for (size_t k = 0; k < n.materials.size(); ++k) n.materials[k] = ref(r.eventMaterials[k]);
        }
        return true;
    }

private:
    bool fail(const Line& l, const std::string& message) {
        error_ = "line " + std::to_string(l.number) + ": " + message;
        return false;
    }

    // "name" in the description's namespace, "name@dotted.namespace" elsewhere.
    AssetID ref(const std::string& r) const {
        const size_t at = r.find('@');
        if (at == std::string::npos) return AssetID(r, out_.space);
        return AssetID(r.substr(0, at), r.substr(at + 1));
    }

    bool floats(const Line& l, size_t from, size_t count, f32* out) {
        // The line must hold exactly count numbers after the first `from` words; extra and missing
        // words both fail.
        if (l.words.size() != from + count) return fail(l, "'" + l.words[0] + "' takes " + std::to_string(count) + " numbers");
        for (size_t i = 0; i < count; ++i)
            if (!toFloat(l.words[from + i], out[i])) return fail(l, "bad number '" + l.words[from + i] + "'");
        return true;
    }
    bool vec(const Line& l, Vec3& v) { return floats(l, 1, 3, &v.x); }
    bool integer(const Line& l, size_t at, s64& v) {
        if (l.words.size() <= at || !toInt(l.words[at], v)) return fail(l, "bad integer");
        return true;
    }
    bool color(const Line& l, std::array<u8, 4>& c) {
        // Exactly four values after the keyword, each from 0 to 255 in any base toInt accepts.
        if (l.words.size() != 5) return fail(l, "a colour takes 4 bytes");
        for (size_t i = 0; i < 4; ++i) {
            s64 v = 0;
            if (!toInt(l.words[1 + i], v) || v < 0 || v > 255) return fail(l, "bad colour byte");
            c[i] = u8(v);
        }
        return true;
    }

    // Lines up to "end"; false when the block does not end.
    template <typename Body>
    bool block(const Line& opening, Body body) {
        while (pos_ < lines_.size()) {
            const Line& l = lines_[pos_++];
            if (l.words[0] == "end" && l.words.size() == 1) return true;
            if (!body(l)) return false;
        }
        return fail(opening, "block without 'end'");
    }

    bool material(const std::string& name) {
        Material m;
        m.name = name;
        // run has already stepped past the opening line, so it sits at pos_ - 1.
        const Line& opening = lines_[pos_ - 1];
        const bool ok = block(opening, [&](const Line& l) {
            const std::string& k = l.words[0];
            s64 v = 0;
            if (k == "ambient") return color(l, m.ambient);
            if (k == "diffuse") return color(l, m.diffuse);
            if (k == "spare") return color(l, m.spare);
            if (k == "specular") return color(l, m.specular);
            if (k == "power") return floats(l, 1, 1, &m.power);
            // The comma expression stores the value and yields true only after integer succeeded.
            if (k == "fog") return integer(l, 1, v) && (m.fogId = s32(v), true);
            if (k == "flags") return integer(l, 1, v) && (m.flags = u32(v), true);
            return fail(l, "unknown material line '" + k + "'");
        });
        // A material is added only when its whole block parsed.
        if (ok) out_.materials.emplace_back(name, m);
        return ok;
    }

    bool node(const Line& opening, const std::string& name, const std::string& kind) {
        static const std::map<std::string, s32> types = {
            {"model", MODEL},   {"shadow_model", SHADOW_MODEL}, {"dummy", DUMMY},         {"camera_target", CAMERA_TARGET},
            {"spline", SPLINE}, {"light_target", LIGHT_TARGET}, {"event", EVENT_OBJECT}};
        auto type = types.find(kind);
        if (type == types.end()) return fail(opening, "unknown node type '" + kind + "'");
        // The node and its refs entry are appended together before the block is read, keeping the
        // two lists aligned.
        out_.nodes.emplace_back(name, Node());
        refs_.emplace_back();
        Node& n = out_.nodes.back().second;
        NodeRefs& refs = refs_.back();
        n.type = type->second;
        bool bounds = false;
        const bool ok = block(opening, [&](const Line& l) {
            const std::string& k = l.words[0];
            s64 v = 0;
            if (k == "flags") return integer(l, 1, v) && (n.flags = u32(v), true);
            if (k == "child" && l.words.size() == 2) return refs.child = l.words[1], true;
            if (k == "next" && l.words.size() == 2) return refs.next = l.words[1], true;
            if (k == "pivot") return vec(l, n.pivot);
            if (k == "uniform_scale") return floats(l, 1, 1, &n.uniformScale);
            if (k == "position") return vec(l, n.position);
            if (k == "scale") return vec(l, n.scale);
            if (k == "opacity") return floats(l, 1, 1, &n.opacity);
            if (k == "rotation") {
                if (!vec(l, n.rotation)) return false;
                n.rotation = {n.rotation.x * DEGREES_TO_RADIANS, n.rotation.y * DEGREES_TO_RADIANS,
                              n.rotation.z * DEGREES_TO_RADIANS};
                return true;
            }
            if (k == "property" && l.words.size() == 4) {
                Property p;
                p.name = l.words[1];
                // A bytes property keeps one word of text, so it cannot hold spaces; value1 and
                // value2 become kinds 1 and 2 with an integer value.
                if (l.words[2] == "bytes") p.kind = 0, p.bytes = l.words[3];
                else if (l.words[2] == "value1" || l.words[2] == "value2") {
                    p.kind = l.words[2] == "value1" ? 1 : 2;
                    if (!integer(l, 3, v)) return false;
                    p.value = u32(v);
                } else return fail(l, "property kind is bytes, value1 or value2");
                n.properties.push_back(p);
                return true;
            }
            // "mesh cube HALF MATERIAL": HALF must be above zero, and the material name waits in
            // meshMaterials until references are resolved.
            if (k == "mesh" && l.words.size() == 4 && l.words[1] == "cube") {
                f32 half = 0.0f;
                if (!toFloat(l.words[2], half) || half <= 0.0f) return fail(l, "bad cube size");
                if (n.type != MODEL && n.type != SHADOW_MODEL) return fail(l, "only models have meshes");
                n.meshes.push_back(cube(half, AssetID()));
                refs.meshMaterials.push_back(l.words[3]);
                return true;
            }
            if (k == "bounds") {
                f32 b[6];
                if (!floats(l, 1, 6, b)) return false;
                n.boundsMin = {b[0], b[1], b[2]};
                n.boundsMax = {b[3], b[4], b[5]};
                bounds = true;
                return true;
            }
            // Four numbers: start, end, then loop and mode truncated from floats, e.g. "control 0
            // 2.5 1 -1".
            if (k == "control") {
                f32 c[4];
                if (!floats(l, 1, 4, c)) return false;
                n.hasControl = true;
                n.control = {c[0], c[1], u32(c[2]), s32(c[3])};
                return true;
            }
            if (k == "event" && l.words.size() == 5) {
                // "event ENTRY A B C" fills triple 0 or 1; a later line for the same entry
                // overwrites it.
                if (!integer(l, 1, v) || v < 0 || v > 1) return fail(l, "event entry 0 or 1");
                for (size_t i = 0; i < 3; ++i) {
                    s64 value = 0;
                    if (!integer(l, 2 + i, value)) return false;
                    n.events[v][i] = u32(value);
                }
                return true;
            }
            if (k == "material" && l.words.size() == 2) {
                n.materials.emplace_back();
                refs.eventMaterials.push_back(l.words[1]);
                return true;
            }
            return fail(l, "unknown node line '" + k + "'");
        });
        // Bounds come from the mesh positions unless a bounds line gave them.
        if (ok && !bounds) fitBounds(n);
        return ok;
    }

    bool curve(const Line& l, Curve& c) {
        // The value comes first, then keys as time:value or time:value:tangent; sscanf needs at
        // least the first two, and an omitted tangent keeps Key's initial value.
        if (l.words.size() < 2 || !toFloat(l.words[1], c.value)) return fail(l, "a curve starts with its value");
        c.keys.clear();
        for (size_t i = 2; i < l.words.size(); ++i) {
            Key k;
            if (std::sscanf(l.words[i].c_str(), "%f:%f:%f", &k.time, &k.value, &k.tangent) < 2)
                return fail(l, "a key is time:value[:tangent]");
            c.keys.push_back(k);
        }
        return true;
    }

    // A 'fog' line starts a new fog and curve lines fill the latest one. A line that is exactly
    // "end" closes the block, so the end curve needs its value on the line, e.g. "end 40".
    bool fogs(const std::string& name) {
        out_.fogsName = name;
        const Line& opening = lines_[pos_ - 1];
        return block(opening, [&](const Line& l) {
            const std::string& k = l.words[0];
            if (k == "fog") {
                s64 kind = 0, id = 0;
                if (l.words.size() != 3 || !integer(l, 1, kind) || !integer(l, 2, id)) return fail(l, "fog KIND ID");
                out_.fogs.push_back({s32(kind), s32(id), {}, {}, {}, {}, {}});
                return true;
            }
            if (out_.fogs.empty()) return fail(l, "a curve before the first fog");
            Fog& f = out_.fogs.back();
            if (k == "red") return curve(l, f.red);
            if (k == "green") return curve(l, f.green);
            if (k == "blue") return curve(l, f.blue);
            if (k == "start") return curve(l, f.start);
            if (k == "end") return curve(l, f.end);
            return fail(l, "unknown fog line '" + k + "'");
        });
    }

    Description& out_;
    std::string& error_;
    std::vector<Line> lines_;
    size_t pos_ = 0;
    // The names a node refers to, by node index.
    struct NodeRefs {
        std::string child, next;
        std::vector<std::string> meshMaterials, eventMaterials;
    };
    std::vector<NodeRefs> refs_;
};

// "props.rocks" gives "props/rocks/"; an empty namespace gives no folder.
std::string folderOf(const std::string& dotted) {
    std::string folder = dotted;
    for (char& c : folder)
        if (c == '.') c = '/';
    return folder.empty() ? folder : folder + "/";
}

} // namespace

bool parse(const std::string& text, Description& out, std::string& error) {
    // out is reset first, so a failed parse leaves only what was read before the error.
    out = Description();
    Parser parser(out, error);
    return parser.run(text);
}

// Materials come first, then nodes in their description order, then the fog list when a fogs block
// named it.
std::vector<std::pair<std::string, std::string>> files(const Description& d) {
    std::vector<std::pair<std::string, std::string>> result;
    const std::string folder = folderOf(d.space);
    auto path = [&](const std::string& name, const char* ext) {
        return folder + AssetID(name, d.space).toString() + ext;
    };
    for (const auto& [name, m] : d.materials) result.emplace_back(path(name, ".ema"), materialFile(m));
    for (const auto& [name, n] : d.nodes) result.emplace_back(path(name, ".eso"), nodeFile(n));
    if (!d.fogsName.empty()) result.emplace_back(path(d.fogsName, ".esc"), std::string(HEADER_SIZE, '\0') + fogList(d.fogs));
    return result;
}

// ------------------------------------------------------------------- dump

namespace {

// After an overrun, ok stays false and get and text return zero values, so the callers can keep
// formatting and check once at the end.
struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    template <typename T>
    T get() {
        T v{};
        if (at + sizeof v > bytes.size()) {
            ok = false;
            return v;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string text(size_t n) {
        if (at + n > bytes.size()) {
            ok = false;
            return {};
        }
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
    bool skip(size_t n) {
        if (at + n > bytes.size()) return ok = false;
        at += n;
        return true;
    }
    // A count whose entries take at least `each` bytes must fit what is left.
    bool fits(u64 count, u64 each) {
        if (count * each > bytes.size() - std::min(at, bytes.size())) ok = false;
        return ok;
    }
};

// Output longer than 255 characters is cut by vsnprintf.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string vec(Reader& r) {
    const f32 x = r.get<f32>(), y = r.get<f32>(), z = r.get<f32>();
    return fmt("%g %g %g", x, y, z);
}

std::string id(Reader& r) {
    const u32 a = r.get<u32>(), b = r.get<u32>();
    return AssetID(a, b).toString();
}

bool curve(Reader& r, std::ostringstream& out) {
    r.get<u32>();
    const f32 value = r.get<f32>();
    const s32 count = r.get<s32>();
    out << fmt("%g", value);
    // The key count is read as signed; zero or a negative count writes no keys.
    if (count > 0 && !r.fits(u64(count), 12)) return false;
    for (s32 i = 0; i < count && r.ok; ++i) {
        const f32 t = r.get<f32>(), v = r.get<f32>(), m = r.get<f32>();
        out << fmt(" %g:%g:%g", t, v, m);
    }
    out << "\n";
    return r.ok;
}

} // namespace

bool dumpNode(const std::string& bytes, std::string& text, std::string& error) {
    Reader r{bytes};
    std::ostringstream out;
    // Fields are read in the order nodeFile writes them; the chained << operands run left to right
    // (C++17), so child is read before next and min before max.
    r.skip(HEADER_SIZE);
    const u32 type = r.get<u32>();
    const u32 flags = r.get<u32>();
    out << "type " << type << "\nflags " << fmt("0x%X", flags) << "\n";
    out << "child " << id(r) << "\nnext " << id(r) << "\n";
    out << "pivot " << vec(r) << "\nuniform_scale " << fmt("%g", r.get<f32>()) << "\n";
    out << "position " << vec(r) << "\nrotation " << vec(r) << "\nscale " << vec(r) << "\n";
    out << "opacity " << fmt("%g", r.get<f32>()) << "\n";
    const u32 properties = r.get<u32>();
    // Each property takes at least 4 bytes: the name length and the kind.
    r.fits(properties, 4);
    for (u32 i = 0; i < properties && r.ok; ++i) {
        const std::string name = r.text(r.get<u16>());
        const u16 kind = r.get<u16>();
        out << "property " << name << " ";
        if (kind == 0) out << "bytes " << r.text(r.get<u16>()) << "\n";
        else if (kind == 1 || kind == 2) out << "value" << kind << " " << r.get<u32>() << "\n";
        else out << "kind " << kind << "\n";
    }
    if (r.ok && (type == MODEL || type == SHADOW_MODEL)) {
        const u32 meshes = r.get<u32>();
        out << "meshes " << meshes << "\n";
        // Each mesh takes at least its 24-byte header.
        if (meshes > 0 && r.fits(meshes, 24)) {
            out << "bounds " << vec(r) << " " << vec(r) << "\n";
            for (u32 i = 0; i < meshes && r.ok; ++i) {
                const std::string material = id(r);
                const u32 streamFlags = r.get<u32>();
                const s32 vertices = r.get<s32>();
                const u32 triangles = r.get<u32>();
                const u32 noData = r.get<u32>();
                out << "mesh material " << material << fmt(" streams 0x%X vertices %d triangles %u", streamFlags,
                                                           vertices, triangles)
                    << (noData ? " no_data" : "") << "\n";
                if (noData || vertices <= 0) continue;
                // 12 bytes of position plus 12 for normals, 4 for colours and 8 per texture set,
                // e.g. streams 0x5 give 32.
                u32 stride = 12 + (streamFlags & 1 ? 12 : 0) + (streamFlags & 2 ? 4 : 0);
                for (u32 set = 0; set < 4; ++set) stride += (streamFlags & (4u << set)) ? 8 : 0;
                if (!r.fits(u64(vertices), stride)) break;
                r.skip(size_t(vertices) * stride);
                if (!r.fits(triangles, 6)) break;
                u32 highest = 0;
                // Only the largest index is printed, not every index.
                for (u64 k = 0; k < u64(triangles) * 3 && r.ok; ++k) highest = std::max<u32>(highest, r.get<u16>());
                if (triangles > 0) out << "  highest_index " << highest << "\n";
            }
            // The control block is read only after at least one mesh, as nodeFile writes it.
            if (r.ok && (flags & 0x1000)) {
                const u32 hasControl = r.get<u32>();
                if (hasControl == 1) {
                    const f32 start = r.get<f32>(), end = r.get<f32>();
                    const u32 loop = r.get<u32>();
                    const s32 mode = r.get<s32>();
                    out << fmt("control %g %g %u %d\n", start, end, loop, mode);
                }
            }
        }
    } else if (r.ok && type == EVENT_OBJECT) {
        // The material count is read first but applies after the two event triples.
        const s32 count = r.get<s32>();
        for (int e = 0; e < 2; ++e) {
            const u32 a = r.get<u32>(), b = r.get<u32>(), c = r.get<u32>();
            out << fmt("event %d %u %u %u\n", e, a, b, c);
        }
        if (count < 0 || !r.fits(u64(count), 8)) r.ok = false;
        for (s32 i = 0; i < count && r.ok; ++i) out << "material " << id(r) << "\n";
    }
    if (!r.ok) {
        error = "file ends early or holds a count larger than the file";
        return false;
    }
    // Bytes left after the parsed fields are reported but are not an error.
    if (r.at != bytes.size()) out << "trailing_bytes " << bytes.size() - r.at << "\n";
    text = out.str();
    return true;
}

bool dumpFogs(const std::string& bytes, std::string& text, std::string& error) {
    Reader r{bytes};
    std::ostringstream out;
    r.skip(HEADER_SIZE);
    const u32 count = r.get<u32>();
    // Each fog takes at least 68 bytes: 8 for kind and id plus five curves of at least 12 bytes.
    r.fits(count, 68);
    for (u32 i = 0; i < count && r.ok; ++i) {
        const s32 kind = r.get<s32>(), fogId = r.get<s32>();
        out << "fog " << kind << " " << fogId << "\n";
        for (const char* name : {"red", "green", "blue", "start", "end"}) {
            out << "  " << name << " ";
            // A failed curve ends this fog's curves; the outer loop then stops because ok is
            // false.
            if (!curve(r, out)) break;
        }
    }
    if (!r.ok) {
        error = "file ends early or holds a count larger than the file";
        return false;
    }
    text = out.str();
    return true;
}

} // namespace tools::eso
