/*
 * OggPlayer owns a single OggDecoder, replaced on each play, and serves every stream read from it
 * in 16-bit format.
 */
#pragma once
// Plays one Ogg Vorbis file, once or looping (the game's jingles).
#include "qx/audio/codec/ogg/OggDecoder.h"
#include "qx/audio/player/MusicPlayer.h"

namespace qx::audio::player {

class OggPlayer : public StreamingPlayer {
public:
    OggPlayer(s32 fileSystemId, s32 soundSystemId);
    ~OggPlayer() override;

    using MusicPlayer::play;
    bool play(const std::string& path, bool loop) override;

    s32 readPerChannel(s32 frames, s32 channels, void** buffers) override;
    s32 readInterleaved(s32 frames, s32 channels, void* buffer) override;

private:
    void release() override;
    template <typename ReadFn>
    s32 readFrames(s32 frames, ReadFn read);

    // decoder is null before the first play and after stop, and reads then return 0.
    std::unique_ptr<codec::ogg::OggDecoder> decoder;
};

} // namespace qx::audio::player
