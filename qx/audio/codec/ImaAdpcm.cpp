/*
 * Implements one step of IMA ADPCM in both directions around a shared ImaState. Decoding a 4-bit
 * code moves the predictor by a step-scaled difference and walks the step index. Encoding picks
 * the code bit by bit, then runs the decoder, so encoder and decoder hold the same state
 * afterwards.
 */
#include "qx/audio/codec/ImaAdpcm.h"

#include "qx/audio/codec/Decoder.h"

#include <algorithm>

namespace qx::audio::codec {

namespace {

const s32 kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const s32 kIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

s32 clampImaIndex(s32 index) { return std::clamp(index, 0, 88); }

// Example: from predictor 0 and index 0 (step 7), code 4 gives diff 0 + 7, so the predictor
// becomes 7 and the index moves up 2. Bit 8 would have subtracted the diff instead.
s16 decodeImaNibble(ImaState& state, u8 code) {
    const s32 step = kSteps[clampImaIndex(state.index)];
    s32 diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    state.predictor = std::clamp(state.predictor + ((code & 8) ? -diff : diff), -32768, 32767);
    state.index = clampImaIndex(state.index + kIndexMoves[code & 7]);
    return static_cast<s16>(state.predictor);
}

// Example: from predictor 0 and index 0, sample 10 sets bit 4 because 10 >= 7, leaving 3. It then
// sets bit 2 because 3 >= 3, leaving 0. The code is 6, and decoding it gives predictor 0 + 0 + 7 +
// 3 = 10.
u8 encodeImaSample(ImaState& state, s16 sample) {
    const s32 step = kSteps[clampImaIndex(state.index)];
    s32 delta = sample - state.predictor;
    u8 code = 0;
    if (delta < 0) {
        code = 8;
        delta = -delta;
    }
    s32 part = step;
    if (delta >= part) { code |= 4; delta -= part; }
    part >>= 1;
    if (delta >= part) { code |= 2; delta -= part; }
    part >>= 1;
    if (delta >= part) code |= 1;
    decodeImaNibble(state, code); // keep the encoder in step with the decoder
    return code;
}

std::string formatVersion(u32 version) {
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

} // namespace qx::audio::codec
