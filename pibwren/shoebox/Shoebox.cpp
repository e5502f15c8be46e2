/*
 * Builds a shoebox from its XML. load stores the scale and parses the file, loadFromXML sets the
 * offset, and fillScene turns each plane or particle child into a PlaneScene or a started particle
 * trigger in the background or foreground scene. scenePosition applies the scale and offset in
 * force at that moment, so both must be set before the scenes are filled. Started triggers are
 * kept in particles so that removeParticles, clear and the destructor can hand them back to the
 * manager.
 */
#include "pibwren/shoebox/Shoebox.h"

#include "pibwren/resources/Textures.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/engine/scene/Camera.h"
#include "qx/engine/scene2d/PlaneScene.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlParse.h"

#include <cmath>

namespace pibwren::shoebox {

using qx::engine::renderer::ColorRGBA;
using qx::engine::renderer::Texture;
using qx::engine::scene2d::PlaneScene;
using qx::engine::scene2d::WorldScene;
using qx::math::Vector3;
using qx::xml::XmlNode;

namespace {

const char* PARTICLES_FOLDER = "fx/particles/";
constexpr u32 ALL_GROUPS = 0xFFFFFFFFu;
constexpr s32 FILE_RENDER_GROUP = -1;
constexpr u32 FILTER_LINEAR = 2;

// The attribute as a real number; the default when it is missing, does not
// parse or is not finite.
f32 real(const XmlNode* node, const char* name, f32 fallback) {
    const std::string& text = node->getAttribute(name);
    if (text.empty()) return fallback;
    qx::code::ErrorStatus status;
    const f32 v = qx::str::parseReal(text, &status);
    // A non-finite result is rejected as well, so it never reaches positions, sizes or divisions.
    return status.isError() || !std::isfinite(v) ? fallback : v;
}

// A colour element: each channel 255 when absent; false when one does not parse.
bool readColor(const XmlNode* node, ColorRGBA& out) {
    qx::code::ErrorStatus status;
    u8* channels[4] = {&out.r, &out.g, &out.b, &out.a};
    const char* names[4] = {"r", "g", "b", "a"};
    for (s32 i = 0; i < 4; ++i) {
        auto [value, present] = qx::xml::parseOptionalAttribute<u8>(node, names[i], &status);
        *channels[i] = present ? value : 255;
        // Stops at the first channel that does not parse; the caller then drops the whole colour,
        // although out is already partly written.
        if (status.isError()) return false;
    }
    return true;
}

s32 blendModeFromName(const std::string& name) {
    if (name == "additive") return qx::engine::renderer::BLEND_ADDITIVE;
    if (name == "modulate") return qx::engine::renderer::BLEND_MODULATE;
    // Any other name, empty or unknown, gives alpha blending.
    return qx::engine::renderer::BLEND_ALPHA;
}

} // namespace

Shoebox::Shoebox() : background(new WorldScene()), foreground(new WorldScene()) {}

Shoebox::~Shoebox() {
    // The triggers go back to the manager before their scenes are emptied and deleted.
    removeParticles();
    background->destroyAll();
    foreground->destroyAll();
    delete background;
    delete foreground;
}

bool Shoebox::load(const std::string& file, s32 width, s32 height, f32 newScale) {
    // The scale is stored before parsing so that everything read from this file uses it; it stays
    // changed even when the load fails.
    scale = newScale;
    qx::xml::XmlDocument document(file, qx::fs::DATA_FILE_SYSTEM);
    return loadFromXML(document.getRoot(), width, height);
}

bool Shoebox::loadFromXML(const XmlNode* root, s32 width, s32 height) {
    // The root is checked before setSize, so a rejected document leaves offset and the scenes as
    // they were.
    if (!root || root->name != "shoebox") return false;
    setSize(width, height);
    // Filling adds to the scenes, so loading again without clear keeps the earlier planes and
    // effects.
    fillScene(background, root->getChild("background"));
    fillScene(foreground, root->getChild("foreground"));
    return true;
}

// Example: a 640x480 level gives the offset (320, -240, 0).
void Shoebox::setSize(s32 width, s32 height) { offset = Vector3(f32(width) * 0.5f, f32(height) * -0.5f, 0.0f); }

void Shoebox::fillScene(WorldScene* scene, const XmlNode* section) {
    if (!section) return;
    for (const XmlNode* child = section->firstChild; child; child = child->nextSibling) {
        if (child->name == "plane")
            addPlane(scene, child);
        else if (child->name == "particle")
            addParticle(scene, child);
    }
}

Vector3 Shoebox::scenePosition(const XmlNode* node) const {
    const f32 x = real(node, "x", 0.0f), y = real(node, "y", 0.0f), z = real(node, "z", 0.0f);
    // Example: scale 2, offset (320, -240, 0) and x=10, y=30, z=5 give (340, -300, 10).
    return Vector3(x * scale + offset.x, -(y * scale) + offset.y, z * scale + offset.z);
}

void Shoebox::addPlane(WorldScene* scene, const XmlNode* node) {
    const std::string& name = node->getAttribute("texture");
    // Names come from the file: none may reach outside the data folder.
    if (!name.empty() && !utils::isSafeDataPath(name)) return;
    qx::engine::renderer::TexturePtr texture = name.empty() ? nullptr : resources::loadTexture(name);
    if (texture)
        texture->setFilterMode(FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR);
    else
        texture = Texture::getDefaultTexture();
    // The default texture may be missing too; the plane's size comes from its texture, so no plane
    // is made without one.
    if (!texture) return;

    const Vector3 position = scenePosition(node);
    const s32 blendMode = blendModeFromName(node->getAttribute("blend_mode"));
    const f32 rotation = real(node, "rotation", 0.0f);
    // Width and height default to the texture's pixel size and are scaled either way: for example,
    // a 128-pixel texture at scale 0.5 gives 64.
    const f32 width = real(node, "width", f32(texture->getWidth())) * scale;
    const f32 height = real(node, "height", f32(texture->getHeight())) * scale;

    // The UVs run top-left, top-right, bottom-right, bottom-left, each as u then v. This is not
    // the order of corners below, and the defaults map the whole texture once.
    const f32 uv[8] = {
        real(node, "texture_top_left_u", 0.0f),     real(node, "texture_top_left_v", 0.0f),
        real(node, "texture_top_right_u", 1.0f),    real(node, "texture_top_right_v", 0.0f),
        real(node, "texture_bottom_right_u", 1.0f), real(node, "texture_bottom_right_v", 1.0f),
        real(node, "texture_bottom_left_u", 0.0f),  real(node, "texture_bottom_left_v", 1.0f),
    };
    // Scroll speeds are given in texture pixels.
    f32 scrollU = real(node, "texture_anim_u", 0.0f), scrollV = real(node, "texture_anim_v", 0.0f);
    // Dividing by the texture size turns a pixel speed into a texture-coordinate speed, so 32 on a
    // 256-wide texture gives 0.125; the max guards a zero-sized texture.
    if (scrollU != 0.0f) scrollU /= f32(std::max(texture->getWidth(), 1));
    if (scrollV != 0.0f) scrollV /= f32(std::max(texture->getHeight(), 1));
    const f32 xMove = real(node, "offset_anim_x_move", 0.0f);
    const f32 xDuration = real(node, "offset_anim_x_duration", 0.0f);
    const f32 xTimeOffset = real(node, "offset_anim_x_time_offset", 0.0f);
    const f32 yMove = real(node, "offset_anim_y_move", 0.0f);
    const f32 yDuration = real(node, "offset_anim_y_duration", 0.0f);
    const f32 yTimeOffset = real(node, "offset_anim_y_time_offset", 0.0f);

    // Top-left, top-right, bottom-left, bottom-right.
    ColorRGBA corners[4];
    bool colors = false;
    // A whole-quad colour wins over the per-corner elements, which are then not read at all. If
    // the whole colour does not parse, no corner colours are set.
    if (const XmlNode* whole = node->getChild("color_whole_quad")) {
        ColorRGBA c;
        if (readColor(whole, c)) {
            for (ColorRGBA& corner : corners) corner = c;
            colors = true;
        }
    } else {
        const char* names[4] = {"color_top_left", "color_top_right", "color_bottom_left", "color_bottom_right"};
        for (s32 i = 0; i < 4; ++i) {
            const XmlNode* element = node->getChild(names[i]);
            ColorRGBA c;
            // A corner with no element or a bad colour keeps its default-constructed colour, yet
            // it still takes part once any other corner is set.
            if (element && readColor(element, c)) {
                corners[i] = c;
                colors = true;
            }
        }
    }

    auto* plane = new PlaneScene(width, height, texture, position, rotation, scrollU, scrollV, 0.0f, 0, colors);
    plane->setTexCoords(uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6], uv[7]);
    // The offset animation is set only when an axis moves; durations and time offsets alone do
    // nothing.
    if (xMove != 0.0f || yMove != 0.0f)
        plane->setOffsetAnimation(xMove, xDuration, xTimeOffset, yMove, yDuration, yTimeOffset);
    plane->setBlendMode(blendMode);
    if (colors) plane->setCornerColors(corners[0], corners[1], corners[2], corners[3]);
    scene->add(plane);
}

