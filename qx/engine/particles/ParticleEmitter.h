#pragma once
// One emitter of a particle effect. It owns its live particles, spawns new
// ones by its emission rule (a burst, a continuous rate or a rate for a
// time), moves and ages them each update and turns them into one batch of
// textured quads in a QuadBuffer, drawn with one call.
//
// Every emitter belongs to a game event (its trigger's event name); all
// emitters of one event share that event's budget of live particles, kept by
// the ParticleManager: an emission asks the budget first and gives back what
// the emitter cannot take, particles that die are given back at the end of
// each update, and a kill gives back every live particle.
//
// An emitter is a 2D scene node, so a scene can sort, update and draw it
// among its planes; outside a scene its trigger updates and draws it.
#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/scene2d/Scene2D.h"
#include "qx/math/Random.h"
#include "qx/math/Vector.h"

#include <string>
#include <vector>

namespace qx::engine::particles {

class ParticleTrigger;

// One animation of a frame sheet.
struct FrameAnimation {
    enum Type : s32 { LOOP = 0, STRETCH = 1, ONCE = 2, PINGPONG = 3 };
    s16 start = 0;
    s16 end = 0;
    // Seconds per frame. An animation whose frame time is not above 0
    // keeps its frame.
    f32 frameTime = 0.0f;
    s32 type = LOOP;

    bool operator==(const FrameAnimation&) const = default;
};

// One emitter block of a trigger file. Sizes are stored as pixels and
// scaled by 0.125 at load (a quad is 8 units wide).
struct EmitterSettings {
    enum EmissionType : s32 { BURST = 0, CONTINUOUS = 1, TIMED = 2 };
    enum Shape : s32 { CIRCLE = 0, RECTANGLE = 1 };

    s16 maxParticles = 0;
    s16 renderGroup = -1;
    math::Vector3 offset;
    f32 aspect = 0.0f;
    std::string textureFile;
    std::string textureName;
    std::string textureNamespace;
    bool colorEnabled = false;
    bool animated = false;
    s16 frameSize = 0;
    s16 frameColumns = 0, frameRows = 0;
    f32 frameU = 0.0f, frameV = 0.0f;
    std::vector<FrameAnimation> animations;
    f32 forceMinX = 0.0f, forceMaxX = 0.0f, forceMinY = 0.0f, forceMaxY = 0.0f;
    f32 velocityMinX = 0.0f, velocityMaxX = 0.0f, velocityMinY = 0.0f, velocityMaxY = 0.0f;
    s32 blendMode = 0;
    s32 emissionType = BURST;
    // Particles of a burst, or particles per second.
    f32 emissionParticles = 0.0f;
    f32 emissionLifetime = 0.0f;
    s32 emissionShape = RECTANGLE;
    f32 emissionRadius = 0.0f;
    f32 rectMinX = 0.0f, rectMaxX = 0.0f, rectMinY = 0.0f, rectMaxY = 0.0f;
    f32 preGenerationTime = 0.0f, preGenerationStep = 0.0f;
    f32 lifeMin = 0.0f, lifeMax = 0.0f;
    f32 sizeMinStart = 0.0f, sizeMaxStart = 0.0f, sizeMinEnd = 0.0f, sizeMaxEnd = 0.0f;
    f32 weightMinStart = 0.0f, weightMaxStart = 0.0f, weightMinEnd = 0.0f, weightMaxEnd = 0.0f;
    // Degrees and degrees per second.
    f32 rotationMinStart = 0.0f, rotationMaxStart = 0.0f, rotationMinSpeed = 0.0f, rotationMaxSpeed = 0.0f;
    s16 frameMinStart = 0, frameMaxStart = 0;
    renderer::ColorRGBA minStartColor, maxStartColor, minEndColor, maxEndColor;
    // Fraction of the life over which alpha rises; seconds of remaining life over which it falls.
    f32 fadeIn = 0.0f, fadeOut = 0.0f;

