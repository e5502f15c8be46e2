/*
 * Streams one OggDecoder into the sound system as 16-bit samples. When looping, it rewinds the
 * decoder so that a single buffer can be filled across the end of the file.
 */
#include "qx/audio/player/OggPlayer.h"

namespace qx::audio::player {

OggPlayer::OggPlayer(s32 fileSystemId, s32 soundSystemId) : StreamingPlayer(fileSystemId, soundSystemId) {}

// The stream is stopped and dropped before the decoder it pulls from is freed.
OggPlayer::~OggPlayer() {
    if (stream) stream->stop();
    stream.reset();
    decoder.reset();
}

template <typename ReadFn>
s32 OggPlayer::readFrames(s32 frames, ReadFn read) {
    if (!decoder || frames <= 0) return 0;
    s32 delivered = read(frames, 0);
    // A short read means the decoder reached its end. When looping, the rest of the buffer is
    // filled from the start: 1024 frames asked with 300 got reads 724 more at offset 300.
    while (delivered < frames && loop) {
        if (!decoder->rewind()) break;
        const s32 got = read(frames - delivered, delivered);
        if (got == 0) break; // nothing after a rewind: an empty file
        delivered += got;
    }
    return delivered;
}

s32 OggPlayer::readInterleaved(s32 frames, s32 channels, void* buffer) {
    return readFrames(frames, [&](s32 wanted, s32 offset) {
        return decoder->readInterleaved(codec::FORMAT_S16, buffer, channels, wanted, offset);
    });
}

s32 OggPlayer::readPerChannel(s32 frames, s32 channels, void** buffers) {
    return readFrames(frames, [&](s32 wanted, s32 offset) {
        return decoder->readPerChannel(codec::FORMAT_S16, buffers, channels, wanted, offset);
    });
}

// stop releases the previous decoder first, so each play starts with a fresh decoder at its
// beginning.
bool OggPlayer::play(const std::string& path, bool shouldLoop) {
    stop();
    decoder = std::make_unique<codec::ogg::OggDecoder>(path, fileSystemId);
    sampleRate = decoder->getSampleRate();
    channelCount = decoder->getChannelCount();
    currentFile = path;
    loop = shouldLoop;
    return startStream();
}

void OggPlayer::release() {
    decoder.reset();
    channelCount = 0;
    sampleRate = 0;
}

} // namespace qx::audio::player
