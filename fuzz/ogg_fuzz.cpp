// Ogg Vorbis files through the sync layer, the headers and the decoder.
#include "fuzz/AudioDrain.h"
#include "fuzz/FuzzSupport.h"
#include "qx/audio/codec/ogg/OggDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qx::audio::codec::ogg::OggDecoder decoder(qx::fuzz::putInput("in.ogg", data, size), qx::fs::DATA_FILE_SYSTEM);
    qx::fuzz::drainDecoder(decoder);
    return 0;
}
