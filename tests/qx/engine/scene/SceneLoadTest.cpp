// Scene-object files: trees assembled through the cache, damaged files,
// cycles between files, and trees too deep or long for the call stack.
#include "SceneFixture.h"

#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/Instance.h"
#include "qx/engine/scene/Model.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using namespace qx;
using namespace qx::engine;
using namespace qx::engine::scene;
using namespace qx::engine::scene::testing;

namespace {

// A default node record, used as a node of no special type.
eso::Node dummy() { return eso::Node(); }

class SceneLoadTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        start(32, 32);
    }
};

// Builds a three-file tree: an animated root, its child a (a red cube model), and a's sibling b (a
// spline). The instance loads it with the FLAG_UNLIT load flag.
TEST_F(SceneLoadTest, TreeAssembledFromSeparateFiles) {
    eso::Material red;
    red.diffuse = {200, 0, 0, 255};
    const AssetID material = addMaterial("red", red);

    eso::Node root = dummy();
    root.flags = FLAG_ANIMATED;
    root.child = idOf("a");
    // Each property is (name, value1, value2, bytes). "tag" appears twice so the lookup order can
    // be checked.
    root.properties = {{"tag", 1, 7, ""}, {"blob", 0, 0, "xyz"}, {"tag", 2, 9, ""}};
    addNode("root", root);
    eso::Node a = model(material);
    a.next = idOf("b");
    a.child = AssetID(0, 5);  // a zero half names no child
    a.position = {1, 2, 3};
    addNode("a", a);
    eso::Node b = dummy();
    b.type = eso::SPLINE;
    addNode("b", b);

    InstancePtr instance = Instance::create("root", NS, FLAG_UNLIT, false);
    ASSERT_TRUE(instance);
    const SceneObjectPtr& r = instance->root;
    ASSERT_TRUE(r->child);
    // The instance's child and a separate load of "a" are the same pointer, because both come from
    // the scene-object cache.
    EXPECT_EQ(r->child, load("a")) << "one node, shared through the cache";
    EXPECT_EQ(r->child->type, TYPE_MODEL);
    EXPECT_FALSE(r->child->child);
    ASSERT_TRUE(r->child->next);
    EXPECT_EQ(r->child->next->type, TYPE_SPLINE);
    EXPECT_EQ(r->child->position, math::Vector3(1, 2, 3));
    EXPECT_TRUE(r->flags & FLAG_LOADED);

    // The animated root numbers its tree; the load flags reach every node.
    EXPECT_EQ(r->nodeIndex, 0u);
    // Numbering is depth first: the root is 0, its child 1, and the child's sibling 2.
    EXPECT_EQ(r->child->nodeIndex, 1u);
    EXPECT_EQ(r->child->next->nodeIndex, 2u);
    // The FLAG_UNLIT passed to Instance::create reaches every node of the tree.
    for (SceneObject* n : {r.get(), r->child.get(), r->child->next.get()}) EXPECT_TRUE(n->flags & FLAG_UNLIT);
    auto* m = r->child->asModel();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->meshes.size(), 1u);
    EXPECT_EQ(m->meshes[0]->material->diffuse, renderer::ColorRGBA(200, 0, 0, 255));
    // The load flag also marks the mesh's material as unlit.
    EXPECT_TRUE(m->meshes[0]->material->flags & renderer::Material::FLAG_UNLIT);
    // A cube gives 12 triangles. The bounds radius √3 is the distance from the centre to a corner
    // of a cube of half size 1.
    EXPECT_EQ(m->meshes[0]->triangleCount, 12u);
    EXPECT_NEAR(m->bounds.radius, std::sqrt(3.0f), 1e-5f);

    ASSERT_EQ(r->properties.size(), 3u);
    // findProperty returns the first property of that name, so value1 is 7 and not 9.
    EXPECT_EQ(r->findProperty("tag")->value1, 7u) << "the first of two properties of one name";
    EXPECT_EQ(r->findProperty("blob")->bytes, std::vector<u8>({'x', 'y', 'z'}));
}

TEST_F(SceneLoadTest, MeshesWithoutDataOrWithAMissingMaterialLoad) {
    // The material named here was never written.
    eso::Node n = model(idOf("no_such_material"));
    n.meshes[0].vertexCount = 0;
    // With no vertices, the five triangles still load, as empty position and index lists.
    n.meshes[0].triangleCount = 5;
    eso::Node empty = dummy();
    empty.type = eso::MODEL;
    empty.meshCount = 0;
    addNode("n", n);
    addNode("empty", empty);
    auto loaded = load("n");
    ASSERT_TRUE(loaded);
    const auto& mesh = *loaded->asModel()->meshes[0];
    EXPECT_TRUE(mesh.streams.positions.empty());
    EXPECT_TRUE(mesh.indices.empty());
    // The missing material is loaded with diffuse colour (255, 0, 255, 255).
    EXPECT_EQ(mesh.material->diffuse, renderer::ColorRGBA(255, 0, 255, 255)) << "magenta stands in";
    auto e = load("empty");
    ASSERT_TRUE(e);
    // A model with no meshes gets a bounds radius of 1.
    EXPECT_EQ(e->asModel()->bounds.radius, 1.0f);
}

