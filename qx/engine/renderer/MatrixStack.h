#pragma once
// The engine's matrix stacks: the world stack whose top every draw sends as
// the world transform, the texture stack of stage 0 and a scratch stack.
#include "qx/code/Types.h"
#include "qx/math/Matrix44.h"

#include <vector>

namespace qx::engine::renderer {

class MatrixStack {
public:
    // Which stack push, pop, load, multiply and loadIdentity work on.
    enum Mode : s32 { MODE_SCRATCH = 0, MODE_WORLD = 1, MODE_WORLD_ALT = 2, MODE_TEXTURE = 3 };

    // Creates the one instance unless it exists (the renderer does).
    static bool createInstance();
    static void destroyInstance();
    static MatrixStack* getInstance();

    void push();
    // Nothing when the stack is empty.
    void pop();
    void load(const math::Matrix44& m);
    // top = m x top: m acts first.
    void multiply(const math::Matrix44& m);
    void loadIdentity();
    // The current stack's top (identity when it is empty or the mode is unknown).
    const math::Matrix44& getTop() const;
    const math::Matrix44& getWorldTop() const;
    const math::Matrix44& getTextureTop() const;

    // Sends the world top to the device as the world transform.
    void updateWorldMatrix();
    // Sends the texture top as stage 0's texture transform, with its
    // fourth-row x and y copied into its third row (two-coordinate sets).
    void updateTextureMatrix();
    void resetTextureMatrix();

    s32 mode = MODE_WORLD;

private:
    MatrixStack();
    std::vector<math::Matrix44>* current();
    const std::vector<math::Matrix44>* current() const;

    std::vector<math::Matrix44> worldStack;
    std::vector<math::Matrix44> scratchStack;
    std::vector<math::Matrix44> textureStack;
};

// Copies the fourth-row x and y of m into its third row, so that the
// translation acts on two-component texture coordinates.
math::Matrix44 toTextureTransform2D(const math::Matrix44& m);

} // namespace qx::engine::renderer
