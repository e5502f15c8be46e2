/*
 * Plays a text playlist whose lines are file entries, labels ending in ':', "goto label" jumps and
 * "key=value;" settings. Each distinct file gets one decoder, and playOrder lists which decoder
 * each entry uses, so repeated entries share one. Reads fill from the current entry; when it runs
 * dry, the entry is rewound and playback moves to its goto target or the next entry. Any load
 * failure clears all playlist state.
 */
#include "qx/audio/player/QXIMPlayer.h"

#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

#include <cstring>

namespace qx::audio::player {

QXIMPlayer::QXIMPlayer(s32 fileSystemId, s32 soundSystemId) : StreamingPlayer(fileSystemId, soundSystemId) {}

QXIMPlayer::~QXIMPlayer() {
    if (stream && stream->isPlaying()) stream->stop();
    stream.reset();
    clearPlaylist();
}

void QXIMPlayer::clearPlaylist() {
    settings.clear();
    labels.clear();
    gotos.clear();
    playOrder.clear();
    fileNames.clear();
    decoders.clear();
    currentDecoder = nullptr;
    currentIndex = 0;
    channelCount = 0;
    sampleRate = 0;
}

bool QXIMPlayer::loadPlaylist(const std::string& path) {
    clearPlaylist();
    const auto content = fs::getFileContent(path, fileSystemId);
    if (!content || content->getSize() <= 0) {
        fs::reportDataFileFailure(path, fileSystemId);
        return false;
    }
    const std::string text(reinterpret_cast<const char*>(content->getData()),
                           static_cast<size_t>(content->getSize()));

    size_t start = 0;
    // Lines end at '\r' or '\n', so "\r\n" yields an empty line, which is skipped. The <= lets a
    // last line without a newline through, and start passes the size only after that line.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '#') continue;
        // The goto test comes first, so "goto x:" is a jump and not a label.
        if (line.rfind("goto ", 0) == 0) {
            // The jump follows the last entry; the first jump of an entry wins.
            if (!playOrder.empty()) gotos.emplace(static_cast<s32>(playOrder.size()) - 1, line.substr(5));
            continue;
        }
        if (line.back() == ':') {
            // A label names the entry that follows it. With no later entry it points past the end,
            // where decoderAt gives null and reading stops. A repeated label keeps its first
            // position.
            labels.emplace(line.substr(0, line.size() - 1), static_cast<s32>(playOrder.size()));
            continue;
        }
        if (line.back() == ';') {
            const size_t eq = line.find('=');
            // The value drops the final ';', so "root=music/;" stores "music/". A later line with
            // the same key overrides the earlier value, and a line without '=' is ignored.
            if (eq != std::string::npos)
                settings[line.substr(0, eq)] = line.substr(eq + 1, line.size() - eq - 2);
            continue;
        }
        s32 index = 0;
        while (index < static_cast<s32>(fileNames.size()) && fileNames[static_cast<size_t>(index)] != line) ++index;
        if (index == static_cast<s32>(fileNames.size())) fileNames.push_back(line);
        playOrder.push_back(index);
    }

    if (playOrder.empty()) {
        clearPlaylist();
        return false;
    }
    // Every goto target must be a known label, so the lookup in advanceEntry always finds it.
    for (const auto& jump : gotos) {
        if (!labels.count(jump.second)) {
            clearPlaylist();
            return false;
        }
    }
    const auto root = settings.find("root");
    const std::string prefix = root == settings.end() ? "" : root->second;
    for (const std::string& name : fileNames) {
        // createDecoder gives null only for an unsupported extension, and one such file fails the
        // whole playlist.
        auto decoder = createDecoder(prefix + name, fileSystemId);
        if (!decoder) {
            clearPlaylist();
            return false;
        }
        decoders.push_back(std::move(decoder));
    }
    // The first entry always uses fileNames[0], so the stream takes that decoder's channel count
    // and rate.
    channelCount = decoders[0]->getChannelCount();
    sampleRate = decoders[0]->getSampleRate();
    currentIndex = 0;
    currentDecoder = decoderAt(0);
    return true;
}

codec::Decoder* QXIMPlayer::decoderAt(s32 index) {
    if (index < 0 || index >= static_cast<s32>(playOrder.size())) return nullptr;
    return decoders[static_cast<size_t>(playOrder[static_cast<size_t>(index)])].get();
}

codec::Decoder* QXIMPlayer::advanceEntry() {
    const auto jump = gotos.find(currentIndex);
    // A goto from the current entry takes precedence over moving to the next entry. Past the last
    // entry, decoderAt gives null.
    currentIndex = jump != gotos.end() ? labels[jump->second] : currentIndex + 1;
    currentDecoder = decoderAt(currentIndex);
    return currentDecoder;
}

codec::Decoder* QXIMPlayer::jumpToLabel(const std::string& label) {
    const auto it = labels.find(label);
    // An unknown label leaves the current position unchanged.
    if (it == labels.end()) return nullptr;
    currentIndex = it->second;
    currentDecoder = decoderAt(currentIndex);
    return currentDecoder;
}

template <typename ReadFn>
s32 QXIMPlayer::readFrames(s32 frames, ReadFn read) {
    if (!currentDecoder || frames <= 0) return 0;
    s32 delivered = read(currentDecoder, frames, 0);
    s32 emptyMoves = 0;
    // Each pass fills the rest of the buffer at offset delivered. More consecutive empty reads
    // than there are entries ends the fill: with 3 entries, it ends on the 4th empty move.
    while (delivered < frames) {
        currentDecoder->rewind(); // ready for when the entry comes round again
        if (!advanceEntry()) return delivered;
        const s32 got = read(currentDecoder, frames - delivered, delivered);
        delivered += got;
        // Entries that are all empty would loop for ever.
        if (got > 0)
            emptyMoves = 0;
        else if (++emptyMoves > static_cast<s32>(playOrder.size()))
            return delivered;
    }
    return delivered;
}

s32 QXIMPlayer::readInterleaved(s32 frames, s32 channels, void* buffer) {
    if (!buffer || frames <= 0 || channels <= 0) return 0;
    // Entries with fewer channels leave the others alone: start from silence.
    std::memset(buffer, 0, static_cast<size_t>(frames) * channels * sizeof(s16));
    return readFrames(frames, [&](codec::Decoder* d, s32 wanted, s32 offset) {
        return d->readInterleaved(codec::FORMAT_S16, buffer, channels, wanted, offset);
    });
}

s32 QXIMPlayer::readPerChannel(s32 frames, s32 channels, void** buffers) {
    if (!buffers || frames <= 0 || channels <= 0) return 0;
    for (s32 c = 0; c < channels; ++c) std::memset(buffers[c], 0, static_cast<size_t>(frames) * sizeof(s16));
    return readFrames(frames, [&](codec::Decoder* d, s32 wanted, s32 offset) {
        return d->readPerChannel(codec::FORMAT_S16, buffers, channels, wanted, offset);
    });
}

bool QXIMPlayer::play(const std::string& path, bool shouldLoop) {
    stop();
    if (!loadPlaylist(path)) return false;
    currentFile = path;
    loop = shouldLoop;
    // A stream failure drops the playlist, but currentFile keeps the path.
    if (!startStream()) {
        clearPlaylist();
        return false;
    }
    return true;
}

} // namespace qx::audio::player
