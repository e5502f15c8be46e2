/*
 * Implements the sound-bank player. init reads a settings file of categories into a shared Engine.
 * loadSoundBank and loadWaveBank turn text banks into cue definitions and decoded sound-system
 * buffers. playCueInstance picks a wave, makes a voice and records the instance in the engine's
 * active list. update must run each frame so stopped loops keep fading and played-out instances
 * are forgotten; Xact3Cue handles hold the engine only weakly, so after shutdown they answer
 * neutral values.
 */
#include "qx/audio/player/Xact3Player.h"

#include "qx/audio/player/MusicPlayer.h"
#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qx::audio::player {

namespace bank {

// State shared by every cue that names this category: volume is applied when a cue is prepared and
// on setCategoryVolume, and paused is checked when a cue starts or resumes.
struct Category {
    f32 volume = 1.0f;
    bool paused = false;
};

// One cue line of a sound bank, shared by every instance made from it. bank holds the sound bank's
// file name so unloadSoundBank can find its instances. waves holds names looked up across all
// loaded wave banks and is never empty once loaded.
struct CueDef {
    std::string bank;
    std::string name;
    std::string category; // "" for none
    bool loop = false;
    s32 limit = 0;        // live instances at most; 0 for no limit
    std::vector<std::string> waves;
};

// One prepared or playing use of a cue. started is set only by Engine::start and stopped by stop,
// prune or stopAll; a stopped instance is never started again.
struct CueInstance {
    std::shared_ptr<const CueDef> def;
    snd::VoicePtr voice;
    bool started = false;
    bool stopped = false;
    bool paused = false; // paused by itself (not by its category)
};

// A stopped loop fades out over this long instead of being cut.
constexpr f32 kLoopReleaseSeconds = 0.3f;
// At most this much of the release per update, so a long frame (a level
// unloading) does not turn the fade into a cut.
constexpr f32 kMaxReleaseStep = 0.05f;
constexpr f32 kReleaseDone = 1e-4f; // time left that counts as none (rounding)

// A stopped loop's voice while it fades out.
struct Release {
    // Keeps the instance alive while its voice fades, after it has already left active.
    std::shared_ptr<CueInstance> cue;
    f32 volume = 1.0f; // its volume when the stop came
    // Seconds of fade still to go. The voice plays at volume * left / kLoopReleaseSeconds, so a
    // loop stopped at 0.8 with 0.15 s left plays at 0.4.
    f32 left = kLoopReleaseSeconds;
};

using SoundBank = std::map<std::string, std::shared_ptr<const CueDef>>;
using WaveBank = std::map<std::string, snd::BufferPtr>;

// Owned by the player and held weakly by every Xact3Cue; it holds all loaded banks and both
// instance lists.
struct Engine {
    s32 soundSystemId = 0;
    std::map<std::string, Category> categories;
    std::map<std::string, SoundBank> soundBanks;
    std::map<std::string, WaveBank> waveBanks;
    std::vector<std::shared_ptr<CueInstance>> active; // started and not yet stopped
    std::vector<Release> releasing;                    // stopped loops fading out
    // Seeded from std::random_device once, when the engine is made.
    std::minstd_rand random{std::random_device{}()};
    std::string lastWave; // to avoid repeating a variation

    // A stopped instance is not live even while its voice is still fading, and neither is one
    // whose voice has played out.
    bool isLive(const CueInstance& c) const {
        return c.started && !c.stopped && (snd::isVoicePlaying(c.voice) || snd::isVoicePaused(c.voice));
    }

    // Forgets instances that played out.
    void prune() {
        // Played-out instances are marked stopped first so handles report CUE_STOPPED for them,
        // then all stopped ones are dropped from the list.
        for (auto& c : active)
            if (!isLive(*c)) c->stopped = true;
        active.erase(std::remove_if(active.begin(), active.end(), [](const auto& c) { return c->stopped; }),
                     active.end());
    }

    // Prunes first so finished voices do not count against a limit. Instances are matched by
    // definition pointer, so same-named cues in two banks are counted apart.
    s32 liveCount(const CueDef* def) {
        prune();
        return static_cast<s32>(std::count_if(active.begin(), active.end(),
                                              [def](const auto& c) { return c->def.get() == def; }));
    }