void Shoebox::addParticle(WorldScene* scene, const XmlNode* node) {
    // File positions go through scenePosition, unlike the public addParticle, which takes a scene
    // position as it is.
    startEffect(scene, node->getAttribute("effect_file"), scenePosition(node));
}

void Shoebox::addParticle(const std::string& effectFile, const Vector3& position) {
    startEffect(foreground, effectFile, position);
}

void Shoebox::startEffect(WorldScene* scene, const std::string& effectFile, const Vector3& position) {
    auto* manager = qx::engine::particles::ParticleManager::getInstance();
    if (!manager || !utils::isSafeDataPath(effectFile)) return;
    auto* trigger =
        manager->createTriggerInScene(PARTICLES_FOLDER + effectFile, scene, scale, ALL_GROUPS, FILE_RENDER_GROUP);
    if (!trigger) return;
    trigger->setOrigin(position);
    trigger->setDepth(position.z);
    trigger->trigger(qx::engine::particles::TriggerType_Start);
    // Only triggers that were actually created are recorded, so removeParticles touches nothing it
    // did not start.
    particles.push_back(trigger);
}

void Shoebox::update(f32 dt) {
    background->update(dt);
    foreground->update(dt);
}

void Shoebox::renderScene(WorldScene* scene) {
    auto* renderer = qx::engine::renderer::Renderer::getInstance();
    qx::engine::scene::CameraPtr camera = renderer ? renderer->getMainCamera() : nullptr;
    // Scenery far behind or in front of the game must not move the
    // camera's visible area, which the game uses for its own culling.
    const bool tracking = camera && camera->autoVisibleArea;
    // The earlier setting is restored afterwards, so a camera that was not tracking stays that
    // way.
    if (camera) camera->autoVisibleArea = false;
    scene->render();
    if (camera) camera->autoVisibleArea = tracking;
    // Planes may leave additive or modulate blending set, so alpha blending is restored for
    // whatever draws next.
    if (renderer) renderer->setBlendMode(qx::engine::renderer::BLEND_ALPHA);
}

void Shoebox::renderBackground() { renderScene(background); }

void Shoebox::renderForeground() { renderScene(foreground); }

void Shoebox::removeParticles() {
    // Without a manager the triggers are only forgotten, not removed.
    if (auto* manager = qx::engine::particles::ParticleManager::getInstance())
        for (auto* trigger : particles) manager->removeTrigger(trigger);
    particles.clear();
}

void Shoebox::clear() {
    // Unlike the destructor, this keeps both scenes allocated so they can be filled again.
    removeParticles();
    background->destroyAll();
    foreground->destroyAll();
}

} // namespace pibwren::shoebox
