#pragma once
// Plays one Ogg Vorbis file, once or looping (the game's jingles).
#include "qx/audio/codec/ogg/OggDecoder.h"
#include "qx/audio/player/MusicPlayer.h"

namespace qx::audio::player {

class OggPlayer : public MusicPlayer, public snd::StreamSource {
public:
    OggPlayer(s32 fileSystemId, s32 soundSystemId);
    ~OggPlayer() override;

    using MusicPlayer::play;
    bool play(const std::string& path, bool loop) override;
    bool stop() override;
    bool pause() override;
    bool resume() override;
    void update() override;
    const std::string& getCurrentFile() override { return currentFile; }
    bool isPlaying() override { return !currentFile.empty(); }
    bool isPaused() override { return paused; }
    bool isLooping() override { return loop; }
    void setVolume(f32 volume) override;

    s32 readPerChannel(s32 frames, s32 channels, void** buffers) override;
    s32 readInterleaved(s32 frames, s32 channels, void* buffer) override;
    s32 getBitsPerSample() override { return 16; }
    s32 getFramesPerBuffer() override { return sampleRate; }
    s32 getSampleRate() override { return sampleRate; }
    s32 getChannelCount() override { return channelCount; }

private:
    template <typename ReadFn>
    s32 readFrames(s32 frames, ReadFn read);

    std::string currentFile;
    bool loop = false;
    bool paused = false;
    s32 fileSystemId;
    s32 soundSystemId;
    snd::StreamPtr stream;
    std::unique_ptr<codec::ogg::OggDecoder> decoder;
    s32 channelCount = 0;
    s32 sampleRate = 0;
};

} // namespace qx::audio::player
