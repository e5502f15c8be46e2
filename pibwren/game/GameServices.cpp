#include "pibwren/game/GameServices.h"

#include "pibwren/achievements/Achievements.h"
#include "pibwren/audio/AudioManager.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/loc/StringTables.h"
#include "pibwren/menu/MenuImages.h"
#include "pibwren/menu/PibMenu.h"
#include "pibwren/online/Network.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/ProgressStore.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/resources/ResourceCache.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/sprites/Sprite.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/steam/Achievements.h"
#include "qx/str/Utf.h"
#include "qx/system/Timer.h"

namespace pibwren::game {

namespace {
bool gStarted = false;
} // namespace

bool servicesStarted() { return gStarted; }

void createGlobals() {
    for (s32 table = 0; table < loc::TABLE_COUNT; ++table)
        loc::loadStringTable(table);
    // The online stand-in started before the sheets: what it could not read
    // is told now, in the game's language.
    progress::tellOnlineFileFailures();
    if (!resources::glyphSets[0])
        resources::loadGlyphSets();
    progress::createProgressStore();
    online::createNetwork();
    audio::AudioManager::create();
    resources::createResourceCache();
    menu::loadMenuImages();
    sprites::AnimationCache::create();
    sprites::SpriteRegistry::create();
    if (!qx::engine::particles::ParticleManager::getInstance())
        qx::engine::particles::ParticleManager::createInstance(0);
    input::RumbleManager::create();
    if (!qx::steam::Achievements::getInstance())
        qx::steam::Achievements::createInstance([](qx::steam::Achievements*) {},
                                                [](qx::steam::Achievements* a) { achievements::registerAll(*a); },
                                                achievements::onStatsReceived);
}

void destroyGlobals() {
    gStarted = false;
    qx::steam::Achievements::destroyInstance();
    input::RumbleManager::destroy();
    qx::engine::particles::ParticleManager::destroyInstance();
    sprites::SpriteRegistry::destroy();
    sprites::AnimationCache::destroy();
    menu::freeMenuImages();
    resources::destroyResourceCache();
    audio::AudioManager::destroy();
    online::destroyNetwork();
    progress::destroyProgressStore();
    resources::freeGlyphSets();
    loc::freeStringTables();
    qx::system::Timer::destroyInstance();
}

void ensureProfile(s32 visualEffectsLevel) {
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store)
        return;
    const s32 count = progress::countProfiles();
    bool namesKnown = true;
    for (s32 slot = 0; slot < progress::PROFILE_SLOTS; ++slot)
        namesKnown = namesKnown && !progress::isProfileNameUnknown(slot);
    const s32 current = progress::getCurrentProfileIndex();
    if (!namesKnown) {
        // A profile whose name could not be read may be any player's, so no
        // choice is made and none is stored: the last chosen profile plays on
        // (on defaults for what could not be read, its files kept as they
        // are), and without one the player chooses on the profile screen.
        if (current >= progress::PROFILE_SLOTS ||
            (store->profile.name.empty() && !progress::isProfileNameUnknown(current)))
            progress::selectProfile(progress::NO_PROFILE);
    } else if (count == 0) {
        // A first profile named after the player.
        progress::selectProfile(0);
        progress::ProfileRecord record;
        record.name = u"Pibwren";
        if (const platform::online::Friends* friends = platform::online::friends()) {
            const std::u16string persona = qx::str::utf8ToUtf16(friends->getPersonaName());
            if (!persona.empty())
                record.name = persona;
        }
        // Cut a long persona name until the profile screen could show it,
        // never between the two halves of a letter outside the BMP.
        while (record.name.size() > 1 && !menu::PibMenu::isProfileNameAllowed(record.name)) {
            const size_t size = record.name.size();
            const bool pair = size >= 2 && record.name[size - 1] >= 0xDC00 && record.name[size - 1] <= 0xDFFF &&
                              record.name[size - 2] >= 0xD800 && record.name[size - 2] <= 0xDBFF;
            record.name.resize(size - (pair ? 2 : 1));
        }
        progress::setProfileRecord(0, record);
    } else if (count > 1 && progress::isLastChoiceUnknown()) {
        // Which of them the player chose last could not be read: opening
        // any would play and save another player's profile, so none is
        // opened and the player picks one on the profile screen.
        progress::selectProfile(progress::NO_PROFILE);
    } else if (current >= progress::PROFILE_SLOTS || store->profile.name.empty()) {
        progress::selectFirstNamedProfile();
    }
    // The next start begins with the profile chosen here.
    if (namesKnown && store->getGlobalRecord().currentProfile != progress::getCurrentProfileIndex())
        progress::storeCurrentProfile();
    if (visualEffectsLevel != 0)
        store->visualEffectsLevel = visualEffectsLevel;
}

void startServices(s32 visualEffectsLevel) {
    qx::engine::particles::useTextureFiles = true;
    createGlobals();
    gStarted = true;
    ensureProfile(visualEffectsLevel);
    if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
        particles->baseFolder = utils::getDataRoot();
    if (resources::ResourceCache* cache = resources::getResourceCache()) {
        cache->preloadGroup(0);
        cache->preloadGroup(1);
    }
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance()) {
        for (auto& effect : rumble->effects)
            if (effect)
                effect->stop();
        const progress::ProgressStore* store = progress::getProgressStore();
        rumble->enabled = !store || store->rumble;
        if (!rumble->enabled)
            rumble->stopAll();
    }
}

void applyVolumes() {
    audio::AudioManager* audioManager = audio::AudioManager::getInstance();
    const progress::ProgressStore* store = progress::getProgressStore();
    if (!audioManager || !store)
        return;
    const f32 effects = f32(store->sfxVolume) / 100.0f;
    const f32 music = f32(store->musicVolume) / 100.0f;
    audioManager->setVolume(audio::Effects, effects);
    audioManager->setVolume(audio::Ambient, effects);
    audioManager->setVolume(audio::Music, music);
    audioManager->setVolume(audio::Jingles, music);
}

void updateServices(f32 dt) {
    // Answers of the network's requests are applied here, on the main thread.
    if (online::NetworkWin* network = online::getNetwork())
        network->update();
    if (audio::AudioManager* audioManager = audio::AudioManager::getInstance())
        audioManager->update(dt);
    if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
        particles->update(dt, ~0u);
}

} // namespace pibwren::game
