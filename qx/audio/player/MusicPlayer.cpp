/*
 * Holds the decoder factory chosen by extension and the stream lifecycle that StreamingPlayer
 * subclasses share: startStream opens and starts the stream, and stop tears it down before calling
 * the subclass's release.
 */
#include "qx/audio/player/MusicPlayer.h"

#include "qx/audio/codec/ogg/OggDecoder.h"
#include "qx/audio/codec/qxadpcm/QXAdpcmDecoder.h"
#include "qx/audio/codec/wav/WavDecoder.h"
#include "qx/audio/codec/wiive/WiiveDecoder.h"

namespace qx::audio::player {

std::string getExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot inside a directory name does not count, so "a.b/track" gives "" while "dir/song.ogg"
    // gives "ogg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

std::unique_ptr<codec::Decoder> createDecoder(const std::string& path, s32 fileSystemId) {
    const std::string ext = getExtension(path);
    if (ext == "ogg") return std::make_unique<codec::ogg::OggDecoder>(path, fileSystemId);
    if (ext == "qxadpcm") return std::make_unique<codec::qxadpcm::QXAdpcmDecoder>(path, fileSystemId);
    if (ext == "wav") return std::make_unique<codec::wav::WavDecoder>(path, fileSystemId);
    if (ext == "wiive") return std::make_unique<codec::wiive::WiiveDecoder>(path, fileSystemId);
    return nullptr;
}

bool StreamingPlayer::startStream() {
    stream = snd::openStream(this, soundSystemId);
    if (!stream) return false;
    // The volume is set before play, so the first samples already sound at volume times fadeValue.
    stream->setVolume(volume * fadeValue);
    stream->play();
    return true;
}

bool StreamingPlayer::stop() {
    if (stream) {
        stream->stop();
        stream.reset();
        // release runs only when a stream existed, and only after that stream was stopped and
        // dropped.
        release();
    }
    paused = false;
    currentFile.clear();
    return true;
}

bool StreamingPlayer::pause() {
    if (currentFile.empty() || !stream) return false;
    // Pausing an already paused stream, or resuming one that is not paused, changes nothing and
    // still returns true.
    if (!paused) {
        paused = true;
        stream->pause();
    }
    return true;
}

bool StreamingPlayer::resume() {
    if (currentFile.empty() || !stream) return false;
    if (paused) {
        paused = false;
        stream->resume();
    }
    return true;
}

void StreamingPlayer::update() {
    if (stream) stream->update();
}

// Only the running stream changes. The volume field keeps its value, so the next stream starts
// again from volume times fadeValue.
void StreamingPlayer::setVolume(f32 v) {
    if (stream) stream->setVolume(v);
}

} // namespace qx::audio::player
