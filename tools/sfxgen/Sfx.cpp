/*
 * Parses two small text formats, banks of sound-effect cues built from segments and tunes of
 * voices playing notes, then renders them to mono float samples and encodes those as 16-bit WAV or
 * Ogg Vorbis, with the sound-bank and wave-bank texts that name each cue's wave. parseBank and
 * parseTune both run forLines, which checks the header line, strips comments and adds line numbers
 * to errors; both use parseSegment for a sound's settings. renderCue and renderTune place segments
 * on a timeline, mix each through renderSegment into one buffer, then clamp it. Noise comes from a
 * seeded generator, so the same text and seed give the same samples.
 */
#include "tools/sfxgen/Sfx.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace tools::sfx {

namespace {

constexpr f64 PI = 3.14159265358979323846;

// Splits on whitespace; an empty or blank line gives no words.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The whole text must be a finite number: "0.5" passes, while "1s", "", "inf" and "nan" fail.
bool number(const std::string& text, f32& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const f64 v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v))
        return false;
    out = static_cast<f32>(v);
    return true;
}

// "key=value" settings of a segment or voice; false names the bad word.
bool parseSegment(const std::vector<std::string>& w, size_t first, Segment& seg, std::string& error) {
    static const std::map<std::string, Shape> shapes = {
        {"square", Shape::Square}, {"triangle", Shape::Triangle}, {"noise", Shape::Noise}};
    // The word at first must name a shape; a missing word fails the same way.
    const auto shape = first < w.size() ? shapes.find(w[first]) : shapes.end();
    if (shape == shapes.end()) {
        error = "expected square, triangle or noise";
        return false;
    }
    seg.shape = shape->second;
    // Each later word is key=value. A word without '=' gets an empty value, which number rejects.
    for (size_t i = first + 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        const std::string key = w[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        f32 v = 0, depth = 0;
        bool ok = true;
        // "tremolo=HZ:DEPTH" with depth from 0 to 1; for example, tremolo=6:0.5 gives a 6 Hz
        // wobble at half depth.
        if (key == "tremolo") {
            const size_t colon = value.find(':');
            ok = colon != std::string::npos && number(value.substr(0, colon), v) &&
                 number(value.substr(colon + 1), depth) && v >= 0 && depth >= 0 && depth <= 1;
            seg.tremoloHz = v;
            seg.tremoloDepth = depth;
        } else if (!number(value, v) || v < 0) {
            ok = false;
        } else if (key == "at") seg.at = v;
        else if (key == "len") ok = (seg.seconds = v) > 0 && v <= 60;
        else if (key == "hz") seg.from = seg.to = v;
        else if (key == "from") seg.from = v;
        else if (key == "to") seg.to = v;
        else if (key == "vol") ok = (seg.volume = v) <= 1;
        else if (key == "attack") seg.attack = v;
        else if (key == "release") seg.release = v;
        else if (key == "duty") ok = (seg.duty = v) > 0 && v < 1;
        else ok = false;
        if (!ok) {
            error = "bad setting '" + w[i] + "'";
            return false;
        }
    }
    // Checked after all the words, since from=0 or to=0 pass the check above and the sweep in
    // renderSegment divides by from.
    if (seg.from <= 0 || seg.to <= 0) {
        error = "frequencies must be above 0";
        return false;
    }
    return true;
}

// Runs `each(lineNumber, words)` over the meaningful lines after the header.
template <typename Fn>
bool forLines(const std::string& text, const char* header, std::string& error, Fn each) {
    std::istringstream in(text);
    std::string line;
    // Line numbers are 1-based and count blank and comment lines, so errors point at the real
    // line.
    s32 number = 0;
    bool seenHeader = false;
    while (std::getline(in, line)) {
        ++number;
        // A comment starts with a word that begins with '#' (sharps stay: "F#4").
        size_t hash = line.find('#');
        // A '#' starts a comment only at the start of the line or after whitespace: in "hz=F#4
        // #slide", the '#' after F is kept and the one after the space cuts the line.
        while (hash != std::string::npos && hash > 0 && !std::isspace(static_cast<unsigned char>(line[hash - 1])))
            hash = line.find('#', hash + 1);
        const std::vector<std::string> w = words(line.substr(0, hash));
        if (w.empty())
            continue;
        std::string fault;
        if (!seenHeader) {
            // The first meaningful line must be exactly "<header> 1"; anything else there is an
            // error.
            seenHeader = w.size() == 2 && w[0] == header && w[1] == "1";
            if (!seenHeader)
                fault = std::string("expected '") + header + " 1'";
        } else if (!each(w, fault) && fault.empty()) {
            fault = "unknown statement '" + w[0] + "'";
        }
        if (!fault.empty()) {
            error = "line " + std::to_string(number) + ": " + fault;
            return false;
        }
    }
    // Text with no meaningful lines ends here.
    if (!seenHeader)
        error = std::string("missing header '") + header + " 1'";
    return seenHeader;
}

// Exactly one value from 8000 to 48000; a fraction is truncated, so 22050.7 becomes 22050.
bool parseRate(const std::vector<std::string>& w, s32& rate, std::string& fault) {
    f32 v = 0;
    if (w.size() != 2 || !number(w[1], v) || v < 8000 || v > 48000) {
        fault = "rate must be 8000 to 48000";
        return false;
    }
    rate = static_cast<s32>(v);
    return true;
}

// Deterministic white noise.
struct Noise {
    // A linear congruential generator; the same starting state always yields the same sequence.
    u32 state;
    f32 next() {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits are scaled by 2^-23 minus 1, giving values in [-1, 1): 0 maps to -1, and
        // 0xFFFFFF to just under 1.
        return static_cast<f32>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Adds one segment at sample `start` into `out`; a looping buffer wraps.
void renderSegment(const Segment& seg, s64 start, s32 rate, bool loop, u32 seed, std::vector<f32>& out) {
    // At least one sample. For example, 0.25 s at 22050 Hz rounds 5512.5 to 5513. length is that
    // rounded duration.
    const s64 count = std::max<s64>(1, std::llround(f64(seg.seconds) * rate));
    const f64 length = f64(count) / rate;
    f64 tremoloHz = seg.tremoloHz;
    if (loop && tremoloHz > 0) {
        // Whole wobbles over the loop, so it ends where it began.
        const f64 loopSeconds = f64(out.size()) / rate;
        // Snaps the tremolo to a whole number of cycles over the loop, at least one. For example,
        // 5.3 Hz over a 2 s loop rounds 10.6 to 11 cycles, which gives 5.5 Hz.
        tremoloHz = std::max(1.0, std::round(tremoloHz * loopSeconds)) / loopSeconds;
    }
    // Noise: the same noise filtered twice round, so a loop's filter state meets itself.
    std::vector<f32> noise;
    if (seg.shape == Shape::Noise) {
        // The seed is mixed before use, so segments given neighbouring seeds get unrelated noise.
        Noise gen{seed * 2654435761u + 12345u};
        noise.resize(static_cast<size_t>(count));
        for (f32& n : noise)
            n = gen.next();
    }
    f64 phase = 0, filtered = 0;
    // For a looping noise segment the first pass only warms the filter (see the continue below),
    // so the second pass starts from the state the end of the noise leaves.
    const s32 passes = seg.shape == Shape::Noise && loop ? 2 : 1;
    for (s32 pass = 0; pass < passes; ++pass) {
        for (s64 i = 0; i < count; ++i) {
            const f64 t = f64(i) / rate;
            // Exponential sweep: hz = from * (to / from)^(t / length). From 200 to 800 over 1 s
            // gives 400 Hz at 0.5 s.
            const f64 hz = seg.from * std::pow(f64(seg.to) / seg.from, t / length);
            f64 v;
            if (seg.shape == Shape::Noise) {
                // A one-pole low-pass filter with its cutoff at hz. Its output is boosted by
                // 1/sqrt(a), at most 4 times: a = 0.01 would give 10, so 4 is used.
                const f64 a = 1.0 - std::exp(-2.0 * PI * hz / rate);
                filtered += a * (noise[static_cast<size_t>(i)] - filtered);
                v = filtered * std::min(4.0, 1.0 / std::sqrt(a));
            } else {
                // The phase accumulates, so the wave stays continuous while the frequency slides,
                // and is kept in [0, 1).
                phase += hz / rate;
                phase -= std::floor(phase);
                // Square: +1 while the phase is below duty, otherwise -1. Triangle: 4|phase - 0.5|
                // - 1, which is 1 at phase 0 and -1 at 0.5.
                v = seg.shape == Shape::Square ? (phase < seg.duty ? 1.0 : -1.0) : 4.0 * std::abs(phase - 0.5) - 1.0;
            }
            if (pass + 1 < passes)
                continue;
            f64 envelope = 1.0;
            // Linear fade-in over attack and fade-out over release; where the two overlap, the
            // smaller gain wins.
            if (seg.attack > 0 && t < seg.attack)
                envelope = t / seg.attack;
            if (seg.release > 0 && length - t < seg.release)
                envelope = std::min(envelope, (length - t) / seg.release);
            if (tremoloHz > 0)
                envelope *= 1.0 - seg.tremoloDepth * (0.5 + 0.5 * std::sin(2.0 * PI * tremoloHz * t));
            const s64 at = start + i;
            if (loop) {
                // In a loop, samples past the end mix into the start: in a 1000-sample buffer,
                // sample 1005 lands on 5.
                out[static_cast<size_t>(at % s64(out.size()))] += static_cast<f32>(v * envelope * seg.volume);
            } else {
                // Otherwise the buffer grows to fit, for a segment that ends past its end.
                if (at >= s64(out.size()))
                    out.resize(static_cast<size_t>(at + 1), 0.0f);
                out[static_cast<size_t>(at)] += static_cast<f32>(v * envelope * seg.volume);
            }
        }
    }
}

// Hard clip after mixing, since overlapping segments can add past full scale.
void clampAll(std::vector<f32>& samples) {
    for (f32& s : samples)
        s = std::clamp(s, -1.0f, 1.0f);
}

} // namespace

// Returns 0 for a rest, 1 for a noise hit, -1 for anything it cannot read; otherwise the frequency
// with A4 at 440 Hz.
f32 noteHz(const std::string& name) {
    if (name == "-")
        return 0.0f;
    if (name == "x")
        return 1.0f; // a hit of a noise voice
    static const std::map<char, s32> steps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
    // Needs an uppercase letter and an octave digit, with an optional # or b between them.
    if (name.size() < 2 || !steps.count(name[0]))
        return -1.0f;
    s32 semitone = steps.at(name[0]);
    size_t i = 1;
    if (name[i] == '#') { ++semitone; ++i; }
    else if (name[i] == 'b') { --semitone; ++i; }
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
        return -1.0f;
    // For example, "C#4": -9 + 1 = -8 semitones from A4, so 440 * 2^(-8/12) ≈ 277.18 Hz.
    semitone += (name[i] - '4') * 12;
    return static_cast<f32>(440.0 * std::pow(2.0, semitone / 12.0));
}

bool parseBank(const std::string& text, Bank& out, std::string& error) {
    // Resets out first, so a failed parse never leaves cues from an earlier call.
    out = Bank();
    const bool ok = forLines(text, "sfxgen-bank", error, [&](const std::vector<std::string>& w, std::string& fault) {
        if (w[0] == "rate")
            return parseRate(w, out.rate, fault);
        if (w[0] == "cue") {
            if (w.size() < 2) {
                fault = "cue without a name";
                return false;
            }
            Cue cue;
            cue.name = w[1];
            for (const Cue& other : out.cues)
                if (other.name == cue.name) {
                    fault = "cue '" + cue.name + "' appears twice";
                    return false;
                }
            for (size_t i = 2; i < w.size(); ++i) {
                f32 limit = 0;
                // Cue settings are loop, category= with a non-empty value, and limit= from 1 to
                // 1000, with any fraction truncated.
                if (w[i] == "loop") cue.loop = true;
                else if (w[i].rfind("category=", 0) == 0 && w[i].size() > 9) cue.category = w[i].substr(9);
                else if (w[i].rfind("limit=", 0) == 0 && number(w[i].substr(6), limit) && limit >= 1 && limit <= 1000)
                    cue.limit = static_cast<s32>(limit);
                else {
                    fault = "bad cue setting '" + w[i] + "'";
                    return false;
                }
            }
            out.cues.push_back(cue);
            return true;
        }
        // Any line other than rate or cue is a segment of the latest cue.
        if (out.cues.empty()) {
            fault = "a segment before the first cue";
            return false;
        }
        Segment seg;
        if (!parseSegment(w, 0, seg, fault))
            return false;
        out.cues.back().segments.push_back(seg);
        return true;
    });
    // Checked after parsing, since a cue's segments follow on later lines.
    if (ok)
        for (const Cue& cue : out.cues)
            if (cue.segments.empty()) {
                error = "cue '" + cue.name + "' has no sound";
                return false;
            }
    return ok;
}

bool parseTune(const std::string& text, Tune& out, std::string& error) {
    out = Tune();
    const bool ok = forLines(text, "sfxgen-tune", error, [&](const std::vector<std::string>& w, std::string& fault) {
        if (w[0] == "rate")
            return parseRate(w, out.rate, fault);
        if (w[0] == "tempo") {
            if (w.size() != 2 || !number(w[1], out.tempo) || out.tempo < 20 || out.tempo > 400) {
                fault = "tempo must be 20 to 400";
                return false;
            }
            return true;
        }
        // loop only counts when it stands alone on its line.
        if (w[0] == "loop" && w.size() == 1) {
            out.loop = true;
            return true;
        }
        if (w[0] == "voice") {
            Voice voice;
            // With fewer than three words parseSegment is not called, so the generic usage message
            // fills the empty fault.
            if (w.size() < 3 || !parseSegment(w, 2, voice.timbre, fault)) {
                if (fault.empty())
                    fault = "voice NAME SHAPE settings...";
                return false;
            }
            voice.name = w[1];
            out.voices.push_back(voice);
            return true;
        }
        // Note lines start with "NAME:"; anything else returns false with no fault, which forLines
        // reports as an unknown statement.
        if (w[0].back() != ':')
            return false;
        const std::string name = w[0].substr(0, w[0].size() - 1);
        auto voice = std::find_if(out.voices.begin(), out.voices.end(), [&](const Voice& v) { return v.name == name; });
        if (voice == out.voices.end()) {
            fault = "unknown voice '" + name + "'";
            return false;
        }
        // Notes are appended, so several lines for the same voice continue one another.
        for (size_t i = 1; i < w.size(); ++i) {
            const size_t slash = w[i].find('/');
            Voice::Note note;
            note.hz = noteHz(w[i].substr(0, slash));
            // Each word is NOTE/BEATS with beats above 0, for example C#4/0.5, or -/1 for a rest.
            if (note.hz < 0 || slash == std::string::npos || !number(w[i].substr(slash + 1), note.beats) ||
                note.beats <= 0) {
                fault = "bad note '" + w[i] + "' (NOTE/BEATS, e.g. C#4/0.5, -/1 rests)";
                return false;
            }
            voice->notes.push_back(note);
        }
        return true;
    });
    if (ok && out.voices.empty()) {
        error = "a tune needs a voice";
        return false;
    }
    return ok;
}

std::vector<f32> renderCue(const Cue& cue, s32 rate, u32 seed) {
    // Where each segment starts and how long the whole cue is.
    std::vector<f64> starts;
    f64 cursor = 0, end = 0;
    for (const Segment& seg : cue.segments) {
        // A segment with at below 0 starts where the previous one ended. Lengths 0.2, then at=0.1
        // with length 0.3, then length 0.1 give starts 0, 0.1 and 0.4, and an end of 0.5.
        const f64 start = seg.at >= 0 ? seg.at : cursor;
        starts.push_back(start);
        cursor = start + seg.seconds;
        end = std::max(end, cursor);
    }
    std::vector<f32> out(static_cast<size_t>(std::max<s64>(1, std::llround(end * rate))), 0.0f);
    for (size_t i = 0; i < cue.segments.size(); ++i)
        renderSegment(cue.segments[i], std::llround(starts[i] * rate), rate, cue.loop, seed + u32(i), out);
    clampAll(out);
    return out;
}

std::vector<f32> renderTune(const Tune& tune) {
    // Seconds per beat: 120 beats a minute gives 0.5 s.
    const f64 beat = 60.0 / tune.tempo;
    f64 beats = 0;
    for (const Voice& voice : tune.voices) {
        f64 total = 0;
        for (const Voice::Note& note : voice.notes)
            total += note.beats;
        beats = std::max(beats, total);
    }
    // Sized by the voice with the most beats; shorter voices leave silence at the end.
    std::vector<f32> out(static_cast<size_t>(std::max<s64>(1, std::llround(beats * beat * tune.rate))), 0.0f);
    u32 seed = 1;
    for (const Voice& voice : tune.voices) {
        f64 at = 0;
        for (const Voice::Note& note : voice.notes) {
            // Rests only advance time. Each sounded note gets the next seed.
            if (note.hz > 0) {
                Segment seg = voice.timbre;
                seg.seconds = static_cast<f32>(note.beats * beat);
                // Noise voices keep the timbre's filter frequencies, so a note only triggers a
                // hit.
                if (seg.shape != Shape::Noise)
                    seg.from = seg.to = note.hz;
                renderSegment(seg, std::llround(at * beat * tune.rate), tune.rate, tune.loop, seed++, out);
            }
            at += note.beats;
        }
    }
    clampAll(out);
    return out;
}

// A 44-byte header, then mono 16-bit PCM: format 1, one channel, a byte rate of rate * 2 and a
// block align of 2.
std::vector<u8> wavFile(const std::vector<f32>& samples, s32 rate) {
    std::vector<u8> out;
    out.reserve(44 + samples.size() * 2);
    auto u16le = [&out](u32 v) { out.push_back(u8(v)); out.push_back(u8(v >> 8)); };
    auto u32le = [&](u32 v) { u16le(v & 0xFFFF); u16le(v >> 16); };
    auto tag = [&out](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(t[i]));
    };
    const u32 dataBytes = static_cast<u32>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // data.
    u32le(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32le(16);
    u16le(1);
    u16le(1);
    u32le(static_cast<u32>(rate));
    u32le(static_cast<u32>(rate) * 2);
    u16le(2);
    u16le(16);
    tag("data");
    u32le(dataBytes);
    for (f32 s : samples)
        u16le(static_cast<u16>(static_cast<s16>(std::lround(s * 32767.0f))));
    return out;
}

std::vector<u8> oggFile(const std::vector<f32>& interleaved, s32 channels, s32 rate, f32 quality) {
    std::vector<u8> out;
    // An empty result means no encoding: fewer than one channel, or VBR setup failing.
    if (channels < 1)
        return out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x50696257); // fixed serial: reproducible files
    ogg_packet header, comments, codebooks;
    // The three Vorbis header packets are flushed onto their own pages before any audio, as Ogg
    // Vorbis streams require.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    auto append = [&out](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    while (ogg_stream_flush(&os, &page))
        append(page);
    // A trailing partial frame is dropped.
    const size_t frames = interleaved.size() / static_cast<size_t>(channels);
    size_t at = 0;
    for (bool done = false; !done;) {
        // Up to 1024 frames at a time, de-interleaved into the encoder's per-channel buffers.
        const s32 n = static_cast<s32>(std::min<size_t>(1024, frames - at));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (s32 i = 0; i < n; ++i)
                for (s32 c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[(at + static_cast<size_t>(i)) * static_cast<size_t>(channels) +
                                               static_cast<size_t>(c)];
            at += static_cast<size_t>(n);
        }
        vorbis_analysis_wrote(&vd, n); // 0 marks the end
        done = n == 0;
        ogg_packet packet;
        // Pulls out every finished block, analyses it, passes it through bitrate management and
        // pages out the resulting packets.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page))
                    append(page);
            }
        }
    }
    // Flushes the last partial page, then releases the encoder state.
    while (ogg_stream_flush(&os, &page))
        append(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// A header line, then one cue line per cue; category, loop and limit appear only when set, and
// each cue names a wave with its own name.
std::string soundBankText(const Bank& bank) {
    std::string text = "qxsnd-soundbank 1\n# Made by sfxgen.\n";
    for (const Cue& cue : bank.cues) {
        text += "cue " + cue.name;
        if (!cue.category.empty())
            text += " category=" + cue.category;
        if (cue.loop)
            text += " loop";
        if (cue.limit > 0)
            text += " limit=" + std::to_string(cue.limit);
        text += " waves=" + cue.name + "\n";
    }
    return text;
}

// One wave line per cue, at waveDir/NAME.wav, matching the waves= names of soundBankText.
std::string waveBankText(const Bank& bank, const std::string& waveDir) {
    std::string text = "qxsnd-wavebank 1\n# Made by sfxgen.\n";
    for (const Cue& cue : bank.cues)
        text += "wave " + cue.name + " " + waveDir + "/" + cue.name + ".wav\n";
    return text;
}

} // namespace tools::sfx