    const Category* categoryOf(const CueDef& def) const {
        const auto it = categories.find(def.category);
        return it == categories.end() ? nullptr : &it->second;
    }

    snd::BufferPtr findWave(const std::string& name) const {
        for (const auto& wb : waveBanks) {
            const auto it = wb.second.find(name);
            if (it != wb.second.end()) return it->second;
        }
        return {};
    }

    // A voice set up with one of the cue's waves; null when none can be had.
    std::shared_ptr<CueInstance> prepare(const std::shared_ptr<const CueDef>& def) {
        // With three waves and the last pick at index 1, a new pick of 1 moves on by 1 + random()
        // % 2, giving (1 + 1 + 0) % 3 = 2 or (1 + 1 + 1) % 3 = 0, never 1.
        std::string wave = def->waves[0];
        if (def->waves.size() > 1) { // a random variation, not the same twice running
            const size_t count = def->waves.size();
            size_t pick = random() % count;
            if (def->waves[pick] == lastWave) pick = (pick + 1 + random() % (count - 1)) % count;
            wave = def->waves[pick];
        }
        // lastWave is shared by all cues and is set even when the wave is then not found, so it
        // only avoids repeating the previous prepare of any cue.
        lastWave = wave;
        snd::BufferPtr buffer = findWave(wave);
        // A wave name found in no loaded wave bank gives no instance, and nothing is reported.
        if (!buffer) return nullptr;
        auto cue = std::make_shared<CueInstance>();
        cue->def = def;
        // The voice is made and loaded here but only played by start, so a prepared cue stays
        // silent until then.
        cue->voice = snd::createVoice(soundSystemId, 0);
        if (!cue->voice || !snd::setVoiceBuffer(cue->voice, buffer)) return nullptr;
        const Category* category = categoryOf(*def);
        // Starts at its category's volume, or at full volume for a cue without a category.
        snd::setVoiceVolume(cue->voice, category ? category->volume : 1.0f);
        return cue;
    }

    // A limit of 0 means no limit, so liveCount, and its prune, only run for limited cues.
    bool limitReached(const CueDef& def) { return def.limit > 0 && liveCount(&def) >= def.limit; }

    bool start(const std::shared_ptr<CueInstance>& cue) {
        // The cue's loop flag goes to the voice, so the sound system does the looping.
        if (!snd::playVoice(cue->voice, cue->def->loop)) return false;
        const Category* category = categoryOf(*cue->def);
        // A cue started while its category is paused begins paused, so a later resumeCategory
        // brings it in with the rest.
        if (category && category->paused) snd::pauseVoice(cue->voice);
        cue->started = true;
        // Only started instances enter active, so prune, stopCue and the category calls never see
        // prepared ones.
        active.push_back(cue);
        return true;
    }

    // The cue counts as stopped at once; a sounding loop fades out first
    // (see update) unless the stop is immediate.
    void stop(CueInstance& cue, bool immediate = true) {
        // The shared owner found in active is what a fade entry stores to keep the instance alive.
        const auto it =
            std::find_if(active.begin(), active.end(), [&](const auto& c) { return c.get() == &cue; });
        // Fades only for a non-immediate stop of a looping cue that is still in active, live and
        // not paused; a paused loop is cut instead.
        const bool fade = !immediate && it != active.end() && cue.def->loop && isLive(cue) &&
                          !snd::isVoicePaused(cue.voice);
        if (fade) {
            const Category* category = categoryOf(*cue.def);
            // The fade starts from the category's volume, not from whatever the voice was last set
            // to.
            releasing.push_back({*it, category ? category->volume : 1.0f, kLoopReleaseSeconds});
        } else if (cue.started && !cue.stopped) {
            // A cue that never started, or was already stopped, has no voice of its own to stop
            // here.
            snd::stopVoice(cue.voice);
        }
        // Marked stopped and removed from active even while fading, so it no longer counts against
        // its limit or answers category calls; only its fade entry still drives the voice.
        cue.stopped = true;
        if (it != active.end()) active.erase(it);
    }

