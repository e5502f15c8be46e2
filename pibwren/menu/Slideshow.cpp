/*
 * Reads a splash, ending or credits slideshow from XML into a list of entries, each with a time
 * window and a scenery, and loads every scenery for the current screen size. Each frame, update
 * adds the elapsed milliseconds, steps the fade, and moves to the next entry once that entry's
 * maximum time has passed, or its minimum time if skip is held. After the last entry, a fade to
 * black starts, and the music volume follows the fade's alpha. render draws every entry up to the
 * current one and, during the fade-out, a black quad with the current alpha on top. The subclasses
 * choose the file, the music, when the slideshow counts as done, and whether the end unlocks an
 * achievement.
 */
#include "pibwren/menu/Slideshow.h"

#include <algorithm>
#include <cmath>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/shoebox/Shoebox.h"
#include "qx/engine/renderer/Renderer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/str/Parse.h"
#include "qx/str/StringUtils.h"
#include "qx/xml/XmlDocument.h"
#include "qx/xml/XmlNode.h"

namespace pibwren::menu {

namespace {

using qx::xml::XmlNode;

// The characters trimmed from both ends of every attribute value read below.
const std::string kBlanks = " \t\n\r";

std::string trimmed(const XmlNode* node, const char* attribute) {
    return qx::str::trim(node->getAttribute(attribute), kBlanks);
}

// An empty value or one that is not "true" or "false" keeps the default.
bool readFlag(const XmlNode* node, const char* attribute, bool fallback) {
    const std::string text = trimmed(node, attribute);
    if (text.empty())
        return fallback;
    qx::code::ErrorStatus status;
    const bool value = qx::str::parseBool(text, &status);
    return status.isError() ? fallback : value;
}

// Returns false, leaving out untouched, when the text is empty, and also returns false on a parse
// error. The values are in milliseconds, since update adds dt*1000 to the elapsed time.
bool readTime(const XmlNode* node, const char* attribute, u64& out) {
    const std::string text = trimmed(node, attribute);
    if (text.empty())
        return false;
    qx::code::ErrorStatus status;
    out = qx::str::parseU64(text, &status);
    return !status.isError();
}

// Falls back to the default when the attribute is absent or does not parse. Otherwise the value is
// clamped, so 300 becomes 255 and -5 becomes 0; unlike the other attributes, this one is not
// trimmed first.
s32 readFadeSpeed(const XmlNode* root) {
    if (!root->hasAttribute("fade_speed"))
        return DEFAULT_SLIDESHOW_FADE_SPEED;
    qx::code::ErrorStatus status;
    const s32 value = qx::str::parseS32(root->getAttribute("fade_speed"), &status);
    return status.isError() ? DEFAULT_SLIDESHOW_FADE_SPEED : std::clamp(value, 0, 255);
}

// NO_TIMEOUT is kept apart from DROPPED because, outside splash files, a screen without a timeout
// ends the parsing.
enum class ScreenRead { OK, DROPPED, NO_TIMEOUT };

// A screen is kept only if it has a timeout with both min and max and a shoebox with a filename.
// The start-music, skip-group, allow-home and group fields are read only for splash files; other
// entries keep their defaults.
ScreenRead readScreen(const XmlNode* screen, bool splash, s32 group, SlideshowEntry& entry) {
    const XmlNode* timeout = screen->getChild("timeout");
    if (!timeout)
        return ScreenRead::NO_TIMEOUT;
    if (!readTime(timeout, "min", entry.minTime) || !readTime(timeout, "max", entry.maxTime))
        return ScreenRead::DROPPED;
    const XmlNode* box = screen->getChild("shoebox");
    if (!box)
        return ScreenRead::DROPPED;
    entry.sceneryFile = trimmed(box, "filename");
    if (entry.sceneryFile.empty())
        return ScreenRead::DROPPED;
    if (splash) {
        entry.startMusic = readFlag(screen, "start_music", false);
        entry.skipGroup = readFlag(screen, "skip_group", false);
        entry.allowHome = readFlag(screen, "allow_home", true);
        entry.group = group;
    }
    return ScreenRead::OK;
}

// Scales by the screen height relative to SLIDESHOW_BASE_HEIGHT. Without a renderer, both sizes
// and the scale come out as 0.
f32 screenScale(s32& width, s32& height) {
    const qx::engine::renderer::Renderer* renderer = qx::engine::renderer::Renderer::getInstance();
    width = renderer ? renderer->getScreenWidth() : 0;
    height = renderer ? renderer->getScreenHeight() : 0;
    return f32(height) / SLIDESHOW_BASE_HEIGHT;
}

// Without a progress store, the music volume is taken as 100 percent.
s32 playerMusicVolume() {
    const progress::ProgressStore* store = progress::getProgressStore();
    return store ? store->musicVolume : 100;
}

bool isEndingSeen() {
    const progress::ProgressStore* store = progress::getProgressStore();
    return store && store->endingSeen;
}

} // namespace

SlideshowEntry::SlideshowEntry() = default;
SlideshowEntry::~SlideshowEntry() = default;
SlideshowEntry::SlideshowEntry(SlideshowEntry&&) noexcept = default;
SlideshowEntry& SlideshowEntry::operator=(SlideshowEntry&&) noexcept = default;

// The root name must match the kind, in splash, ending, credits order; otherwise an invalid, empty
// file is returned. Top-level screens get group 0, and splash groups are numbered from 1 in
// document order. Screens that fail to read are skipped. In ending and credits files, the first
// screen without a timeout stops the loop, while other node names are ignored.
SlideshowFile parseSlideshow(const XmlNode* root, SlideshowKind kind) {
    static constexpr const char* rootNames[] = {"splash", "ending", "credits"};
    SlideshowFile file;
    if (!root || root->name != rootNames[static_cast<s32>(kind)])
        return file;
    file.valid = true;
    file.fadeSpeed = readFadeSpeed(root);
    const bool splash = kind == SlideshowKind::SPLASH;
    s32 groups = 0;
    for (const XmlNode* child = root->firstChild; child; child = child->nextSibling) {
        if (child->name == "screen") {
            SlideshowEntry entry;
            const ScreenRead read = readScreen(child, splash, 0, entry);
            if (read == ScreenRead::OK)
                file.entries.push_back(std::move(entry));
            else if (read == ScreenRead::NO_TIMEOUT && !splash)
                break;
        } else if (splash && child->name == "group") {
            ++groups;
            for (const XmlNode* screen = child->firstChild; screen; screen = screen->nextSibling) {
                if (screen->name != "screen")
                    continue;
                SlideshowEntry entry;
                if (readScreen(screen, true, groups, entry) == ScreenRead::OK)
                    file.entries.push_back(std::move(entry));
            }
        }
    }
    return file;
}

SlideshowFile readSlideshow(const std::string& path, SlideshowKind kind) {
    qx::xml::XmlDocument document(path, qx::fs::DATA_FILE_SYSTEM);
    return parseSlideshow(document.getRoot(), kind);
}

// Alpha 0 plays the music at the player's volume and alpha 255 silences it. With alpha 51 and
// volume 80, the result is 204/255*0.8=0.64.
f32 fadedMusicVolume(s32 alpha, s32 musicVolume) {
    return f32(255 - std::clamp(alpha, 0, 255)) / 255.0f * f32(musicVolume) / 100.0f;
}

Slideshow::Slideshow(SlideshowHost& host_, SlideshowKind kind_) : host(host_), kind(kind_) {}

Slideshow::~Slideshow() = default;

// An entry whose scenery fails to load keeps no scenery. It is then skipped when drawing and
// updating, but it still takes its time slot.
void Slideshow::load(const std::string& path) {
    SlideshowFile file = readSlideshow(path, kind);
    fadeSpeed = file.fadeSpeed;
    entries = std::move(file.entries);
    s32 width = 0, height = 0;
    const f32 scale = screenScale(width, height);
    for (SlideshowEntry& entry : entries) {
        auto scenery = std::make_unique<shoebox::Shoebox>();
        if (scenery->load(entry.sceneryFile, width, height, scale))
            entry.scenery = std::move(scenery);
        entry.sceneryFile.clear();
    }
}

// A negative dt adds no time. Once the current entry is past the end, only the fade keeps running.
// At most one entry is passed per call.
void Slideshow::update(f32 dt) {
    elapsed += static_cast<u64>(std::max(dt, 0.0f) * 1000.0f);
    advanceFade();
    if (entries.empty()) {
        // Nothing to show: done at once, the picture and the music at their end.
        if (!endBegun) {
            fadingIn = false;
            onLastScreenPassed();
            jumpFade(255);
        }
        return;
    }
    if (currentEntry >= entries.size())
        return;
    if (!updateSceneriesLast)
        updateSceneries(dt);
    beforeAdvance();
    const bool skip = host.isSkipPressed();
    const u64 since = elapsed - entryStart;
    const SlideshowEntry& entry = entries[currentEntry];
    // With min 1000 and max 5000, skip held at 2000 calls advance(true). Reaching 5000 calls
    // advance(false), even with skip held.
    if (since >= entry.maxTime || (skip && since >= entry.minTime))
        advance(skip && since < entry.maxTime);
    if (updateSceneriesLast)
        updateSceneries(dt);
}

// The fade-out takes priority over the fade-in. With a speed of 16, a fade-out from 0 goes 16, 32,
// and so on up to 240, then caps at 255 on the 16th step.
void Slideshow::advanceFade() {
    // A speed of 0 means no fade: the alpha jumps to the fade's end.
    if (fadingOut) {
        jumpFade(fadeSpeed == 0 ? 255 : std::min(alpha + fadeSpeed, 255));
    } else if (fadingIn) {
        jumpFade(fadeSpeed == 0 ? 0 : std::max(alpha - fadeSpeed, 0));
        if (alpha == 0)
            fadingIn = false;
    }
}

// The audio is touched only when the alpha actually changes.
void Slideshow::jumpFade(s32 newAlpha) {
    if (newAlpha == alpha)
        return;
    alpha = newAlpha;
    // The music follows the picture.
    if (audio::AudioManager* audio = audio::AudioManager::getInstance())
        audio->setVolume(audio::Music, fadedMusicVolume(alpha, playerMusicVolume()));
}

// Every visible entry up to the current one is updated, not just the current one. The index is
// capped at the last entry once the slideshow is past the end. update has already returned when
// the list is empty, so size()-1 cannot wrap here.
void Slideshow::updateSceneries(f32 dt) {
    const size_t last = std::min<size_t>(currentEntry, entries.size() - 1);
    for (size_t i = 0; i <= last; ++i)
        if (entries[i].scenery && entries[i].visible)
            entries[i].scenery->update(dt);
}

void Slideshow::advance(bool skipped) {
    const SlideshowEntry& left = entries[currentEntry];
    // The next entry's time window counts from this moment.
    entryStart = elapsed;
    ++currentEntry;
    // A skipped splash screen that says so passes the rest of its group.
    if (skipped && left.group != 0 && left.skipGroup) {
        // For example, skipping the first screen of a three-screen group with skipGroup set hides
        // the other two and moves to the screen after them.
        while (currentEntry < entries.size() && entries[currentEntry].group == left.group) {
            entries[currentEntry].visible = false;
            ++currentEntry;
        }
    }
    if (currentEntry >= entries.size())
        onLastScreenPassed();
}

// Starts the fade to black. A speed of 0 goes black at once, because advanceFade would otherwise
// only reach 255 on the next update.
void Slideshow::onLastScreenPassed() {
    endBegun = true;
    fadingOut = true;
    if (fadeSpeed == 0)
        jumpFade(255);
}

// Entries are drawn in order, so later ones cover earlier ones. The black quad is drawn only while
// fading out.
void Slideshow::render() {
    const size_t end = std::min<size_t>(currentEntry + 1, entries.size());
    for (size_t i = 0; i < end; ++i) {
        SlideshowEntry& entry = entries[i];
        if (!entry.scenery || !entry.visible)
            continue;
        entry.scenery->renderBackground();
        entry.scenery->renderForeground();
    }
    if (fadingOut)
        host.drawFadeQuad(qx::engine::renderer::ColorRGBA(0, 0, 0, static_cast<u8>(alpha)));
}

SplashScreen::SplashScreen(SlideshowHost& host_) : Slideshow(host_, SlideshowKind::SPLASH) {
    // Splash sceneries are updated after the advance check instead of before it.
    updateSceneriesLast = true;
    load("splash/splash.xml");
}

// Starts the title music once, at the first entry marked startMusic, and only if music is on. The
// flag is set even when music is off, so the check is not repeated.
void SplashScreen::beforeAdvance() {
    if (musicStarted || !entries[currentEntry].startMusic)
        return;
    const progress::ProgressStore* store = progress::getProgressStore();
    if (store && store->musicOn)
        if (audio::AudioManager* audio = audio::AudioManager::getInstance())
            audio->playTitleMusic(audio::TITLE_MUSIC);
    musicStarted = true;
}

// Counts as done once the fade-out is within one step of black. With a speed of 16, an alpha of
// 240 already passes, since 240 > 239.
bool SplashScreen::isDone() const { return fadingOut && (alpha == 255 || alpha > 255 - fadeSpeed); }

// Resets the music to the player's full volume before the credits music starts.
EndingScreen::EndingScreen(SlideshowHost& host_) : Slideshow(host_, SlideshowKind::ENDING) {
    load("ending/ending.xml");
    if (audio::AudioManager* audio = audio::AudioManager::getInstance()) {
        audio->setVolume(audio::Music, f32(playerMusicVolume()) / 100.0f);
        audio->playTitleMusic(audio::CREDITS_MUSIC);
    }
}

// Done only after every entry has passed and the fade has reached full black.
bool EndingScreen::isDone() const { return currentEntry >= entries.size() && fadingOut && alpha == 255; }

void EndingScreen::onLastScreenPassed() {
    Slideshow::onLastScreenPassed();
    const progress::ProgressStore* store = progress::getProgressStore();
    // The achievement is granted when the ending is due or has already been seen.
    if (store && (store->isEndingDue() || store->endingSeen))
        host.unlockAchievement(ACHIEVEMENT_MASTER_CHEF);
}

CreditsScreen::CreditsScreen(SlideshowHost& host_) : Slideshow(host_, SlideshowKind::CREDITS) {
    // Credits open fully black and fade in. The file and the music depend on whether the ending
    // has been seen.
    fadingIn = true;
    alpha = 255;
    const bool seen = isEndingSeen();
    load(std::string("credits/credits_") + (seen ? "completed" : "normal") + ".xml");
    if (audio::AudioManager* audio = audio::AudioManager::getInstance())
        audio->playTitleMusic(seen ? audio::CREDITS_MUSIC : audio::TITLE_MUSIC);
}

bool CreditsScreen::isDone() const { return currentEntry >= entries.size() && fadingOut && alpha == 255; }

void CreditsScreen::onLastScreenPassed() {
    Slideshow::onLastScreenPassed();
    // Here, only an ending already seen grants the achievement.
    if (isEndingSeen())
        host.unlockAchievement(ACHIEVEMENT_MASTER_CHEF);
}

} // namespace pibwren::menu
