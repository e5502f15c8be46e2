/*
 * Spawns, moves, ages and draws the sprite particles of one named event. setup loads the texture,
 * derives the frame-sheet layout and creates the quad buffer; start resets the emission timers and
 * pre-simulates; each update spawns particles according to the emission type, steps every live
 * particle and refills the buffer's quads; render draws the buffer with the configured blend mode.
 * Each spawn asks the particle manager for part of the event's budget, and deaths and kill give it
 * back. Live particles occupy particles[first, end), oldest first, with dead slots gathered at the
 * front until a spawn at full capacity erases them. Random draws come from one generator shared by
 * all emitters, except animation picks, which use math::Random::getStatic.
 */
#include "qx/engine/particles/ParticleEmitter.h"

#include "qx/engine/particles/ParticleManager.h"
#include "qx/engine/particles/ParticleTrigger.h"
#include "qx/engine/particles/TriggerFile.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/math/Math3D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qx::engine::particles {

using namespace qx::engine::renderer;
using math::Vector3;

// Selects the texture source in setup: files under "textures/" when true, the named texture cache
// otherwise.
bool useTextureFiles = false;

namespace {

constexpr f32 CIRCLE_TURN = 6.2839f;  // the circle's angle range, a little over 2 pi
// Maps a draw bounded by 0x7FFFFFFF into the unit range by multiplying by 2^-31.
constexpr f32 RANDOM_SCALE = 1.0f / 2147483648.0f;
// Frame steps one update may take; beyond that the rest of the time is
// dropped (a tiny frame time would otherwise step for ever).
constexpr s32 MAX_FRAME_STEPS = 4096;

f32 randomUnit() { return f32(getParticleRandom().getNext(0x7FFFFFFFu)) * RANDOM_SCALE; }
// The range can be reversed (a > b); when a == b, the result is a.
f32 valueFrom(f32 a, f32 b) { return a + (b - a) * randomUnit(); }

f32 lerp(f32 a, f32 b, f32 t) { return a + (b - a) * t; }

// Truncated toward zero into 0..255 (NaN gives 0).
inline u8 truncateChannel(f32 v) {
    // Comparisons with NaN are false, so NaN becomes 0 at the first step. For example, 12.7 gives
    // 12, 255.9 gives 255 and -3 gives 0.
    v = v > 0.0f ? v : 0.0f;
    v = v < 255.0f ? v : 255.0f;
    return u8(v);
}

// lerpColor, inlined into the particle loop.
inline ColorRGBA mixColors(const ColorRGBA& a, const ColorRGBA& b, f32 t) {
    // For example, a red of 100 and 201 at t 0.5 gives 150.5, which truncates to 150; t outside
    // 0..1 is clamped per channel.
    const f32 u = 1.0f - t;
    return ColorRGBA(truncateChannel(f32(a.r) * u + f32(b.r) * t), truncateChannel(f32(a.g) * u + f32(b.g) * t),
                     truncateChannel(f32(a.b) * u + f32(b.b) * t), truncateChannel(f32(a.a) * u + f32(b.a) * t));
}

// A particle count from a float of the file: truncated toward zero, NaN and
// negatives 0, never above limit.
s32 toCount(f64 value, s32 limit) {
    // For example, 3.9 gives 3, and 1e10 with limit 200 gives 200.
    if (!(value > 0.0)) return 0;
    return value >= f64(limit) ? limit : s32(value);
}

ParticleManager* particleManager() { return ParticleManager::getInstance(); }

s32 request(const std::string& eventName, s32 count) {
    ParticleManager* m = particleManager();
    // Without a manager, the whole request is granted.
    return m ? m->requestParticles(eventName, count) : count;
}

void release(const std::string& eventName, s32 count) {
    if (count <= 0) return;
    if (ParticleManager* m = particleManager()) m->releaseParticles(eventName, count);
}

} // namespace

math::Random& getParticleRandom() {
    // Seeded with 0 on first use and shared by every emitter, so each emitter's draws depend on
    // the order in which all emitters update.
    static math::Random generator(0);
    return generator;
}

ColorRGBA lerpColor(const ColorRGBA& a, const ColorRGBA& b, f32 t) { return mixColors(a, b, t); }

ParticleEmitter::ParticleEmitter(const std::string& name) : eventName(name) {}

