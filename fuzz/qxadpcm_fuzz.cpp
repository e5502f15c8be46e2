// "QXADPCM" audio files: header, channel states and the code stream.
#include "fuzz/AudioDrain.h"
#include "fuzz/FuzzSupport.h"
#include "qx/audio/codec/qxadpcm/QXAdpcmDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::audio::codec::qxadpcm::QXAdpcmDecoder decoder(qx::fuzz::putInput("in.qxadpcm", data, size),
                                                      qx::fs::DATA_FILE_SYSTEM);
    qx::fuzz::drainDecoder(decoder);
    return 0;
}