    // Lowers the fading loops by the time passed; ends those that reach silence.
    void release(f32 seconds) {
        // A 0.2 s frame is clamped to 0.05, so the 0.3 s fade takes at least six updates. A
        // negative time counts as zero.
        const f32 step = std::clamp(seconds, 0.0f, kMaxReleaseStep);
        for (Release& r : releasing) {
            r.left -= step;
            // Entries at or under kReleaseDone get no volume change here; endReleases stops them
            // below.
            if (r.left > kReleaseDone)
                snd::setVoiceVolume(r.cue->voice, r.volume * r.left / kLoopReleaseSeconds);
        }
        endReleases([](const Release& r) { return r.left <= kReleaseDone; });
    }

    // Ends the fading loops that `which` picks, now.
    template <typename Pick>
    void endReleases(Pick which) {
        // Voices are stopped first, then entries are erased with the same predicate, so which must
        // answer the same both times.
        for (Release& r : releasing)
            if (which(r)) snd::stopVoice(r.cue->voice);
        releasing.erase(std::remove_if(releasing.begin(), releasing.end(), which), releasing.end());
    }

    void stopAll() {
        endReleases([](const Release&) { return true; });
        // Moved to a local list so nothing can change active while its voices are stopped; clear
        // leaves the member certainly empty.
        auto all = std::move(active);
        active.clear();
        for (auto& c : all) {
            snd::stopVoice(c->voice);
            c->stopped = true;
        }
    }

    // The first bank (by name) that has the cue.
    std::shared_ptr<const CueDef> findCue(const std::string& name) const {
        // Banks are visited in file-name order, so for a cue in two banks the bank whose name
        // sorts first wins.
        for (const auto& sb : soundBanks) {
            const auto it = sb.second.find(name);
            if (it != sb.second.end()) return it->second;
        }
        return nullptr;
    }
};

} // namespace bank

namespace {

// Upper bound for any volume, both in settings files and in setCategoryVolume.
constexpr f32 kMaxVolume = 16777216.0f;

// Every character that separates words: the blank test and the word split
// must agree, or a line of only (say) a form feed splits into no words.
constexpr const char* kWhitespace = " \t\r\n\v\f";

// Lines without comments and blanks, with their numbers; the first must be
// the header "<kind> 1".
struct Lines {
    // Each entry is the 1-based line number in the file and that line's words; the header line is
    // left out.
    std::vector<std::pair<s32, std::vector<std::string>>> lines;
    std::string error;
};

Lines splitLines(const std::string& text, const std::string& kind) {
    Lines out;
    std::istringstream in(text);
    std::string line;
    s32 number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        // getline splits only on \n, so the \r that CRLF files leave at the end is dropped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(kWhitespace);
        // Only a # as the first non-blank character makes a comment; a # later in a line stays
        // part of a word.
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        // Words are split on the same characters as kWhitespace, so a line that passed the blank
        // test gives at least one word.
        for (std::string w; words >> w;) tokens.push_back(w);
        if (!header) {
            // The first non-comment line must be exactly two words, the kind and 1, such as
            // "qxsnd-settings 1".
            if (tokens.size() != 2 || tokens[0] != kind || tokens[1] != "1") {
                out.error = "line " + std::to_string(number) + ": expected \"" + kind + " 1\"";
                return out;
            }
            header = true;
            continue;
        }
        out.lines.emplace_back(number, std::move(tokens));
    }
    // Text of only blanks and comments has no header and fails as well.
    if (!header) out.error = "missing \"" + kind + " 1\" header";
    return out;
}

bool parseVolume(const std::string& text, f32& out) {
    char* end = nullptr;
    const f32 v = std::strtof(text.c_str(), &end);
    // The whole string must be read and lie in 0..kMaxVolume; the negated test also rejects NaN.
    // "0.5" passes, while "0.5x", "-1" and "" fail.
    if (end == text.c_str() || *end != '\0' || !(v >= 0.0f && v <= kMaxVolume)) return false;
    out = v;
    return true;
}

