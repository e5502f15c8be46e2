#pragma once
// The painted scenery of a level or a screen: textured planes and particle
// effects at chosen depths, split into a background drawn behind the game
// and a foreground drawn in front of it, each kept in a 2D scene that sorts
// its nodes by depth and draws them back to front.
//
// The owner makes a shoebox, `load`s a "_shoebox.xml" file (or hands a parsed
// root to `loadFromXML`), then calls `update` every frame and the two render
// calls where the layers belong. A missing or damaged file leaves the scenes
// empty and the caller carries on without scenery. Particle triggers belong
// to the particle manager; the shoebox removes the ones it started.
//
// Positions in the file are level pixels with y growing downwards; they are
// scaled by `scale`, y is negated for the scene (y up) and `offset` (the
// middle of the level) is added.
#include "qx/engine/particles/ParticleTrigger.h"
#include "qx/engine/scene2d/WorldScene.h"
#include "qx/math/Vector.h"
#include "qx/xml/XmlNode.h"

#include <memory>
#include <string>
#include <vector>

namespace pibwren::shoebox {

class Shoebox {
public:
    Shoebox();
    virtual ~Shoebox();
    Shoebox(const Shoebox&) = delete;
    Shoebox& operator=(const Shoebox&) = delete;

    // Stores scale and reads the file from the data file system; false (the
    // scenes unchanged) when it is missing or is not a shoebox.
    bool load(const std::string& file, s32 width, s32 height, f32 scale);
    // False when root is null or not named "shoebox"; else sets the size and
    // fills the scenes from its "background" and "foreground" sections with
    // the scale in force.
    bool loadFromXML(const qx::xml::XmlNode* root, s32 width, s32 height);
    // The offset of a level of width x height pixels: its middle.
    void setSize(s32 width, s32 height);
    // Starts the effect "fx/particles/" + effectFile in the foreground at
    // that scene position (no offset or scale), depth position.z. Nothing
    // when the effect cannot be made or its name would leave the data folder.
    void addParticle(const std::string& effectFile, const qx::math::Vector3& position);

    void update(f32 dt);
    // Each draws its scene with the main camera's visible-area tracking off,
    // then leaves the renderer in alpha blending.
    void renderBackground();
    void renderForeground();

    // Removes the started effects from the particle manager; call it also
    // after a manager reset that deleted them.
    void removeParticles();
    // removeParticles, then deletes every plane and empties both scenes.
    void clear();

    qx::engine::scene2d::WorldScene* background = nullptr;
    qx::engine::scene2d::WorldScene* foreground = nullptr;
    std::vector<qx::engine::particles::ParticleTrigger*> particles;
    qx::math::Vector3 offset;
    f32 scale = 1.0f;

private:
    void fillScene(qx::engine::scene2d::WorldScene* scene, const qx::xml::XmlNode* section);
    void addPlane(qx::engine::scene2d::WorldScene* scene, const qx::xml::XmlNode* plane);
    void addParticle(qx::engine::scene2d::WorldScene* scene, const qx::xml::XmlNode* particle);
    void startEffect(qx::engine::scene2d::WorldScene* scene, const std::string& effectFile,
                     const qx::math::Vector3& position);
    qx::math::Vector3 scenePosition(const qx::xml::XmlNode* node) const;
    void renderScene(qx::engine::scene2d::WorldScene* scene);
};

using ShoeboxPtr = std::shared_ptr<Shoebox>;

} // namespace pibwren::shoebox
