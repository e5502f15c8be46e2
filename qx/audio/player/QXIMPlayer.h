#pragma once
// Plays ".qxim" playlists: text files of audio file names, labels ("name:"),
// jumps ("goto name" after an entry), settings ("key=value;") and comments
// ("#..."), so that music can have an intro played once and a looping body.
#include "qx/audio/player/MusicPlayer.h"

#include <map>
#include <vector>

namespace qx::audio::player {

class QXIMPlayer : public MusicPlayer, public snd::StreamSource {
public:
    QXIMPlayer(s32 fileSystemId, s32 soundSystemId);
    ~QXIMPlayer() override;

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

    // The entry after the current one (its jump, else the next line); null past the end.
    codec::Decoder* advanceEntry();
    // The entry at the label; null for an unknown label or one past the last entry.
    codec::Decoder* jumpToLabel(const std::string& label);

    // The loaded playlist (for inspection).
    const std::map<std::string, std::string>& getSettings() const { return settings; }
    const std::vector<std::string>& getFileNames() const { return fileNames; }
    const std::vector<s32>& getPlayOrder() const { return playOrder; }

private:
    bool loadPlaylist(const std::string& path);
    void clearPlaylist();
    codec::Decoder* decoderAt(s32 index);
    template <typename ReadFn>
    s32 readFrames(s32 frames, ReadFn read);

    std::string currentFile;
    bool loop = false;
    bool paused = false;
    s32 fileSystemId;
    s32 soundSystemId;
    snd::StreamPtr stream;

    std::map<std::string, std::string> settings;
    std::map<std::string, s32> labels;
    std::map<s32, std::string> gotos;
    std::vector<s32> playOrder;
    std::vector<std::string> fileNames;
    std::vector<std::unique_ptr<codec::Decoder>> decoders;
    codec::Decoder* currentDecoder = nullptr;
    s32 currentIndex = 0;
    s32 channelCount = 0;
    s32 sampleRate = 0;
};

} // namespace qx::audio::player
