#pragma once
// Plays ".qxim" playlists: text files of audio file names, labels ("name:"),
// jumps ("goto name" after an entry), settings ("key=value;") and comments
// ("#..."), so that music can have an intro played once and a looping body.
#include "qx/audio/player/MusicPlayer.h"

#include <map>
#include <vector>

namespace qx::audio::player {

class QXIMPlayer : public StreamingPlayer {
public:
    QXIMPlayer(s32 fileSystemId, s32 soundSystemId);
    ~QXIMPlayer() override;

    using MusicPlayer::play;
    bool play(const std::string& path, bool loop) override;

    s32 readPerChannel(s32 frames, s32 channels, void** buffers) override;
    s32 readInterleaved(s32 frames, s32 channels, void* buffer) override;

    // The entry after the current one (its jump, else the next line); null past the end.
    codec::Decoder* advanceEntry();
    // The entry at the label; null for an unknown label or one past the last entry.
    codec::Decoder* jumpToLabel(const std::string& label);

    // The loaded playlist (for inspection).
    const std::map<std::string, std::string>& getSettings() const { return settings; }
    const std::vector<std::string>& getFileNames() const { return fileNames; }
    const std::vector<s32>& getPlayOrder() const { return playOrder; }

private:
    void release() override { clearPlaylist(); }
    bool loadPlaylist(const std::string& path);
    void clearPlaylist();
    codec::Decoder* decoderAt(s32 index);
    template <typename ReadFn>
    s32 readFrames(s32 frames, ReadFn read);

    std::map<std::string, std::string> settings;
    std::map<std::string, s32> labels;
    std::map<s32, std::string> gotos;
    std::vector<s32> playOrder;
    std::vector<std::string> fileNames;
    std::vector<std::unique_ptr<codec::Decoder>> decoders;
    codec::Decoder* currentDecoder = nullptr;
    s32 currentIndex = 0;
};

} // namespace qx::audio::player