    bool operator==(const EmitterSettings&) const = default;
};

struct Particle {
    math::Vector3 position;
    math::Vector3 velocity;
    f32 life = 0.0f;  // remaining seconds
    f32 size = 0.0f;
    math::Vector3 scale{1.0f, 1.0f, 1.0f};
    f32 weight = 0.0f;
    f32 rotation = 0.0f;  // radians
    renderer::ColorRGBA color{0, 0, 0, 255};
    f32 totalLife = 0.0f;
    f32 startSize = 0.0f, endSize = 0.0f;
    f32 startWeight = 0.0f, endWeight = 0.0f;
    f32 rotationSpeed = 0.0f;  // radians per second
    s32 animation = 0;
    s32 frame = 0;
    f32 frameTimer = 0.0f;
    math::Vector3 texOffset;
    renderer::ColorRGBA startColor{0, 0, 0, 255}, endColor{0, 0, 0, 255};
};

// When set, emitters load their texture from the image file "textures/" +
// textureFile; otherwise from the texture resource textureName in
// textureNamespace. The game sets it during its initialisation.
extern bool useTextureFiles;

// The generator of the per-particle draws, shared by all emitters (made on
// first use from the clock; tests seed it). The choice of animation and
// start frame draws from Random::getStatic instead.
math::Random& getParticleRandom();

// Each channel a x (1 - t) + b x t, truncated toward zero.
renderer::ColorRGBA lerpColor(const renderer::ColorRGBA& a, const renderer::ColorRGBA& b, f32 t);

class ParticleEmitter : public scene2d::Scene2D {
public:
    explicit ParticleEmitter(const std::string& eventName);
    // Copies the running state and settings; takes its particles from the
    // event budget (as many as granted, newest first), makes its own
    // QuadBuffer and builds their quads. The copy is in no scene.
    ParticleEmitter(const ParticleEmitter& other);
    static ParticleEmitter* clone(const ParticleEmitter& other);
    // Kills (giving every live particle back to the budget); an emitter
    // deleted by someone other than its trigger leaves the trigger's list.
    ~ParticleEmitter() override;

    // Copies the settings, gets the texture and makes the QuadBuffer; false
    // when no texture can be had (or the texture name leaves the data folder).
    bool setup(const EmitterSettings& settings);
    // Emitting, timers reset, then pre-generation when asked for.
    void start();
    // Stops emitting and drops every particle at once.
    void kill();
    // Asks the budget for count particles and spawns what is granted, up to
    // the capacity; the rest goes back.
    void emit(s32 count);

    void update(f32 dt) override;
    void render() override;
    // A draw sets the blend factors, the texture and the vertex format only.
    bool keepsDrawStates() const override { return true; }
    math::Vector3 getWorldPosition() const override { return origin; }
    f32 getHeight() const override { return settings.rectMaxY; }
    f32 getWidth() const override { return settings.rectMaxX; }

    renderer::TexturePtr getTexture() const;
    bool isEmitting() const { return emitting; }
    void setEmitting(bool on) { emitting = on; }
    s32 getParticleCount() const { return s32(particles.size() - first); }
    s32 getRenderGroup() const { return settings.renderGroup; }
    const math::Vector3& getOrigin() const { return origin; }
    void setOrigin(const math::Vector3& o) { origin = o; }
    const std::string& getEventName() const { return eventName; }
    const EmitterSettings& getSettings() const { return settings; }
    const renderer::QuadBufferPtr& getQuadBuffer() const { return quadBuffer; }
    // Newest first.
    const Particle& getParticle(s32 index) const { return particles[particles.size() - 1 - size_t(index)]; }

    // The trigger that owns the emitter (set by the trigger).
    void setOwner(ParticleTrigger* trigger) { owner = trigger; }

private:
    void preGenerate();
    bool spawnParticle();
    void stepFrames(Particle& p, f32 dt);
    void setTexOffset(Particle& p) const;
    void buildQuad(const Particle& p, renderer::BatchQuad& q) const;

    bool emitting = false;
    bool preGenerating = false;
    math::Vector3 origin;
    renderer::QuadBufferPtr quadBuffer;
    std::string eventName;
    f32 emissionTimer = 0.0f;
    f32 emissionElapsed = 0.0f;
    EmitterSettings settings;
    // The live particles are particles[first..]: oldest first, so the newest
    // is at the back. Spawning appends, the update walks from the back
    // (newest first, the draw order) packing survivors toward the back, and
    // the slots before `first` are reused once the vector is full.
    std::vector<Particle> particles;
    size_t first = 0;
    ParticleTrigger* owner = nullptr;
};

} // namespace qx::engine::particles
