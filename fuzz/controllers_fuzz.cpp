// Keyframe controller records: the playback clock, a node transform and a
// texture matrix, read one after another and evaluated.
#include "fuzz/FuzzSupport.h"
#include "qx/engine/animation/Controllers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = qx::fs;
    using namespace qx::engine::animation;
    fs::FilePtr file = fs::open(qx::fuzz::putInput("in.key", data, size), fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    qx::code::ErrorStatus status;
    AnimationControl control;
    control.load(file, &status);
    TransformController transform;
    transform.load(file, &status);
    TexMatrixController texture;
    texture.load(file, &status);
    qx::math::Matrix44 out;
    for (f32 t : {0.0f, 0.5f, 7.0f, -3.0f}) {
        transform.evaluate(t, out);
        texture.evaluate(t, out);
    }
    control.update(0.25f);
    return 0;
}