// Copies the bytes as they are; callers have already checked that the size is positive.
std::string textOf(const code::BufferPtr& content) {
    return std::string(reinterpret_cast<const char*>(content->getData()), static_cast<size_t>(content->getSize()));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // Keeps the trailing separator, so "sfx/waves.txt" gives "sfx/" and a bare name gives "",
    // ready to prefix wave paths.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

// ---------------------------------------------------------------- Xact3Cue

Xact3Cue::Xact3Cue(std::weak_ptr<bank::Engine> engine, std::shared_ptr<bank::CueInstance> cue,
                   bool destroyWithObject)
    : engine(std::move(engine)), cue(std::move(cue)), destroyWithObject(destroyWithObject) {}

// Only a handle made for a prepared, limit-reached cue stops its instance when destroyed; with the
// engine gone there is nothing left to stop.
Xact3Cue::~Xact3Cue() {
    if (!destroyWithObject) return; // a played cue plays on
    if (auto e = engine.lock()) e->stop(*cue);
}

bool Xact3Cue::play() {
    auto e = engine.lock();
    // A handle plays at most once: an instance that was already started or stopped is not started
    // again.
    if (!e || cue->started || cue->stopped) return false;
    if (e->limitReached(*cue->def)) return true; // as the engine answers: not an error
    return e->start(cue);
}

bool Xact3Cue::stop(bool immediate) {
    auto e = engine.lock();
    if (!e) return false;
    e->stop(*cue, immediate);
    return true;
}

bool Xact3Cue::pause() {
    auto e = engine.lock();
    // Only a started instance that is not stopped, and whose voice is playing or paused, can be
    // paused.
    if (!e || !e->isLive(*cue)) return false;
    if (!snd::pauseVoice(cue->voice)) return false;
    cue->paused = true;
    return true;
}

bool Xact3Cue::resume() {
    auto e = engine.lock();
    if (!e || !e->isLive(*cue)) return false;
    // The cue's own pause is cleared even while its category holds it, so the voice comes back
    // when resumeCategory runs.
    cue->paused = false;
    const bank::Category* category = e->categoryOf(*cue->def);
    if (category && category->paused) return true; // its category still holds it
    return snd::resumeVoice(cue->voice);
}

s32 Xact3Cue::getState() {
    auto e = engine.lock();
    if (!e) return CUE_NONE;
    // Stopped is checked before the voice, so a loop still fading after a stop already reports
    // CUE_STOPPED.
    if (cue->stopped) return CUE_STOPPED;
    if (!cue->started) return CUE_PLAYING; // prepared
    if (snd::isVoicePaused(cue->voice)) return CUE_PAUSED;
    if (snd::isVoicePlaying(cue->voice)) return CUE_PLAYING;
    // A started voice that is neither paused nor playing has played out, even if prune has not yet
    // marked it.
    return CUE_STOPPED;
}

// ---------------------------------------------------------------- Xact3Player

Xact3Player::Xact3Player(s32 soundSystemId, s32 fileSystemId)
    : soundSystemId(soundSystemId), fileSystemId(fileSystemId) {}

Xact3Player::~Xact3Player() {
    // shutdown is only needed for a started engine; it returns false otherwise.
    if (engine) shutdown();
}

bool Xact3Player::fail(const std::string& message) {
    lastError = message;
    return false;
}

bool Xact3Player::missing(const std::string& file) {
    fs::reportDataFileFailure(file, fileSystemId);
    return fail(file + ": not found");
}

bool Xact3Player::init(const std::string& globalSettingsFile, s32) {
    lastError.clear();
    if (engine) return fail("already started");
    if (!snd::isSoundSystemRegistered(soundSystemId)) return fail("no sound system");
    // The engine is built locally and stored only once the whole settings file has parsed, so a
    // failed init leaves the player unstarted and init can be tried again.
    auto e = std::make_shared<bank::Engine>();
    e->soundSystemId = soundSystemId;
    // Without a settings file there are no categories, so any sound-bank cue that names one fails
    // to load.
    if (!globalSettingsFile.empty()) {
        if (!fs::fileExists(globalSettingsFile, fileSystemId)) return missing(globalSettingsFile);
        const auto content = fs::getFileContent(globalSettingsFile, fileSystemId);
        if (!content || content->getSize() <= 0) return fail(globalSettingsFile + ": empty");
        Lines lines = splitLines(textOf(content), "qxsnd-settings");
        if (!lines.error.empty()) return fail(globalSettingsFile + ": " + lines.error);
        for (const auto& [number, t] : lines.lines) {
            const std::string where = globalSettingsFile + ": line " + std::to_string(number) + ": ";
            // splitLines gives each line at least one word, so t[0] exists. The volume word is
            // optional and defaults to 1.
            if (t[0] != "category" || t.size() < 2 || t.size() > 3)
                return fail(where + "expected \"category <name> [volume]\"");
            bank::Category category;
            if (t.size() == 3 && !parseVolume(t[2], category.volume)) return fail(where + "bad volume " + t[2]);
            // emplace refuses a name already present, which makes a repeated category an error.
            if (!e->categories.emplace(t[1], category).second) return fail(where + "category " + t[1] + " twice");
        }
    }
    engine = e;
    return true;
}

bool Xact3Player::loadSoundBank(const std::string& file) {
    lastError.clear();
    if (!engine) return fail("not started");
    if (file.empty()) return fail("no file name");
    // Sound banks are keyed by file name, which unloadSoundBank later takes as the bank's name.
    if (engine->soundBanks.count(file)) return fail(file + ": already loaded");
    if (!fs::fileExists(file, fileSystemId)) return missing(file);
    const auto content = fs::getFileContent(file, fileSystemId);
    if (!content || content->getSize() <= 0) return fail(file + ": empty");
    Lines lines = splitLines(textOf(content), "qxsnd-soundbank");
    if (!lines.error.empty()) return fail(file + ": " + lines.error);
    // Cues go into a local map and join the engine only when every line parses, so one bad line
    // leaves none of the bank loaded.
    bank::SoundBank cues;
    for (const auto& [number, t] : lines.lines) {
        const std::string where = file + ": line " + std::to_string(number) + ": ";
        // A cue line needs a name and at least one more word; "cue name" alone fails here.
        if (t[0] != "cue" || t.size() < 3) return fail(where + "expected \"cue <name> waves=...\"");
        auto def = std::make_shared<bank::CueDef>();
        def->bank = file;
        def->name = t[1];
        for (size_t i = 2; i < t.size(); ++i) {
            const std::string& word = t[i];
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq);
            // A word without = has an empty value, so the bare word loop is the only word accepted
            // without one.
            const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (word == "loop") {
                def->loop = true;
            } else if (key == "category" && !value.empty()) {
                // Categories come only from init's settings file; a sound bank cannot add new
                // ones.
                if (!engine->categories.count(value)) return fail(where + "unknown category " + value);
                def->category = value;
            } else if (key == "limit" && !value.empty()) {
                char* end = nullptr;
                const long limit = std::strtol(value.c_str(), &end, 10);
                // The limit must be a whole decimal number from 1 to 1000: "limit=0" and
                // "limit=5x" both fail.
                if (*end != '\0' || limit < 1 || limit > 1000) return fail(where + "bad limit " + value);
                def->limit = static_cast<s32>(limit);
            } else if (key == "waves" && !value.empty()) {
                // Names are separated by commas, and empty entries are skipped, so "a,,b" gives
                // two waves.
                std::istringstream names(value);
                for (std::string name; std::getline(names, name, ',');)
                    if (!name.empty()) def->waves.push_back(name);
            } else {
                return fail(where + "unknown word " + word);
            }
        }
        if (def->waves.empty()) return fail(where + "cue " + def->name + " has no waves");
        // Cue names must be unique within a bank but may repeat across banks, where findCue takes
        // the first bank by name.
        if (!cues.emplace(def->name, def).second) return fail(where + "cue " + def->name + " twice");
    }
    engine->soundBanks.emplace(file, std::move(cues));
    return true;
}

