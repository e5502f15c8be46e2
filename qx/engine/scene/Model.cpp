/*
 * Loads and draws model geometry. `Model::load` reads the node record, a mesh count and a bounding
 * box, then one `SubModel` record for each mesh. `SubModel::load` reads a header, resolves the
 * material, lets `VertexStreams::read` fill the separate streams, checks every index against the
 * vertex count, and calls `createBuffers`, which interleaves the streams into one device vertex
 * buffer in stream-flag order. Rendering culls the model's sphere in view space, then each mesh
 * applies its material, draws an indexed triangle list and restores lighting and culling. Each
 * `SubModel` is registered as a device resource, so its buffers are rebuilt or released along with
 * the device.
 */
#include "qx/engine/scene/Model.h"

#include "qx/engine/animation/Controllers.h"
#include "qx/engine/renderer/MatrixStack.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene/FileRead.h"

#include <cmath>
#include <cstring>

namespace qx::engine::renderer {

namespace gfx = platform::gfx;

// ----------------------------------------------------------- vertex streams

void VertexStreams::setFlags(s32 streamFlags) {
    // Returning early keeps stride valid across repeated calls; the defaults (flags 0, stride 12)
    // already agree.
    if (streamFlags == flags) return;
    flags = streamFlags;
    // For example, NORMAL|COLOR|TEXCOORD0 gives stride 12+12+4+8 = 36 bytes and 4 components. This
    // order must match the interleaving in createBuffers.
    stride = 12;
    componentCount = 1;
    if (flags & NORMAL) stride += 12, ++componentCount;
    if (flags & COLOR) stride += 4, ++componentCount;
    for (s32 set = 0; set < TEXCOORD_SETS; ++set)
        if (hasTexCoordSet(set)) stride += 8, ++componentCount;
}

namespace {

// One stream of elemBytes-byte elements: its own u32 count when count is -1.
template <typename T, typename ReadOne>
bool readStream(const fs::FilePtr& file, s32 count, s64 elemBytes, std::vector<T>& out, ReadOne readOne) {
    s32 n = count;
    if (n < 0 && !scene::readCount(file, n, elemBytes)) return false;
    // A fixed count is checked against the remaining bytes here as well, before assign allocates.
    if (s64(n) * elemBytes > scene::bytesLeft(file)) return false;
    // The vector is sized first, so a failed read leaves it only partly filled.
    out.assign(size_t(n), T());
    for (T& v : out)
        if (!readOne(v)) return false;
    return true;
}

} // namespace

bool VertexStreams::read(const fs::FilePtr& file, s32 count) {
    // Minus one means each stream has its own count; anything lower is rejected.
    if (count < -1) return false;
    auto vec3 = [&](math::Vector3& v) {
        return fs::readFloat(file, &v.x) && fs::readFloat(file, &v.y) && fs::readFloat(file, &v.z);
    };
    // Positions are always read; the other streams are read only when their flag is set.
    if (!readStream(file, count, 12, positions, vec3)) return false;
    if ((flags & NORMAL) && !readStream(file, count, 12, normals, vec3)) return false;
    if ((flags & COLOR) && !readStream(file, count, 4, colors, [&](u32& c) { return fs::readU32(file, &c); }))
        return false;
    for (s32 set = 0; set < TEXCOORD_SETS; ++set) {
        if (!hasTexCoordSet(set)) continue;
        if (!readStream(file, count, 8, texCoords[set],
                        [&](TexCoord& t) { return fs::readFloat(file, &t.u) && fs::readFloat(file, &t.v); }))
            return false;
    }
    return true;
}

// ----------------------------------------------------------------- meshes

SubModel::SubModel() { D3DResourceRegistry::registerResource(this); }

// A copy registers itself and builds its own device buffers instead of sharing the source's.
SubModel::SubModel(const SubModel& o)
    : D3DResource(o), material(o.material), owner(o.owner), streams(o.streams), indices(o.indices),
      triangleCount(o.triangleCount) {
    D3DResourceRegistry::registerResource(this);
    createBuffers();
}

SubModel::~SubModel() {
    D3DResourceRegistry::unregisterResource(this);
    releaseBuffers();
}

// Only the number of present sets counts: sets 0 and 2 give fvfTex(2).
u32 SubModel::getFvf() const {
    u32 fvf = gfx::FvfXyz;
    if (streams.flags & VertexStreams::NORMAL) fvf |= gfx::FvfNormal;
    if (streams.flags & VertexStreams::COLOR) fvf |= gfx::FvfDiffuse;
    u32 sets = 0;
    for (s32 set = 0; set < VertexStreams::TEXCOORD_SETS; ++set) sets += streams.hasTexCoordSet(set) ? 1 : 0;
    return fvf | gfx::fvfTex(sets);
}

bool SubModel::load(const fs::FilePtr& file, scene::Model& model) {
    owner = &model;
    AssetID materialId;
    u32 streamFlags = 0, noData = 0;
    s32 vertexCount = 0;
    // Header order: material id, stream flags, vertex count, triangle count, then a word that,
    // when nonzero, means no stream data follows.
    if (!materialId.load(file) || !fs::readU32(file, &streamFlags) ||
        !fs::readU32(file, reinterpret_cast<u32*>(&vertexCount)) || !fs::readU32(file, &triangleCount) ||
        !fs::readU32(file, &noData))
        return false;
    streams.setFlags(s32(streamFlags));
    // The material is looked up only when both hashes are nonzero. One transparent material marks
    // the whole model transparent.
    if (materialId.nameHash != 0 && materialId.namespaceHash != 0) {
        material = MaterialCache::get(materialId, false, 0);
        if (material && (material->flags & Material::FLAG_TRANSPARENT)) model.flags |= scene::FLAG_TRANSPARENT;
    }
    // When the lookup fails or is skipped, the mesh gets a fallback material built from fixed
    // colors.
    if (!material)
        material = std::make_shared<Material>(ColorRGBA{255, 0, 255, 255}, ColorRGBA{0, 0, 0, 255},
                                              ColorRGBA{0, 0, 0, 255}, ColorRGBA{0, 0, 0, 255}, 0.0f);
    // The unlit flag is written into the material object itself.
    if (model.flags & scene::FLAG_UNLIT) material->flags |= Material::FLAG_UNLIT;
    // With no data or no vertices, positions stay empty, so createBuffers succeeds without
    // building anything.
    if (noData != 0 || vertexCount <= 0) return createBuffers();
    if (!streams.read(file, vertexCount)) return false;
    // Three 2-byte indices a triangle.
    if (u64(triangleCount) * 6 > u64(scene::bytesLeft(file))) return false;
    indices.assign(size_t(triangleCount) * 3, 0);
    const s32 bytes = s32(indices.size() * sizeof(u16));
    if (bytes > 0 && fs::read(file, indices.data(), bytes) != bytes) return false;
    // The vertex count is positive here, so the unsigned comparison rejects any index outside the
    // vertices.
    for (u16 index : indices)
        if (index >= u32(vertexCount)) return false;
    return createBuffers();
}

bool SubModel::createBuffers() {
    if (streams.positions.empty()) return true;
    releaseBuffers();
    gfx::Device* device = gfx::currentDevice();
    // With no device yet this still succeeds; onDeviceCreated builds the buffers later.
    if (!device) return true;
    const u32 fvf = getFvf();
    const size_t count = streams.positions.size();
    const u32 stride = u32(streams.stride);
    // For example, 24 vertices at stride 36 need 864 bytes.
    vertexBuffer = device->createVertexBuffer(u32(count * stride), gfx::UsageNone, fvf, gfx::Pool::Managed);
    if (!vertexBuffer) return false;
    auto* out = static_cast<u8*>(vertexBuffer->lock(0, 0));
    if (!out) return false;
    auto put = [&out](const void* bytes, size_t size) {
        std::memcpy(out, bytes, size);
        out += size;
    };
    for (size_t i = 0; i < count; ++i) {
        put(&streams.positions[i], 12);
        if (streams.flags & VertexStreams::NORMAL) put(&streams.normals[i], 12);
        if (streams.flags & VertexStreams::COLOR) {
            const u32 c = streams.colors[i];  // bytes red, green, blue, alpha
            // Swaps the red and blue bytes: stored R=0x11, G=0x22, B=0x33, A=0x80 read as
            // 0x80332211 and become 0x80112233.
            const u32 argb = (c & 0xFF000000u) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            put(&argb, 4);
        }
        for (s32 set = 0; set < VertexStreams::TEXCOORD_SETS; ++set)
            if (streams.hasTexCoordSet(set)) put(&streams.texCoords[set][i], 8);
    }
    if (!vertexBuffer->unlock()) return false;
    // A mesh without indices keeps only its vertex buffer, and render draws only when both buffers
    // exist.
    if (indices.empty()) return true;
    const u32 indexBytes = u32(indices.size() * sizeof(u16));
    indexBuffer = device->createIndexBuffer(indexBytes, gfx::UsageNone, gfx::Pool::Managed);
    if (!indexBuffer) return false;
    void* target = indexBuffer->lock(0, 0);
    if (!target) return false;
    std::memcpy(target, indices.data(), indexBytes);
    return indexBuffer->unlock();
}

void SubModel::releaseBuffers() {
    vertexBuffer.reset();
    indexBuffer.reset();
}

void SubModel::render(scene::RenderContext& context) {
    // Meshes of a shadow model are never drawn.
    if (owner && owner->type == scene::TYPE_SHADOW_MODEL) return;
    Renderer* r = Renderer::getInstance();
    gfx::Device* device = gfx::currentDevice();
    if (!r || !device) return;
    const bool lighting = r->isLightingEnabled();
    const bool unlit = material && (material->flags & Material::FLAG_UNLIT);
    bool restoreCulling = false;
    if (material && context.pass != scene::RenderContext::PASS_GEOMETRY) {
        if (unlit) r->setLightingEnabled(false);
        material->apply(context);
        // Culling is switched off only if it was on, so it is switched back on only in that case.
        if (r->isCullingEnabled() && (material->flags & Material::FLAG_TWO_SIDED)) {
            r->setCullingEnabled(false);
            restoreCulling = true;
        }
    }
    r->setVertexFormat(u8(streams.flags));
    if (unlit) device->setRenderState(gfx::RenderState::Lighting, 0);
    // The world-stack top is sent to the device before the draw so the mesh uses the current node
    // transform.
    if (auto* stack = MatrixStack::getInstance()) stack->updateWorldMatrix();
    if (vertexBuffer && indexBuffer && triangleCount > 0) {
        device->setIndices(indexBuffer);
        device->setStreamSource(0, vertexBuffer, 0, u32(streams.stride));
        device->drawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, u32(streams.vertexCount()), 0,
                                     triangleCount);
    }
    if (context.pass == scene::RenderContext::PASS_GEOMETRY) return;
    if (restoreCulling) r->setCullingEnabled(true);
    // Lighting goes back to the value read before any change.
    r->setLightingEnabled(lighting);
}

} // namespace qx::engine::renderer

