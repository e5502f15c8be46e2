#pragma once
// Music players: a MusicPlayer is what the game calls (play, stop, pause,
// volume) and a StreamSource the sound system pulls 16-bit samples from.
#include "qx/audio/codec/Decoder.h"
#include "qx/snd/SoundSystem.h"

#include <memory>
#include <string>

namespace qx::audio::player {

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    // Starts path from its beginning (stopping what played before).
    virtual bool play(const std::string& path, bool loop) = 0;
    // The game's form: a non-zero tag loops.
    bool play(const std::string& path, s32 tag) { return play(path, tag != 0); }
    // Stops and forgets the current music. Always true.
    virtual bool stop() = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    // Refills the stream; once per frame.
    virtual void update() = 0;
    // The path of the last play, successful or not; empty after stop.
    virtual const std::string& getCurrentFile() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isPaused() = 0;
    virtual bool isLooping() = 0;
    virtual bool query1() { return false; }
    virtual bool query2() { return false; }
    virtual bool query3() { return false; }
    // The running stream's linear volume; nothing without a stream.
    virtual void setVolume(f32 volume) = 0;

    // Written by the game: a new stream starts at volume × fadeValue.
    f32 volume = 1.0f;
    f32 fadeValue = 1.0f;
};

// A music player that feeds one sound-system stream from decoders of its own:
// the stream, the play state and the controls the file players share.
class StreamingPlayer : public MusicPlayer, public snd::StreamSource {
public:
    StreamingPlayer(s32 fileSystemId, s32 soundSystemId)
        : fileSystemId(fileSystemId), soundSystemId(soundSystemId) {}

    using MusicPlayer::play;
    bool stop() override;
    bool pause() override;
    bool resume() override;
    void update() override;
    const std::string& getCurrentFile() override { return currentFile; }
    bool isPlaying() override { return !currentFile.empty(); }
    bool isPaused() override { return paused; }
    bool isLooping() override { return loop; }
    void setVolume(f32 volume) override;

    s32 getBitsPerSample() override { return 16; }
    s32 getFramesPerBuffer() override { return sampleRate; }
    s32 getSampleRate() override { return sampleRate; }
    s32 getChannelCount() override { return channelCount; }

protected:
    // Drops what the last play loaded; stop calls it once the stream is gone.
    virtual void release() = 0;
    // Opens the stream on this source and starts it at volume x fadeValue;
    // false when the sound system gives no stream.
    bool startStream();

    std::string currentFile;
    bool loop = false;
    bool paused = false;
    s32 fileSystemId;
    s32 soundSystemId;
    snd::StreamPtr stream;
    s32 channelCount = 0;
    s32 sampleRate = 0;
};

// The decoder for a playlist entry or wave file, by extension ("ogg",
// "qxadpcm", "wav", "wiive", case-sensitive); null for any other.
std::unique_ptr<codec::Decoder> createDecoder(const std::string& path, s32 fileSystemId);
// The text after the last '.' that follows the last '/' or '\\'; "" when none.
std::string getExtension(const std::string& path);

} // namespace qx::audio::player
