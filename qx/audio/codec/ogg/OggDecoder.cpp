/*
 * Decodes a Vorbis stream by pulling data through four stages on demand: file chunks into the sync
 * state, pages into the stream state, packets into the synthesis state, and float PCM out to the
 * caller's format. The constructor reads the three header packets first. read then loops, draining
 * decoded PCM before it asks for the next packet, then a page, then a file chunk.
 */
#include "qx/audio/codec/ogg/OggDecoder.h"

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

#include <algorithm>

namespace qx::audio::codec::ogg {

namespace {
constexpr s32 kChunk = 4096;
}

OggDecoder::OggDecoder(const std::string& path, s32 fileSystemId) {
    // The sync, info and comment states are set up before anything can fail, so the destructor can
    // clear them unconditionally.
    ogg_sync_init(&sync);
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    file = fs::open(path, fs::MODE_READ, fileSystemId);
    if (file && readHeaders()) valid = true;
    else fs::reportDataFileFailure(path, fileSystemId);
}

OggDecoder::~OggDecoder() {
    // The stream and synthesis states exist only if readHeaders got that far, hence the flags.
    if (streamReady) ogg_stream_clear(&stream);
    if (dspReady) {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
}

// Moves the next 4096 bytes of the file into the sync layer; false at the end.
bool OggDecoder::feed() {
    char* buffer = ogg_sync_buffer(&sync, kChunk);
    if (!buffer) return false;
    const s32 got = fs::read(file, buffer, kChunk);
    if (got <= 0) return false;
    ogg_sync_wrote(&sync, got);
    return true;
}

bool OggDecoder::readHeaders() {
    if (!feed() || ogg_sync_pageout(&sync, &page) != 1) return false;
    // The stream adopts the first page's serial number, and that page's first packet must be the
    // first Vorbis header.
    ogg_stream_init(&stream, ogg_page_serialno(&page));
    streamReady = true;
    if (ogg_stream_pagein(&stream, &page) < 0) return false;
    if (ogg_stream_packetout(&stream, &packet) != 1) return false;
    if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0) return false;
    s32 headers = 1;
    while (headers < 3) {
        const int got = ogg_stream_packetout(&stream, &packet);
        if (got < 0) return false;
        if (got == 1) {
            if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0) return false;
            ++headers;
            continue;
        }
        // Next page, reading more of the file when none is ready.
        int paged;
        // A negative result marks skipped bytes and simply retries; only 0 asks for more of the
        // file.
        while ((paged = ogg_sync_pageout(&sync, &page)) != 1) {
            if (paged == 0 && !feed()) return false;
        }
        if (ogg_stream_pagein(&stream, &page) < 0) return false;
    }
    // Channel count and rate must be positive, because deliver divides by the channel count.
    if (info.channels <= 0 || info.rate <= 0) return false;
    if (vorbis_synthesis_init(&dsp, &info) != 0) return false;
    vorbis_block_init(&dsp, &block);
    dspReady = true;
    return true;
}

// Takes up to (frames - frame) decoded frames out of the codec.
s32 OggDecoder::deliver(s32 format, const DecoderOutput& out, s32 frame, s32 frames) {
    float** pcm = nullptr;
    const int available = vorbis_synthesis_pcmout(&dsp, &pcm);
    if (available <= 0) return 0;
    // Caps one pass at 4096 samples across channels (2048 stereo frames), but always at least one
    // frame for very wide files.
    const s32 perPass = std::max(1, kChunk / info.channels);
    const s32 n = std::min({available, frames - frame, perPass});
    const SampleConverter* converter = getSampleConverter(FORMAT_FLOAT, format);
    const f32 silence = 0.0f;
    for (s32 i = 0; i < n; ++i) {
        for (s32 c = 0; c < out.channels; ++c) {
            if (c < info.channels) {
                const f32 v = std::clamp(pcm[c][i], -1.0f, 1.0f);
                out.put(converter, &v, 0, frame + i, c);
            } else {
                // Destination channels beyond the file's receive silence here.
                out.put(converter, &silence, 0, frame + i, c);
            }
        }
    }
    // Tells the codec how many frames were taken, so the next pcmout starts after them.
    vorbis_synthesis_read(&dsp, n);
    return n;
}

s32 OggDecoder::read(s32 format, const DecoderOutput& out, s32 frames) {
    if (!valid || !out.valid() || frames <= 0) return 0;
    s32 frame = 0;
    while (frame < frames) {
        const s32 n = deliver(format, out, frame, frames);
        if (n > 0) {
            frame += n;
            continue;
        }
        // Nothing decoded is waiting: decode the next packet.
        const int got = ogg_stream_packetout(&stream, &packet);
        if (got == 1) {
            if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
            continue;
        }
        if (got < 0) continue; // a gap in the data: skip it
        // Stops only once the file is exhausted and no packet or decoded frame is left.
        if (endOfData) break;
        const int paged = ogg_sync_pageout(&sync, &page);
        if (paged == 1) {
            ogg_stream_pagein(&stream, &page);
        } else if (paged == 0 && !feed()) {
            endOfData = true;
        }
    }
    return frame;
}

bool OggDecoder::rewind() {
    // Allowed only after the file was read to its last byte. It restarts by seeking to 0 and
    // loading the first chunk again.
    if (!valid || !endOfData || fs::getPosition(file) != fs::getLength(file)) return false;
    if (!fs::seek(file, 0, fs::ORIGIN_BEGIN)) return false;
    if (!feed()) return false;
    endOfData = false;
    return true;
}

} // namespace qx::audio::codec::ogg