namespace qx::engine::scene {

// Each mesh copy keeps the source's owner, so it is pointed at this copy.
Model::Model(const Model& o) : SceneObject(o), bounds(o.bounds) {
    meshes.reserve(o.meshes.size());
    for (const auto& mesh : o.meshes) {
        meshes.push_back(std::make_unique<renderer::SubModel>(*mesh));
        meshes.back()->owner = this;
    }
}

bool Model::load(const fs::FilePtr& file) {
    if (!SceneObject::load(file)) return false;
    s32 meshCount = 0;
    // A mesh record takes at least 24 bytes.
    if (!readCount(file, meshCount, 24)) return false;
    // With no meshes, the bounds and the animation control word are not read.
    if (meshCount == 0) return true;
    math::Vector3 lo, hi;
    if (!fs::readFloat(file, &lo.x) || !fs::readFloat(file, &lo.y) || !fs::readFloat(file, &lo.z) ||
        !fs::readFloat(file, &hi.x) || !fs::readFloat(file, &hi.y) || !fs::readFloat(file, &hi.z))
        return false;
    // Box to sphere: lo (-1,-2,0) and hi (3,2,0) give center (1,0,0) and radius length(-2,-2,0) ≈
    // 2.83.
    bounds.center = (lo + hi) / 2.0f;
    bounds.radius = math::length(lo - bounds.center);
    // Clearing means a reload replaces the old meshes; a mesh that fails to load leaves the
    // earlier ones in place.
    meshes.clear();
    meshes.reserve(size_t(meshCount));
    for (s32 i = 0; i < meshCount; ++i) {
        meshes.push_back(std::make_unique<renderer::SubModel>());
        if (!meshes.back()->load(file, *this)) return false;
    }
    if (flags & FLAG_ANIMATED) {
        u32 hasControl = 0;
        if (!fs::readU32(file, &hasControl)) return false;
        // The control is read only when the word is exactly 1; its load status is not checked.
        if (hasControl == 1) {
            control = std::make_shared<animation::AnimationControl>();
            code::ErrorStatus status;
            control->load(file, &status);
        }
    }
    return true;
}

void Model::render(RenderContext& context) {
    renderer::Renderer* r = renderer::Renderer::getInstance();
    auto* stack = renderer::MatrixStack::getInstance();
    if (!r || !stack) return;
    // Without a camera there is no view volume to cull against.
    if (const CameraPtr camera = r->getActiveCamera()) {
        const math::Matrix44& w = stack->getWorldTop();
        const math::Vector3 worldCenter = math::transformPoint(bounds.center, w);
        // A unit diagonal vector measures the world scale: a uniform scale of 2 gives length 2, so
        // the radius doubles.
        const math::Vector4 axis = math::transformVector4({0.57735f, 0.57735f, 0.57735f, 0.0f}, w);
        const f32 scale = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z + axis.w * axis.w);
        // The sphere test expects view space, where the camera looks along -z.
        const math::Vector3 viewCenter = math::transformPoint(worldCenter, camera->getView());
        if (!camera->isSphereVisible(viewCenter, bounds.radius * scale)) return;
    }
    for (auto& mesh : meshes) mesh->render(context);
}

} // namespace qx::engine::scene