ParticleEmitter::ParticleEmitter(const ParticleEmitter& other)
    : Scene2D(), emitting(other.emitting), preGenerating(other.preGenerating), origin(other.origin),
      eventName(other.eventName), emissionTimer(other.emissionTimer), emissionElapsed(other.emissionElapsed),
      settings(other.settings) {
    // At most as many particles as the manager grants are copied, taken from the back of the
    // source's list, where its newest live particles are.
    const s32 granted = std::min(request(eventName, other.getParticleCount()), other.getParticleCount());
    if (granted > 0) particles.assign(other.particles.end() - granted, other.particles.end());
    particles.reserve(size_t(std::max<s32>(settings.maxParticles, 0)) * 2);
    quadBuffer = std::make_shared<QuadBuffer>(settings.maxParticles, other.getTexture(), settings.colorEnabled ? 1 : 0);
    // A zero-time update fills the new buffer's quads; positions and lives stay as they are.
    update(0.0f);
}

ParticleEmitter* ParticleEmitter::clone(const ParticleEmitter& other) { return new ParticleEmitter(other); }

ParticleEmitter::~ParticleEmitter() {
    // Gives the live particles' budget back to the manager before the owner forgets this emitter.
    kill();
    if (owner) owner->forgetEmitter(this);
}

TexturePtr ParticleEmitter::getTexture() const { return quadBuffer ? quadBuffer->getTexture() : nullptr; }

bool ParticleEmitter::setup(const EmitterSettings& s) {
    settings = s;
    // The settings are already replaced when this or the texture lookup fails.
    if (!isDataRelativePath(settings.textureFile)) return false;
    TexturePtr texture = useTextureFiles
                             ? TextureFileCache::get("textures/" + settings.textureFile)
                             : TextureCache::get(settings.textureName, settings.textureNamespace, false, 0);
    if (!texture) return false;
    const s32 w = texture->getWidth(), h = texture->getHeight();
    // A frameSize above 0 and below the texture width makes a frame sheet. Otherwise the whole
    // texture is one frame, and frameSize becomes its width, capped to fit s16.
    if (settings.frameSize > 0 && settings.frameSize < w) {
        settings.animated = true;
    } else {
        settings.frameSize = s16(std::min(w, s32(std::numeric_limits<s16>::max())));
        settings.animated = false;
    }
    texture->setAddressMode(0, 0);
    texture->setFilterMode(2, 2, 0);
    // A single image keeps its proportions, e.g. 64x32 gives 0.5; frames are square, so they use
    // 1.
    settings.aspect = settings.animated || w <= 0 ? 1.0f : f32(h) / f32(w);
    quadBuffer = std::make_shared<QuadBuffer>(settings.maxParticles, texture, settings.colorEnabled ? 1 : 0);
    particles.reserve(size_t(std::max<s32>(settings.maxParticles, 0)) * 2);
    if (settings.animated) {
        // For example, a 256x128 sheet with frameSize 32 gives 8 columns, 4 rows, frameU 0.125,
        // frameV 0.25 and 32 frames, so any animation end above 31 is clamped to 31.
        settings.frameColumns = s16(w / settings.frameSize);
        settings.frameRows = s16(h / settings.frameSize);
        settings.frameU = f32(settings.frameSize) / f32(w);
        settings.frameV = f32(settings.frameSize) / f32(h);
        const s32 frames = s32(settings.frameColumns) * settings.frameRows;
        for (FrameAnimation& a : settings.animations)
            if (a.end >= frames) a.end = s16(frames - 1);
    }
    return true;
}

void ParticleEmitter::start() {
    emitting = true;
    // The timers are reset before pre-generation so the simulated lead-in starts from zero.
    emissionTimer = 0.0f;
    emissionElapsed = 0.0f;
    preGenerate();
}

void ParticleEmitter::preGenerate() {
    f32 remaining = settings.preGenerationTime;
    if (!(remaining > 0.0f)) return;
    constexpr f32 MAX_STEPS = 250.0f;
    // A step that is not above 0 would never end; it becomes the smallest allowed.
    if (!(settings.preGenerationStep > 0.0f) || remaining / settings.preGenerationStep > MAX_STEPS)
        settings.preGenerationStep = remaining / MAX_STEPS;
    const f32 step = settings.preGenerationStep;
    // While set, updates skip building quads.
    preGenerating = true;
    for (s32 i = 0; remaining > 0.0f && i < s32(MAX_STEPS); ++i) {
        update(step);
        remaining -= step;
    }
    preGenerating = false;
}

