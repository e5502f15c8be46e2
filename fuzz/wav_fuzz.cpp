// RIFF/WAVE files: the chunk parser and the PCM and IMA ADPCM decoders.
#include "fuzz/AudioDrain.h"
#include "fuzz/FuzzSupport.h"
#include "qx/audio/codec/wav/WavDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::audio::codec::wav::WavDecoder decoder(qx::fuzz::putInput("in.wav", data, size), qx::fs::DATA_FILE_SYSTEM);
    qx::fuzz::drainDecoder(decoder);
    return 0;
}