TEST_F(SceneLoadTest, VertexBuffersFollowTheStreamFlags) {
    // One triangle with a colour and texture set 1 only.
    eso::Mesh tri;
    // Per the comment above, these flags select a colour stream and texture set 1, with no other
    // texture set.
    tri.streamFlags = 0x2 | 0x8;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.colors = {0x281E140Au, 0, 0};  // bytes 10, 20, 30, 40
    tri.texCoords[1] = {{0.25f, 0.75f}, {1, 0}, {0, 1}};
    tri.indices = {0, 1, 2};
    eso::Node n;
    n.type = eso::MODEL;
    n.meshes = {tri};
    addNode("tri", n);
    auto loaded = load("tri");
    ASSERT_TRUE(loaded);
    const auto& mesh = *loaded->asModel()->meshes[0];
    // 24 bytes per vertex: a 12-byte position, a 4-byte colour and an 8-byte texture pair.
    EXPECT_EQ(mesh.streams.stride, 24);
    EXPECT_EQ(mesh.streams.componentCount, 3);
    EXPECT_EQ(mesh.getFvf(), u32(platform::gfx::FvfXyz | platform::gfx::FvfDiffuse | platform::gfx::fvfTex(1)));
    ASSERT_TRUE(mesh.vertexBuffer);
    const u8* v = mesh.vertexBuffer->data();
    u32 argb = 0;
    f32 uv[2];
    // The colour follows the 12 position bytes at offset 12, and the texture pair sits at 16.
    std::memcpy(&argb, v + 12, 4);
    std::memcpy(uv, v + 16, 8);
    // The file's colour bytes (10, 20, 30, 40) are stored in the buffer as the ARGB word
    // 0x280A141E.
    EXPECT_EQ(argb, 0x280A141Eu) << "alpha 40, red 10, green 20, blue 30";
    EXPECT_EQ(uv[0], 0.25f);
    EXPECT_EQ(uv[1], 0.75f);

    // The buffers go with the device and come back with the next one.
    device->close();
    // Closing the device releases the mesh's vertex buffer.
    EXPECT_FALSE(mesh.vertexBuffer);
    ASSERT_TRUE(device->open(&events));
    // Reopening the device rebuilds both buffers.
    ASSERT_TRUE(mesh.vertexBuffer && mesh.indexBuffer);
    // The rebuilt buffer is the same 3 vertices × 24 bytes = 72 bytes.
    EXPECT_EQ(mesh.vertexBuffer->size(), 72u);
}

