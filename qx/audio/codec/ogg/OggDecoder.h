/*
 * Declares a decoder that keeps every libogg and libvorbis state inline and reports float output.
 * The frame count is 0 because the stream length is never scanned.
 */
#pragma once
// Ogg Vorbis files, decoded with libogg and libvorbis driven directly: the
// file is fed to the sync layer 4096 bytes at a time.
#include "qx/audio/codec/Decoder.h"
#include "qx/audio/codec/DecoderOutput.h"
#include "qx/fs/File.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace qx::audio::codec::ogg {

class OggDecoder : public OutputDecoder {
public:
    OggDecoder(const std::string& path, s32 fileSystemId);
    ~OggDecoder() override;
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    s32 getChannelCount() override { return valid ? info.channels : 0; }
    s32 getSampleRate() override { return valid ? static_cast<s32>(info.rate) : 0; }
    // 32 matches the float samples that deliver takes from libvorbis.
    s32 getBitsPerSample() override { return valid ? 32 : 0; }
    s32 getFrameCount() override { return 0; }
    s32 getSampleFormat() override { return FORMAT_FLOAT; }
    bool rewind() override;

private:
    bool feed();
    bool readHeaders();
    s32 read(s32 format, const DecoderOutput& out, s32 frames) override;
    s32 deliver(s32 format, const DecoderOutput& out, s32 frame, s32 frames);

    fs::FilePtr file;
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    // Set once the stream and synthesis states are initialised, so the destructor clears only what
    // exists.
    bool streamReady = false;
    bool dspReady = false;
    bool valid = false;
    // Set once the file gives no more data; rewind requires it.
    bool endOfData = false;
};

} // namespace qx::audio::codec::ogg
