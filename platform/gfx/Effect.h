#pragma once
// Effects: named techniques of passes, each pass a GLSL program with the
// render states it sets, plus named parameters (floats, vectors, matrices,
// textures), some shared between effects through an effect pool. The text
// format is described in platform/gfx/EffectFormat.md.
//
// The device compiles a pass's program on the OpenGL back end and records it
// on the null one. A pass binds the effect's textures to the device stages
// in declaration order; endPass puts back every render state, sampler state
// and stage texture the pass changed, so the engine's caches stay true.

#include "platform/gfx/Device.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::gfx {

enum class ParamType : u32 { Float, Float2, Float3, Float4, Matrix, Texture, Texture3D };
// Number of floats a value of the type holds (0 for textures).
u32 paramFloatCount(ParamType type);

// The values a program draws with, as committed by the effect.
struct ProgramValues {
    struct Value {
        std::string name;
        ParamType type = ParamType::Float;
        std::array<f32, 16> floats{};
        u32 stage = 0;  // textures: the device stage the texture is bound to
    };
    std::vector<Value> values;
    const Value* find(const std::string& name) const;
};

// One pass's linked shader program. Made by Device::createProgram; the
// sources are complete GLSL 3.30 shaders (the effect adds its prelude).
class Program : public Resource {
public:
    Program(Device* device, std::string vertexSource, std::string fragmentSource);
    ~Program() override;
    const std::string& vertexSource() const { return vertexSource_; }
    const std::string& fragmentSource() const { return fragmentSource_; }
    void setValues(std::shared_ptr<const ProgramValues> values) { values_ = std::move(values); }
    const std::shared_ptr<const ProgramValues>& values() const { return values_; }

    // Back-end data (the OpenGL program name and its uniform locations).
    u32 backEndName = 0;
    std::map<std::string, s32> locations;

private:
    std::string vertexSource_, fragmentSource_;
    std::shared_ptr<const ProgramValues> values_;
};

// Storage of one parameter value; shared parameters share one slot.
struct ParamSlot {
    ParamType type = ParamType::Float;
    std::array<f32, 16> floats{};
    BaseTexturePtr texture;
};

// The store of shared parameters: effects made with the same pool see the
// same value for a parameter declared "shared" with the same name and type.
class EffectPool {
public:
    static std::shared_ptr<EffectPool> create() { return std::make_shared<EffectPool>(); }
    // The slot of a shared parameter; null when the name exists with another type.
    std::shared_ptr<ParamSlot> slot(const std::string& name, ParamType type);
    size_t size() const { return slots_.size(); }

private:
    std::map<std::string, std::shared_ptr<ParamSlot>> slots_;
};
using EffectPoolPtr = std::shared_ptr<EffectPool>;

// Handles are indices; NoHandle when a name is unknown.
using EffectHandle = s32;
constexpr EffectHandle NoHandle = -1;

class Effect;
using EffectPtr = std::shared_ptr<Effect>;

class Effect {
public:
    struct Param {
        std::string name;
        ParamType type = ParamType::Float;
        bool shared = false;
        u32 stage = 0;  // textures: the device stage (declaration order)
        u32 address = AddressWrap;
        u32 filter = FilterLinear;
        std::shared_ptr<ParamSlot> slot;
    };
    struct Pass {
        std::string name;
        std::vector<std::pair<RenderState, u32>> states;
        std::string vertexSource, fragmentSource;  // as compiled, prelude included
        ProgramPtr program;
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };

    // Parses the text and compiles every pass on the device. Null with the
    // reason (and the file line) in *error when the text is malformed or a
    // program does not compile. A null pool keeps every parameter private.
    static EffectPtr create(Device& device, const void* data, size_t size, const EffectPoolPtr& pool,
                            std::string* error);
    ~Effect();

    // ---- parameters
    EffectHandle getParameterByName(const std::string& name) const;
    u32 parameterCount() const { return u32(params_.size()); }
    const Param* parameter(EffectHandle handle) const;
    bool setFloat(EffectHandle handle, f32 value);
    // count floats from values (at most the parameter's size); vectors and matrices.
    bool setFloatArray(EffectHandle handle, const f32* values, u32 count);
    bool setVector(EffectHandle handle, f32 x, f32 y, f32 z = 0.0f, f32 w = 0.0f);
    bool setMatrix(EffectHandle handle, const Matrix& matrix);
    bool setTexture(EffectHandle handle, const BaseTexturePtr& texture);
    bool getFloat(EffectHandle handle, f32& out) const;
    bool getFloatArray(EffectHandle handle, f32* out, u32 count) const;
    BaseTexturePtr getTexture(EffectHandle handle) const;

    // ---- techniques and passes
    EffectHandle getTechniqueByName(const std::string& name) const;
    u32 techniqueCount() const { return u32(techniques_.size()); }
    const Technique* technique(EffectHandle handle) const;
    bool setTechnique(EffectHandle handle);
    bool setTechnique(const std::string& name) { return setTechnique(getTechniqueByName(name)); }
    EffectHandle getCurrentTechnique() const { return current_; }
    // Starts the current technique; *passes gets its pass count. False when
    // the effect is already begun.
    bool begin(u32* passes);
    // Sets the pass's states, textures and program on the device.
    bool beginPass(u32 pass);
    // Hands values changed inside a pass to the device.
    bool commitChanges();
    // Restores what beginPass changed and removes the program.
    bool endPass();
    bool end();
    bool inPass() const { return activePass_ >= 0; }

    // The device never loses programs; kept for the callers' symmetry.
    void onLostDevice() {}
    void onResetDevice() {}

    Device* device() const { return device_; }

private:
    Effect() = default;
    std::shared_ptr<const ProgramValues> snapshot() const;
    void bindTextures();

    Device* device_ = nullptr;
    std::vector<Param> params_;
    std::vector<Technique> techniques_;
    EffectHandle current_ = 0;
    bool begun_ = false;
    s32 activePass_ = -1;

    // What the active pass replaced, restored by endPass.
    std::vector<std::pair<RenderState, u32>> savedStates_;
    struct SavedStage {
        u32 stage;
        BaseTexturePtr texture;
        std::array<u32, u32(SamplerState::Count)> sampler;
    };
    std::vector<SavedStage> savedStages_;
};

// Names of render states and values as the effect text writes them
// ("AlphaBlendEnable", "SrcAlpha", "CCW", "true"...). False when unknown.
bool renderStateFromName(const std::string& name, RenderState& out);
bool renderStateValueFromName(const std::string& text, u32& out);

}  // namespace platform::gfx
