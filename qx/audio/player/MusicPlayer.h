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

// The decoder for a playlist entry or wave file, by extension ("ogg",
// "qxadpcm", "wav", "wiive", case-sensitive); null for any other.
std::unique_ptr<codec::Decoder> createDecoder(const std::string& path, s32 fileSystemId);
// The text after the last '.' that follows the last '/' or '\\'; "" when none.
std::string getExtension(const std::string& path);

} // namespace qx::audio::player