bool Xact3Player::loadWaveBank(const std::string& file, bool) {
    lastError.clear();
    if (!engine) return fail("not started");
    if (file.empty()) return fail("no file name");
    if (engine->waveBanks.count(file)) return fail(file + ": already loaded");
    if (!fs::fileExists(file, fileSystemId)) return missing(file);
    const auto content = fs::getFileContent(file, fileSystemId);
    if (!content || content->getSize() <= 0) return fail(file + ": empty");
    // The full text is kept so wave paths containing blanks can be taken from the raw lines, since
    // the word split would break them apart.
    const std::string text = textOf(content);
    Lines lines = splitLines(text, "qxsnd-wavebank");
    if (!lines.error.empty()) return fail(file + ": " + lines.error);

    // Wave paths are the rest of the line, so they may hold blanks.
    std::istringstream in(text);
    // rawLines[i] is line i + 1 of the file, which matches the numbers splitLines records, because
    // both split on \n and drop a trailing \r.
    std::vector<std::string> rawLines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        rawLines.push_back(l);
    }
    const std::string folder = folderOf(file);
    bank::WaveBank waves;
    std::vector<s16> samples;
    for (const auto& [number, t] : lines.lines) {
        const std::string where = file + ": line " + std::to_string(number) + ": ";
        if (t[0] != "wave" || t.size() < 3) return fail(where + "expected \"wave <name> <file>\"");
        std::string line = rawLines[static_cast<size_t>(number - 1)];
        // The path is whatever follows the wave's name, searched for after the keyword. For "wave
        // hit sfx/big hit.ogg", the name is found at 5, the rest is " sfx/big hit.ogg", and
        // trimming leaves "sfx/big hit.ogg".
        const size_t nameAt = line.find(t[1], line.find("wave") + 4);
        std::string path = line.substr(nameAt + t[1].size());
        path.erase(0, path.find_first_not_of(kWhitespace));
        path.erase(path.find_last_not_of(kWhitespace) + 1);
        // A repeated wave name is an error only within this bank; across banks, findWave uses the
        // first bank by file name.
        if (waves.count(t[1])) return fail(where + "wave " + t[1] + " twice");

        // Wave paths are relative to the wave bank's own folder.
        auto decoder = createDecoder(folder + path, fileSystemId);
        if (!decoder) return fail(where + path + ": not an audio file name (ogg, wav, qxadpcm, wiive)");
        const s32 channels = decoder->getChannelCount();
        if (channels == 0) return fail(where + path + ": missing or unreadable");
        if (channels > 2) return fail(where + path + ": more than two channels");
        samples.clear();
        // The file is decoded whole in 4096-frame steps: each pass grows the vector by one chunk,
        // reads into its tail, then trims off the part the decoder left unfilled.
        const s32 chunk = 4096;
        for (;;) {
            samples.resize(samples.size() + static_cast<size_t>(chunk * channels));
            s16* at = samples.data() + samples.size() - static_cast<size_t>(chunk * channels);
            const s32 got = decoder->readInterleaved(codec::FORMAT_S16, at, channels, chunk, 0);
            samples.resize(samples.size() - static_cast<size_t>((chunk - got) * channels));
            // A short read ends the loop. A file of exactly 8192 frames takes a third pass that
            // reads 0.
            if (got < chunk) break;
        }
        // samples holds interleaved frames, so 8192 stereo samples are 4096 frames.
        const s32 frames = static_cast<s32>(samples.size()) / channels;
        if (frames == 0) return fail(where + path + ": no samples");
        snd::BufferPtr buffer = snd::createBuffer(engine->soundSystemId);
        if (!buffer || !snd::setBufferData(buffer, samples.data(), frames, channels, 16, decoder->getSampleRate(), false))
            return fail(where + path + ": the sound system refused it");
        waves.emplace(t[1], std::move(buffer));
    }
    // Like a sound bank, the wave bank joins the engine only after every wave in it has loaded.
    engine->waveBanks.emplace(file, std::move(waves));
    return true;
}

