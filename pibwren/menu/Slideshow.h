#pragma once
// The full-screen slideshows that frame the game: the splash at start-up,
// the ending after the main game and the credits from the options. Each is
// a list of screens read from an XML file; every screen is a scenery
// (Shoebox) that stays between its minimum and maximum time and can be
// skipped once its minimum has passed. Earlier screens stay drawn under the
// later ones. After the last screen the picture fades to black and the
// music with it; then isDone holds and the owner moves on to the menu.
//
// The owner creates the slideshow when its state begins, calls update and
// render each frame and isDone after each update. What a slideshow needs of
// its owner (the skip input, the fade quad, achievements) goes through
// SlideshowHost.
//
// A file that is missing, unreadable or has the wrong root element gives a
// slideshow without screens, which is done after its first update; a fade
// speed of 0 means no fade (the picture and the music jump to their end).
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"
#include "qx/engine/renderer/Color.h"

namespace qx::xml {
class XmlNode;
}
namespace pibwren::shoebox {
class Shoebox;
}

namespace pibwren::menu {

// The achievement the end of the ending (and of the credits once the ending
// was seen) unlocks.
constexpr s32 ACHIEVEMENT_MASTER_CHEF = 23;
// The screen height the sceneries are drawn for at scale 1.
constexpr f32 SLIDESHOW_BASE_HEIGHT = 456.0f;
// The fade speed of a file that gives none (or one that does not parse).
constexpr s32 DEFAULT_SLIDESHOW_FADE_SPEED = 10;

class SlideshowHost {
public:
    virtual ~SlideshowHost() = default;
    // "menu_action" or a pointer click was pressed this frame.
    virtual bool isSkipPressed() const = 0;
    // Draws the screen-sized quad in the colour.
    virtual void drawFadeQuad(const qx::engine::renderer::ColorRGBA& colour) = 0;
    // Unlocks the achievement and stores it at once.
    virtual void unlockAchievement(s32 achievement) = 0;
};

struct SlideshowEntry {
    u64 minTime = 0; // milliseconds before the screen can be skipped
    u64 maxTime = 0; // milliseconds after which it advances by itself
    std::unique_ptr<shoebox::Shoebox> scenery; // null when its file was not readable
    std::string sceneryFile;                   // cleared after loading
    // Splash only.
    bool startMusic = false;
    s32 group = 0; // 0: in no group; else the group's number from 1
    bool skipGroup = false;
    bool allowHome = true; // read but not used
    bool visible = true;

    SlideshowEntry();
    ~SlideshowEntry();
    SlideshowEntry(SlideshowEntry&&) noexcept;
    SlideshowEntry& operator=(SlideshowEntry&&) noexcept;
};

enum class SlideshowKind { SPLASH, ENDING, CREDITS };

// What a slideshow file holds. The splash reads its root's "screen" and
// "group" children in order (group n gives its screens group n), dropping a
// screen without a valid "timeout" or "shoebox"; the ending and the credits
// read only "screen" children and stop at the first without "timeout".
struct SlideshowFile {
    bool valid = false; // the file was read and its root element was right
    s32 fadeSpeed = 0;
    std::vector<SlideshowEntry> entries;
};
SlideshowFile parseSlideshow(const qx::xml::XmlNode* root, SlideshowKind kind);
// The file below the data root; an invalid result without screens and with
// fade speed 0 when it cannot be read.
SlideshowFile readSlideshow(const std::string& path, SlideshowKind kind);

class Slideshow {
public:
    virtual ~Slideshow();
    Slideshow(const Slideshow&) = delete;
    Slideshow& operator=(const Slideshow&) = delete;

    void update(f32 dt);
    void render();
    virtual bool isDone() const = 0;

    SlideshowKind getKind() const { return kind; }
    const std::vector<SlideshowEntry>& getEntries() const { return entries; }
    u32 getCurrentEntry() const { return currentEntry; }
    u64 getElapsed() const { return elapsed; }
    s32 getFadeSpeed() const { return fadeSpeed; }
    s32 getAlpha() const { return alpha; }
    // The end fade is running (splash and ending: finishing; credits: fading out).
    bool isFadingOut() const { return fadingOut; }
    bool isFadingIn() const { return fadingIn; }

protected:
    Slideshow(SlideshowHost& host, SlideshowKind kind);
    // Reads the file and loads every entry's scenery for the screen size.
    void load(const std::string& path);
    // The end of the screens: the fade-out begins.
    virtual void onLastScreenPassed();
    // Splash: the title music on the first screen that asks for it.
    virtual void beforeAdvance() {}

    SlideshowHost& host;
    SlideshowKind kind;
    std::vector<SlideshowEntry> entries;
    u32 currentEntry = 0;
    u64 entryStart = 0;
    u64 elapsed = 0;
    s32 fadeSpeed = 0;
    s32 alpha = 0;
    bool fadingIn = false;
    bool fadingOut = false;
    bool endBegun = false;
    // Splash: the sceneries move after the advance test, not before it.
    bool updateSceneriesLast = false;

private:
    void advanceFade();
    // Sets the alpha; when it changed, the music volume follows it.
    void jumpFade(s32 newAlpha);
    void updateSceneries(f32 dt);
    void advance(bool skipped);
};

class SplashScreen : public Slideshow {
public:
    explicit SplashScreen(SlideshowHost& host);
    bool isDone() const override;
    bool isMusicStarted() const { return musicStarted; }

protected:
    void beforeAdvance() override;

private:
    bool musicStarted = false;
};

class EndingScreen : public Slideshow {
public:
    // Sets the music to the player's volume and plays the credits music.
    explicit EndingScreen(SlideshowHost& host);
    bool isDone() const override;

protected:
    void onLastScreenPassed() override;
};

class CreditsScreen : public Slideshow {
public:
    // "credits/credits_completed.xml" once the ending was seen (with the
    // credits music), else "credits/credits_normal.xml" (with the title
    // music); it fades in from black.
    explicit CreditsScreen(SlideshowHost& host);
    bool isDone() const override;

protected:
    void onLastScreenPassed() override;
};

// The music volume under a fade of that alpha: (255 - alpha) / 255 of the
// player's music volume (0 to 100) as a fraction.
f32 fadedMusicVolume(s32 alpha, s32 musicVolume);

} // namespace pibwren::menu
