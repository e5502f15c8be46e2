// "WIIV" audio files: chunks, format and the per-channel block refills.
#include "fuzz/AudioDrain.h"
#include "fuzz/FuzzSupport.h"
#include "qx/audio/codec/wiive/WiiveDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::audio::codec::wiive::WiiveDecoder decoder(qx::fuzz::putInput("in.wiive", data, size),
                                                  qx::fs::DATA_FILE_SYSTEM);
    qx::fuzz::drainDecoder(decoder);
    return 0;
}