bool Xact3Player::unloadSoundBank(const std::string& name) {
    if (!engine) return false;
    const auto it = engine->soundBanks.find(name);
    if (it == engine->soundBanks.end()) return false;
    // Its cues stop with it.
    auto all = engine->active;
    // A copy of active is walked because stop erases from active; these cues are cut, not faded.
    for (auto& c : all)
        if (c->def->bank == name) engine->stop(*c);
    engine->soundBanks.erase(it);
    return true;
}

bool Xact3Player::unloadAllSoundBanks() {
    if (!engine) return false;
    // The first remaining bank is always the one unloaded, so erasing never disturbs the loop.
    while (!engine->soundBanks.empty())
        if (!unloadSoundBank(engine->soundBanks.begin()->first)) return false;
    return true;
}

bool Xact3Player::unloadWaveBank(const std::string& name) {
    if (!engine) return false;
    const auto it = engine->waveBanks.find(name);
    if (it == engine->waveBanks.end()) return false;
    // Voices keep their own reference to a wave's buffer, so playing cues end normally.
    engine->waveBanks.erase(it);
    return true;
}

bool Xact3Player::unloadAllWaveBanks() {
    if (!engine) return false;
    engine->waveBanks.clear();
    return true;
}

bool Xact3Player::shutdown() {
    if (!engine) return false;
    // Unloading the sound banks stops their cues; stopAll then ends whatever is left, including
    // loops that are still fading.
    unloadAllSoundBanks();
    unloadAllWaveBanks();
    engine->stopAll();
    engine.reset(); // cues still held answer neutral values from now on
    return true;
}