void ParticleEmitter::kill() {
    emitting = false;
    release(eventName, getParticleCount());
    particles.clear();
    first = 0;
}

void ParticleEmitter::emit(s32 count) {
    if (count <= 0) return;
    // The manager may grant fewer than count; once maxParticles is reached, the rest of the grant
    // is returned unused.
    s32 granted = request(eventName, count);
    s32 unused = 0;
    while (granted > 0) {
        if (getParticleCount() >= settings.maxParticles) {
            unused += granted;
            break;
        }
        // A spawn that yields no particle gives its share back too, or a
        // lifeless emitter would drain its event's budget.
        if (!spawnParticle()) ++unused;
        --granted;
    }
    release(eventName, unused);
}

void ParticleEmitter::setTexOffset(Particle& p) const {
    if (!settings.animated || settings.frameColumns <= 0) {
        p.texOffset = Vector3();
        return;
    }
    const s32 columns = settings.frameColumns;
    // For example, 8 columns and frame 11 give column 3 and row 1, so the offset is (0.375, 0.25)
    // with frameU 0.125 and frameV 0.25.
    p.texOffset = Vector3(settings.frameU * f32(p.frame % columns), settings.frameV * f32(p.frame / columns), 0.0f);
}

bool ParticleEmitter::spawnParticle() {
    const f32 life = valueFrom(settings.lifeMin, settings.lifeMax);
    // A life that is not above 0, NaN included, spawns nothing.
    if (!(life > 0.0f)) return false;
    Particle p;
    p.life = p.totalLife = life;
    p.position = origin + Vector3(settings.offset.x, settings.offset.y, 0.0f);
    if (settings.emissionShape == EmitterSettings::RECTANGLE) {
        p.position.x += valueFrom(settings.rectMinX, settings.rectMaxX);
        p.position.y += valueFrom(settings.rectMinY, settings.rectMaxY);
    } else if (settings.emissionShape == EmitterSettings::CIRCLE) {
        // The angle covers the whole turn with sin for x and cos for y. The distance is uniform
        // along the radius, which packs points toward the centre.
        const f32 angle = randomUnit() * CIRCLE_TURN;
        const f32 distance = randomUnit() * settings.emissionRadius;
        p.position.x += std::sin(angle) * distance;
        p.position.y += std::cos(angle) * distance;
    }
    p.velocity.x = valueFrom(settings.velocityMinX, settings.velocityMaxX);
    p.velocity.y = valueFrom(settings.velocityMinY, settings.velocityMaxY);
    p.startWeight = valueFrom(settings.weightMinStart, settings.weightMaxStart);
    p.endWeight = valueFrom(settings.weightMinEnd, settings.weightMaxEnd);
    p.weight = p.startWeight;
    p.rotation = valueFrom(settings.rotationMinStart, settings.rotationMaxStart) * math::DEGREES_TO_RADIANS;
    p.rotationSpeed = valueFrom(settings.rotationMinSpeed, settings.rotationMaxSpeed) * math::DEGREES_TO_RADIANS;
    p.startSize = valueFrom(settings.sizeMinStart, settings.sizeMaxStart);
    p.endSize = valueFrom(settings.sizeMinEnd, settings.sizeMaxEnd);
    p.size = p.startSize;
    // y is scaled by the aspect so single-image quads keep the texture's proportions.
    p.scale = Vector3(p.startSize, p.startSize * settings.aspect, 1.0f);
    if (settings.colorEnabled) {
        p.startColor = lerpColor(settings.minStartColor, settings.maxStartColor, randomUnit());
        p.endColor = lerpColor(settings.minEndColor, settings.maxEndColor, randomUnit());
        p.color = p.startColor;
        // With a fade-in, the particle starts fully transparent.
        if (settings.fadeIn > 0.0f) p.color.a = 0;
    }
    p.frameTimer = 0.0f;
    p.animation = 0;
    p.frame = 0;
    // A frame sheet without animations shows its first frame.
    if (settings.animated && !settings.animations.empty()) {
        const s32 n = s32(settings.animations.size());
        math::Random& shared = math::Random::getStatic();
        // Animations are picked with math::Random::getStatic, not the particle generator.
        p.animation = n >= 2 ? s32(shared.getNext(0xFFFFFFFFu) % u32(n)) : 0;
        FrameAnimation& a = settings.animations[size_t(p.animation)];
        const s32 spread = s32(settings.frameMaxStart) - settings.frameMinStart;
        // The start frame is the animation's start plus frameMinStart plus a random draw up to the
        // spread.
        p.frame = a.start + settings.frameMinStart + (spread > 0 ? s32(shared.getNext(u32(spread))) : 0);
        if (a.type == FrameAnimation::STRETCH) {
            // The frames spread over the life; one frame (or none) keeps still.
            a.frameTime = a.end > a.start ? life / f32(a.end - a.start) : 0.0f;
            p.frame = a.start;
        }
    }
    setTexOffset(p);
    // When storage is full and there are dead slots at the front, erasing them frees room, so the
    // push_back below does not reallocate.
    if (first > 0 && particles.size() == particles.capacity()) {
        particles.erase(particles.begin(), particles.begin() + std::ptrdiff_t(first));
        first = 0;
    }
    particles.push_back(p);
    return true;
}

