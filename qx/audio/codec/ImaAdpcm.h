#pragma once
// The standard IMA ADPCM step rule (4-bit codes, 89-step table), shared by
// the QXADPCM and WAV decoders, with the matching one-sample encoder.
#include "qx/code/Types.h"

namespace qx::audio::codec {

struct ImaState {
    s32 predictor = 0; // -32768..32767
    s32 index = 0;     // 0..88
};

// Clamps a step index read from a file to 0..88.
s32 clampImaIndex(s32 index);
// Decodes one code and returns the new sample.
s16 decodeImaNibble(ImaState& state, u8 code);
// Encodes one sample into the code that the decoder follows best.
u8 encodeImaSample(ImaState& state, s16 sample);

} // namespace qx::audio::codec