void Xact3Player::update(f32 seconds) {
    if (!engine) return;
    // Fades advance first, then instances whose voices have played out are forgotten.
    engine->release(seconds);
    engine->prune();
}

SoundCuePtr Xact3Player::playCueInstance(const std::string& name) {
    if (!engine) return {};
    const auto def = engine->findCue(name);
    if (!def) {
        // A cue name found in no loaded bank is reported, unlike a missing wave in prepare, which
        // only gives an empty result.
        fs::reportMissingSoundCue(name);
        return {};
    }
    auto cue = engine->prepare(def);
    if (!cue) return {};
    // With the limit reached, the instance is prepared but not started; its handle can call play
    // later, once an older instance has ended.
    if (engine->limitReached(*def)) // only prepared; it goes with its object
        return std::make_shared<Xact3Cue>(engine, cue, true);
    if (!engine->start(cue)) return {};
    // A started cue's handle does not stop it when destroyed, so dropping the handle leaves the
    // sound playing.
    return std::make_shared<Xact3Cue>(engine, cue, false);
}

// Also true at the cue's limit, where the prepared instance goes away with the handle that is
// dropped here.
bool Xact3Player::playCue(const std::string& name) { return playCueInstance(name) != nullptr; }

bool Xact3Player::stopCue(const std::string& name) {
    if (!engine) return false;
    const auto def = engine->findCue(name);
    if (!def) return false;
    // Matches the definition object, so a same-named cue in another bank is untouched. Looping
    // instances fade out instead of being cut.
    auto all = engine->active;
    for (auto& c : all)
        if (c->def == def) engine->stop(*c, false);
    return true;
}

bool Xact3Player::hasCategory(const std::string& name) { return engine && engine->categories.count(name) > 0; }

bool Xact3Player::stopCategory(const std::string& name) {
    if (!hasCategory(name)) return false;
    // A copy is walked because stop erases from active; loops in the category fade out.
    auto all = engine->active;
    for (auto& c : all)
        if (c->def->category == name) engine->stop(*c, false);
    return true;
}

bool Xact3Player::pauseCategory(const std::string& name) {
    if (!hasCategory(name)) return false;
    // The flag is set before the voices are paused, so cues started from now on begin paused too.
    engine->categories[name].paused = true;
    // A pause holds no sound: the category's fading loops end now.
    engine->endReleases([&](const bank::Release& r) { return r.cue->def->category == name; });
    // Pruned first so voices that already finished are not paused.
    engine->prune();
    for (auto& c : engine->active)
        if (c->def->category == name) snd::pauseVoice(c->voice);
    return true;
}

bool Xact3Player::resumeCategory(const std::string& name) {
    if (!hasCategory(name)) return false;
    engine->categories[name].paused = false;
    engine->prune();
    for (auto& c : engine->active)
        if (c->def->category == name && !c->paused) snd::resumeVoice(c->voice);
    return true;
}

bool Xact3Player::setCategoryVolume(const std::string& name, f32 volume) {
    // Same range as parseVolume, written negated so NaN fails.
    if (!hasCategory(name) || !(volume >= 0.0f && volume <= kMaxVolume)) return false;
    engine->categories[name].volume = volume;
    for (auto& r : engine->releasing) // a fading loop never gets louder than its category
        if (r.cue->def->category == name) r.volume = std::min(r.volume, volume);
    for (auto& c : engine->active)
        if (c->def->category == name) snd::setVoiceVolume(c->voice, volume);
    return true;
}

} // namespace qx::audio::player