TEST_F(SceneLoadTest, EventObjectsAndCamerasReadTheirRecords) {
    eso::Node event;
    event.type = eso::EVENT_OBJECT;
    event.events[1][2] = 42;
    // The second material id has a zero first half.
    event.materials = {addMaterial("m", eso::Material()), AssetID(0, 3)};
    addNode("event", event);
    auto loaded = std::dynamic_pointer_cast<EventObject>(load("event"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->events[1][2], 42u);
    ASSERT_EQ(loaded->materials.size(), 2u);
    EXPECT_TRUE(loaded->materials[0]);
    EXPECT_FALSE(loaded->materials[1]) << "an identifier with a zero half names none";

    // A camera reads the node record (after the type) and its lens.
    eso::Node lens;
    lens.position = {1, 2, 3};
    // Drops the file header and the 4 bytes after it, so the bytes start at the node record, as
    // Camera::load expects.
    std::string bytes = eso::nodeFile(lens).substr(eso::HEADER_SIZE + 4);
    // 45 is read as degrees and stored in radians (45 × 0.01745329), and 300 becomes the far
    // plane.
    for (f32 v : {45.0f, 2.0f, 300.0f}) bytes.append(reinterpret_cast<const char*>(&v), 4);
    bytes.append(2, '\0');
    auto camera = Camera::createPerspective({0, 0, 1}, {0, 0, 0}, 1.0f, 100.0f, 60.0f);
    ASSERT_TRUE(camera->load(openBytes(bytes)));
    EXPECT_EQ(camera->filePosition, math::Vector3(1, 2, 3));
    EXPECT_NEAR(camera->fieldOfView, 45.0f * 0.01745329f, 1e-6f);
    EXPECT_EQ(camera->farPlane, 300.0f);
    // With one byte missing, the load fails, so every byte of the lens record is required.
    EXPECT_FALSE(camera->load(openBytes(bytes.substr(0, bytes.size() - 1))));
}

TEST_F(SceneLoadTest, DamagedFilesAreRefused) {
    const AssetID material = addMaterial("m", eso::Material());
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    };
    // A node file of the base node after the change.
    auto with = [](const eso::Node& base, std::function<void(eso::Node&)> change) {
        // Copies base into each case, so changes never leak between cases.
        return [=] {
            eso::Node n = base;
            change(n);
            return eso::nodeFile(n);
        };
    };
    const eso::Node cube = model(material);
    // Each case damages one field of a valid file. The case names say which limit is broken:
    // counts past the file's end, a negative count, a camera type, a missing child file, an index
    // past the vertex count, or data cut short.
    const Case cases[] = {
        {"node record cut short", [] { return eso::nodeFile(dummy()).substr(0, eso::HEADER_SIZE + 30); }},
        {"camera type", with(dummy(), [](eso::Node& n) { n.type = 2; })},
        {"property count past the end", with(dummy(), [](eso::Node& n) { n.propertyCount = 0x10000000; })},
        {"negative property count", with(dummy(), [](eso::Node& n) { n.propertyCount = 0xFFFFFFFF; })},
        {"missing child file", with(dummy(), [](eso::Node& n) { n.child = idOf("nowhere"); })},
        {"mesh count past the end", with(cube, [](eso::Node& n) { n.meshCount = 5000000; })},
        {"vertex count past the end", with(cube, [](eso::Node& n) { n.meshes[0].vertexCount = 0x7FFFFFFF; })},
        {"triangle count past the end", with(cube, [](eso::Node& n) { n.meshes[0].triangleCount = 0x40000000; })},
        {"index past the vertex count", with(cube, [](eso::Node& n) { n.meshes[0].indices[5] = 24; })},
        {"mesh data cut short", [&] {
             const std::string full = eso::nodeFile(cube);
             return full.substr(0, full.size() - 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the one file named "bad".
        addFile("bad", FileType::SceneObject, c.bytes());
        EXPECT_FALSE(load("bad"));
        // A refused load leaves no scene object in the cache, not even the parts read before the
        // failure.
        EXPECT_EQ(SceneObjectCache::size(), 0u);
    }
}

TEST_F(SceneLoadTest, CyclesBetweenFilesAreRefused) {
    struct Link {
        const char* from;
        bool asChild;
        const char* to;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"a node as its own child", {{"a", true, "a"}}},
        {"a node as its own sibling", {{"a", false, "a"}}},
        {"a descendant naming an ancestor", {{"a", true, "b"}, {"b", false, "c"}, {"c", true, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh map per case means links from earlier cases do not carry over. The files are
        // rewritten under the same names.
        std::map<std::string, eso::Node> nodes{{"a", dummy()}, {"b", dummy()}, {"c", dummy()}};
        // A link sets either the child or the next-sibling id of its source node.
        for (const Link& l : c.links) (l.asChild ? nodes[l.from].child : nodes[l.from].next) = idOf(l.to);
        for (const auto& [name, n] : nodes) addNode(name, n);
        EXPECT_FALSE(load("a"));
    }

    // Two nodes naming one child share it: no cycle.
    eso::Node x = dummy(), y = dummy();
    // x and its sibling y both name "shared" as their child. This loads, and both hold the one
    // cached object.
    x.child = y.child = idOf("shared");
    x.next = idOf("y");
    addNode("x", x);
    addNode("y", y);
    addNode("shared", dummy());
    auto loaded = load("x");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->child, loaded->next->child);
}

TEST_F(SceneLoadTest, LongFileChainsStopAtTheNestingBound) {
    // Writes a chain of `length` files, each naming the next as its sibling, then loads the first.
    // Each sibling is a further nested load.
    auto chain = [&](const std::string& prefix, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            eso::Node n = dummy();
            if (i + 1 < length) n.next = idOf(prefix + std::to_string(i + 1));
            addNode(prefix + std::to_string(i), n);
        }
        return load(prefix + "0");
    };
    EXPECT_TRUE(chain("short", 100));
    // A chain 10 longer than MAX_NESTED_LOADS is refused as a whole.
    EXPECT_FALSE(chain("long", MAX_NESTED_LOADS + 10));
}

TEST_F(SceneLoadTest, DeepTreesUpdateDrawAndReleaseWithoutRecursion) {
    // Built in code, far deeper and longer than any file could nest.
    constexpr int DEPTH = 200000;
    // Nodes built in code bypass the nesting bound on file loads.
    auto root = std::make_shared<SceneObject>(TYPE_DUMMY);
    SceneObject* tail = root.get();
    for (int i = 0; i < DEPTH; ++i) {
        // Odd steps hang the new node as a child and even steps as a sibling, so both links form
        // one long chain.
        auto n = std::make_shared<SceneObject>(TYPE_DUMMY);
        (i % 2 ? tail->child : tail->next) = n;
        tail = n.get();
    }
    auto instance = std::make_shared<Instance>(root);
    instance->update();
    instance->render(nullptr);
    // The root is not flagged as animated, and the test expects at most one node matrix.
    EXPECT_LE(instance->nodeMatrices.size(), 1u);
    instance.reset();
    // Dropping the last reference to the root releases 200,000 linked nodes.
    root.reset();  // must not overflow the stack
}

} // namespace