void ParticleEmitter::stepFrames(Particle& p, f32 dt) {
    if (settings.animations.empty()) return;
    const FrameAnimation& a = settings.animations[size_t(p.animation)];
    p.frameTimer += dt;
    if (!(a.frameTime > 0.0f)) return;
    s32 steps = 0;
    // Each frameTime of accumulated time moves one frame. At the end, LOOP restarts at the start
    // and other types stay on the last frame; leftover time carries into the next update.
    while (a.frameTime < p.frameTimer) {
        if (++steps > MAX_FRAME_STEPS) {
            // Once the step cap is hit, the timer keeps only its remainder.
            p.frameTimer = std::fmod(p.frameTimer, a.frameTime);
            break;
        }
        if (p.frame == a.end) {
            if (a.type == FrameAnimation::LOOP) p.frame = a.start;
        } else {
            p.frame += 1;
        }
        p.frameTimer -= a.frameTime;
    }
    setTexOffset(p);
}

void ParticleEmitter::buildQuad(const Particle& p, BatchQuad& q) const {
    // scale x rotationZ x translation applied to the corners (+-4, +-4).
    const f32 c = p.rotation == 0.0f ? 1.0f : std::cos(p.rotation);
    const f32 s = p.rotation == 0.0f ? 0.0f : std::sin(p.rotation);
    // The quad's corners are at ±4, so it spans 8 x scale units on each axis.
    const f32 sx = p.scale.x * 4.0f, sy = p.scale.y * 4.0f;
    // Rows of the matrix: x axis (sx c, sx s), y axis (-sy s, sy c).
    const f32 xx = sx * c, xy = sx * s, yx = -sy * s, yy = sy * c;
    const f32 px = p.position.x, py = p.position.y;
    const f32 pz = p.position.z + p.scale.z;  // corner z is 1
    const f32 uLeft = p.texOffset.x, vTop = p.texOffset.y;
    const f32 uRight = settings.animated ? uLeft + settings.frameU : 1.0f;
    const f32 vBottom = settings.animated ? vTop + settings.frameV : 1.0f;
    // With color off, every vertex is opaque white.
    const u32 color = settings.colorEnabled ? p.color.toArgb() : 0xFFFFFFFFu;
    // A (-4, -4), B (-4, 4), C (4, -4), D (4, 4).
    const f32 signs[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    // The corners at -4 in y take vBottom, so texture v runs opposite to y.
    const f32 uv[4][2] = {{uLeft, vBottom}, {uLeft, vTop}, {uRight, vBottom}, {uRight, vTop}};
    for (s32 i = 0; i < 4; ++i) {
        BatchQuadVertex& v = q.vertices[i];
        const f32 a = signs[i][0], b = signs[i][1];
        v.position = Vector3(px + a * xx + b * yx, py + a * xy + b * yy, pz);
        v.color = color;
        v.texCoord = math::Vector2(uv[i][0], uv[i][1]);
    }
}

void ParticleEmitter::update(f32 dt) {
    if (emitting) {
        emissionTimer += dt;
        const s32 capacity = std::max<s32>(settings.maxParticles, 0);
        bool rate = settings.emissionType == EmitterSettings::CONTINUOUS;
        // A burst emits once, up to capacity, and turns emission off.
        if (settings.emissionType == EmitterSettings::BURST) {
            emit(toCount(settings.emissionParticles, capacity));
            emitting = false;
        } else if (settings.emissionType == EmitterSettings::TIMED) {
            emissionElapsed += dt;
            // Timed emission runs at the continuous rate until its lifetime has elapsed.
            if (settings.emissionLifetime < emissionElapsed) emitting = false;
            else rate = true;
        }
        if (rate && settings.emissionParticles > 0.0f) {
            // Whole particles owed so far are emitted, and the fraction carries over. At 30 per
            // second, a timer of 0.05 gives 1.5, so 1 particle is emitted and 0.05 - 1/30 ≈ 0.0167
            // s stays in the timer.
            const f64 n = std::trunc(f64(emissionTimer) * f64(settings.emissionParticles));
            if (n > 0.0) {
                emissionTimer -= f32(n / f64(settings.emissionParticles));
                emit(toCount(n, capacity));
            }
        }
    }

    const bool perUpdate = particleManager() && particleManager()->usesPerUpdateForces();
    // Forces act once per update when the manager asks for it; otherwise they are scaled to a
    // 60-per-second frame, e.g. 2.0 for dt 1/30.
    const f32 forceScale = perUpdate ? 1.0f : dt * 60.0f;
    const bool buildQuads = !preGenerating;
    std::vector<BatchQuad>* quads = buildQuads && quadBuffer ? &quadBuffer->quads : nullptr;
    // One slot per live particle; the list is trimmed to the survivors afterwards.
    if (quads) quads->resize(particles.size() - first);
    size_t quadCount = 0;
    s32 dead = 0;
    // Newest (back) to oldest; survivors are packed toward the back.
    size_t keep = particles.size();
    // Survivors are copied down toward the back in the same order, so after the loop the live ones
    // again occupy [keep, end).
    for (size_t i = particles.size(); i-- > first;) {
        Particle& p = particles[i];
        // t runs from 0 at spawn toward 1 at death.
        const f32 t = 1.0f - p.life / p.totalLife;
        p.size = lerp(p.startSize, p.endSize, t);
        p.scale.x = p.size;
        p.scale.y = p.size * settings.aspect;
        p.weight = lerp(p.startWeight, p.endWeight, t);
        if (settings.colorEnabled) {
            p.color = mixColors(p.startColor, p.endColor, t);
            // Alpha ramps up over the first fadeIn fraction of life, e.g. half alpha at t 0.1 with
            // fadeIn 0.2. Fade-out compares the remaining life in seconds.
            if (t < settings.fadeIn) p.color.a = truncateChannel(f32(p.color.a) * t / settings.fadeIn);
            if (p.life < settings.fadeOut) p.color.a = truncateChannel(f32(p.color.a) * p.life / settings.fadeOut);
        }
        // Forces are drawn fresh per particle and per update, y before x; that order fixes the
        // generator sequence.
        const f32 fy = valueFrom(settings.forceMinY, settings.forceMaxY) * forceScale;
        const f32 fx = valueFrom(settings.forceMinX, settings.forceMaxX) * forceScale;
        p.velocity.x += p.weight * fx;
        p.velocity.y += p.weight * fy;
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.rotation += p.rotationSpeed * dt;
        if (settings.animated) stepFrames(p, dt);
        p.life -= dt;
        if (p.life > 0.0f) {
            // The quad shows the particle as moved in this update.
            if (quads) buildQuad(p, (*quads)[quadCount++]);
            --keep;
            if (keep != i) particles[keep] = p;
        } else {
            ++dead;
        }
    }
    // The dead slots now sit at the front, below first, until a spawn erases them.
    first = keep;
    release(eventName, dead);

    if (quads) {
        // The buffer takes the whole list or nothing.
        quads->resize(quadCount <= size_t(quadBuffer->getCapacity()) ? quadCount : 0);
        quadBuffer->update();
    }
}

void ParticleEmitter::render() {
    if (!quadBuffer) return;
    // The blend mode is set only when a renderer exists; the buffer is drawn either way.
    if (Renderer* r = Renderer::getInstance()) r->setBlendMode(settings.blendMode);
    quadBuffer->render();
}

} // namespace qx::engine::particles
