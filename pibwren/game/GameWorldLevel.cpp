// Level start, set-up, end and finish of the game world.
#include <algorithm>
#include <array>
#include <map>

#include "pibwren/achievements/Achievements.h"
#include "pibwren/game/GameWorld.h"
#include "pibwren/input/Rumble.h"
#include "pibwren/gamelayers/TileDecoration.h"
#include "pibwren/game/InGameMenus.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/loc/StringTables.h"
#include "qx/loc/LocStr.h"
#include "pibwren/resources/GlyphSets.h"
#include "pibwren/resources/ResourceCache.h"
#include "pibwren/sprites/AnimationSet.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "qx/engine/particles/ParticleManager.h"
#include "qx/math/Random.h"

namespace pibwren::game {

namespace {

// The bar key of an item code; unknown codes count as the first key.
s32 itemKey(s32 code) {
    // Translates a level's item code into the bar code that addItemBar matches against. Code 3
    // gives keys[3] = 4, the first bar slot. Code 4, 0 and codes above 10 give 0, which no bar
    // code equals, so such entries hand out nothing.
    static constexpr s32 keys[] = {0, 8, 7, 4, 0, 1, 2, 3, 5, 6, 9};
    return code >= 1 && code <= 10 ? keys[code] : 0;
}

// The six item codes of a world's bar, in bar order.
std::array<s32, 6> barCodes(s32 world) {
    // Indexed by world 1 to 5; entry 0 is never read. World 3 gives 9. Any other world falls back
    // to 7.
    static constexpr s32 thirdCode[] = {7, 7, 8, 9, 6, 7};
    const s32 third = world >= 1 && world <= 5 ? thirdCode[world] : 7;
    return {4, 5, third, 3, 2, world == 5 ? 10 : 1};
}

// A button made for a level starts hidden and transparent.
void hideNewButton(hud::HudButton* button, f32 fadeStep) {
    // Null buttons are skipped; a button gets the HUD fade step and starts hidden at zero alpha.
    if (!button)
        return;
    button->setFadeStep(fadeStep);
    button->setAlphaImmediate(false);
    button->hide();
}

} // namespace

bool GameWorld::startLevel(const levels::LevelID& id, bool restart) {
    spotTouched = false;
    sunSpotTouched = false;
    isHiddenLevel = id == levels::LevelID::hiddenLevel();
    progress::ProgressStore* store = progress::getProgressStore();
    hasSunSpot = store && store->hasSunSpot(id);
    hasSnowSpot = store && store->hasSnowSpot(id);
    // A timeout is read only for a snow spot the player has not found yet; otherwise it stays 0
    // and no spot effect is made below.
    snowSpotTimeout = hasSnowSpot && !store->isSnowSpotFound(id) ? store->getSnowSpotTimeout(id) : 0;

    snowSpotTrigger = nullptr;
    snowSpotPosition = qx::math::Vector3(0.0f, 0.0f, 0.0f);
    readyDismissed = false;
    hudAlpha = 255.0f;
    readyAlpha = 0;
    musicFade = 0;
    restartMusic = false;
    blurStrength = 0;
    musicVolume = f32(musicVolumePercent()) / 100.0f;
    musicFadeStep = 0.1f;
    lastScreenWidth = screenWidth();
    lastScreenHeight = screenHeight();

    // A restart of the same level keeps the animation cache, the ready panel, the HUD buttons, the
    // menus and the monster template. Any other start unloads everything.
    const bool sameLevel = restart && id == levelId;
    // The try-again counter survives restarts and resets only on a fresh start.
    if (!restart)
        achievements::getLevelCounters().tryAgainCount = 0;
    stopCategory(audio::Effects);
    setCategoryVolume(audio::Jingles, f32(musicVolumePercent()) / 100.0f);

    // Runs while levelId still names the old world, since changeWorld releases the old world's
    // resource group from it.
    if (!restart && id.world != levelId.world)
        changeWorld(id.world);

    if (sameLevel) {
        level.reset();
        clearLayers();
        deletePathFinder();
        resetLevelEffects();
    } else {
        unloadLevel();
    }

    // Takes the new id, because levelId is assigned only after this.
    recordLevelStart(id);

    zoomProgress = 0.0f;
    exitGameFlowState = EXIT_MENU;
    levelId = id;
    levelRecorded = false;
    leaving = false;
    pointerOnPlayfield = false;
    scrollReturnTimer = 0;
    state = STATE_NONE;

    // After clearing the cache the ghosts are pointed at the freshly loaded basic set.
    if (!sameLevel) {
        if (sprites::AnimationCache* cache = sprites::AnimationCache::getInstance()) {
            cache->clear();
            sprites::SpriteRegistry::reloadAnimations();
            sprites::AnimationSet* basic =
                cache->getAnimationSet(utils::getAnimDataPath() + "sprites/pibwren/pibwren_basic.anim");
            for (auto& ghost : ghostSprites)
                ghost->setAnimationSet(basic);
        }
    }
    loadLevelTriggers();
    bullet->deactivate();

    // On a load failure setupLevel has already set the exit flow state.
    if (!setupLevel(id, sameLevel))
        return false;
    if (!buildGameLayers())
        return false;
    prepareZoom();

    // Selects the first item whose availability is 0, or none. selectItem runs again after
    // hero->reset so the item set is applied after the reset too.
    selectedItem = -1;
    selectedItemSprite = nullptr;
    for (size_t i = 0; i < items.sprites.size(); ++i)
        if (items.sprites[i]->availability == 0) {
            selectedItem = s32(i);
            break;
        }
    selectItem();
    hero->reset();
    selectItem();

    // A cut-scene opens with the front fall animation and a restart with the appear animation; a
    // fresh level keeps the state reset gave.
    if (isCutScene()) {
        if (hero->snapPending && (hero->state == 6 || hero->state == 7))
            hero->snapToGrid();
        hero->setAnimation(sprites::PibSprite::STATE_FALL_FRONT, "pib_fallfront", 0, false);
    } else if (sameLevel) {
        hero->particlesCreated = false;
        if (hero->snapPending && (hero->state == 6 || hero->state == 7))
            hero->snapToGrid();
        hero->setAnimation(sprites::PibSprite::STATE_APPEAR, "pib_appear", 0, false);
    }
    eggsLeft = s32(eggs.sprites.size());

    // The bar height comes from config times 1024, and both bars are 1280 px wide.
    if (isCutScene()) {
        qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
        movieBarHeightHandle = hive->getRealHandle("pib.cutscenes.movie_bars.height");
        const f32 height = hive->getReal(movieBarHeightHandle) * 1024.0f;
        const qx::engine::renderer::ColorRGBA color = utils::getConfigColor("pib.cutscenes.movie_bars.color");
        movieBarTop = qx::engine::renderer::QuadSprite::createColored(1280.0f, height, color);
        movieBarBottom = qx::engine::renderer::QuadSprite::createColored(1280.0f, height, color);
    } else if (!sameLevel) {
        eggCounter->reset();
        returnToPibButton = hud::HudButton::create("pib.hud.return_to_pib");
        pauseButton = hud::HudButton::create("pib.hud.pause_button");
        for (hud::HudButton* button : {returnToPibButton.get(), pauseButton.get()})
            hideNewButton(button, hudAlphaStep);
        inGameMenus = std::make_unique<InGameMenus>(*this);
    }

    eggCamPhase = 1;
    if (!restart)
        darkness = 0;
    // The camera starts at its target, so the level does not scroll in. heroCameraPos is kept
    // outside cut-scenes only.
    centreOnPib();
    if (!isCutScene())
        heroCameraPos = cameraTarget;
    cameraPos = cameraTarget;
    if (isCutScene())
        zoomAllowed = false;
    if (pathCursor)
        pathCursor->setVisible(false, true);
    if (pauseButton) {
        pauseButton->hide();
        pauseButton->setAlphaImmediate(false);
    }

    // The four rewind buttons are made again on every start outside a cut-scene, restarts
    // included.
    if (isCutScene()) {
        rewindEnabled = false;
    } else {
        rewindButton = hud::HudButton::create("pib.hud.rewind_rewind_button");
        rewindForwardButton = hud::HudButton::create("pib.hud.rewind_forward_button");
        rewindCancelButton = hud::HudButton::create("pib.hud.rewind_cancel_button");
        rewindAcceptButton = hud::HudButton::create("pib.hud.rewind_accept_button");
        for (hud::HudButton* button : {rewindButton.get(), rewindForwardButton.get(), rewindCancelButton.get(),
                                       rewindAcceptButton.get()})
            hideNewButton(button, hudAlphaStep);
        rewindEnabled = true;
    }

    // The spot is the first fixture cell whose value is 15, which setupLevel gives to codes whose
    // bits 3 and 4 read 2. The particle origin takes the cell's y negated.
    if (hasSnowSpot && snowSpotTimeout > 0) {
        auto spot = std::find_if(fixtureCells.begin(), fixtureCells.end(),
                                 [](const FixtureCell& cell) { return cell.value == 15; });
        auto* particles = qx::engine::particles::ParticleManager::getInstance();
        if (spot != fixtureCells.end() && particles) {
            snowSpotPosition = qx::math::Vector3(f32(spot->x), -f32(spot->y), 0.0f);
            snowSpotTrigger = particles->createTrigger(
                utils::getDataRoot() + "fx/particles/" + eventEffects::SNOW_SPOT_SPAWN, nullptr, 1.3333334f, ~0u, -1);
            if (snowSpotTrigger) {
                snowSpotTrigger->setOrigin(snowSpotPosition);
                snowSpotTrigger->trigger(qx::engine::particles::TriggerType_Start);
            }
        }
    }

    // Save slots and rewind state start empty, and the first autosave comes after 0.1.
    saveSlots.clear();
    autosaveTimer = 0.1f;
    rewindSlot = 0;
    rewindTargetSlot = 0;
    rewindEffect->disable();
    return true;
}

// Leaving world 1 for world 3 releases group 2, preloads group 6 and preloads group 5. Entering
// world 4 releases group 6 instead. Worlds 1, 5 and any other number get the forest effect.
void GameWorld::changeWorld(s32 world) {
    if (resources::ResourceCache* cache = resources::getResourceCache()) {
        auto worldGroup = [](s32 w) {
            static constexpr s32 groups[] = {2, 2, 3, 5, 4, 7};
            return w >= 1 && w <= 5 ? groups[w] : 2;
        };
        cache->releaseGroup(worldGroup(levelId.world));
        if (world == 4)
            cache->releaseGroup(6);
        else
            cache->preloadGroup(6);
        cache->preloadGroup(worldGroup(world));
    }
    switch (world) {
    case 2: worldEffect = std::make_shared<effects::CastleEffect>(); break;
    case 3: worldEffect = std::make_shared<effects::SewerEffect>(hero.get()); break;
    case 4: worldEffect = std::make_shared<effects::BubbleEffect>(); break;
    default: worldEffect = std::make_shared<effects::ForestEffect>(); break;
    }
    worldEffect->enable();
    levelId.world = world;
}

// Counts the start in the progress store and saves it; a cut-scene moves the
// player on to the next world instead; a test level records nothing.
void GameWorld::recordLevelStart(const levels::LevelID& id) {
    progress::ProgressStore* store = progress::getProgressStore();
    if (!store || id.levelType == levels::LEVEL_TEST)
        return;
    // A cut-scene of world 5 points the current level at the last normal level. With hard levels
    // that is the normal count + 1, for example 21 after 20 normal levels; otherwise it is the
    // standard level count.
    if (id.levelType == levels::LEVEL_CUTSCENE) {
        store->setCutSceneSeen(id.world);
        store->setCurrentLevel(levels::LevelID(id.world, 1, levels::LEVEL_STANDARD, ""));
        if (id.world >= 1 && id.world <= 4) {
            store->selectNextWorld();
        } else {
            const s32 last = store->getHardLevelCount(id.world) > 0 ? store->getNormalLevelCount(id.world) + 1
                                                                    : store->getLevelCount(levels::LEVEL_STANDARD, id.world);
            store->setCurrentLevel(levels::LevelID(id.world, last, levels::LEVEL_STANDARD, ""));
        }
    } else {
        store->registerLevelStart(id);
    }
    store->save();
}

void GameWorld::deletePathFinder() {
    // The cursor and the tracer refer to the finder and the level's grid.
    pathCursor.reset();
    pathTracer.reset();
    pathFinder.reset();
}

// The shoebox is emptied but kept; the snow layers are dropped and loadScenery makes them again.
void GameWorld::clearLayers() {
    hudParticlesBelow.reset();
    hudParticlesAbove.reset();
    tileLayers.clear();
    backSpriteLayer = frontSpriteLayer = nullptr;
    layers.clear();
    if (shoebox) {
        shoebox->removeParticles();
        shoebox->clear();
    }
    snowLayers.reset();
}

// The level's scenery; in the winter forest also the falling snow and its layers.
void GameWorld::loadScenery(const levels::LevelID& id) {
    std::string file;
    // A test level picks its scenery by world. Outside worlds 1 to 5 the path is used without the
    // data root.
    if (id.levelType == levels::LEVEL_TEST) {
        static const char* const names[] = {"ForestFalls", "CreepyCastle", "SlimySewer", "BubbleBarrage", "TestLab"};
        file = id.world >= 1 && id.world <= 5
                   ? utils::getDataRoot() + "maps/testlevel/" + names[id.world - 1] + "_shoebox.xml"
                   : std::string("maps/testlevel/forestfalls_shoebox.xml");
    } else {
        file = levels::getShoeboxPath(id);
    }
    const s32 width = level->width * CELL, height = level->height * CELL;
    shoebox->scale = 1.3333334f;
    const bool loaded = shoebox->load(file, width, height, 1.3333334f);
    // Falling snow and the snow layers come only in world 1, in the winter season, and only when
    // the scenery loaded. Failed snow layers are dropped.
    if (loaded && levelId.world == 1 && utils::isWinterSeason()) {
        shoebox->addParticle("effects/snow.trigger", qx::math::Vector3(f32(width) * 0.5f, -20.0f, 50.0f));
        snowLayers = std::make_shared<shoebox::Shoebox>();
        if (!snowLayers->load(utils::getDataRoot() + "maps/ForestFalls/snowlayers_shoebox.xml", width, height,
                              1.3333334f))
            snowLayers.reset();
    }
}

// The old panel, texture and quads are released first, so any early return leaves the panel absent
// rather than stale.
void GameWorld::makeReadyPanel() {
    readyPanel.reset();
    readyTextTexture.reset();
    readyTextQuad.reset();
    readyShadowQuad.reset();
    if (!readyPanel.load("hud/forestfalls/Ready.png", 0, 0))
        return;
    const s32 width = readyPanel.texture->getWidth(), height = readyPanel.texture->getHeight();
    readyTextTexture = qx::engine::renderer::Texture::createBlank(u16(width), u16(height));
    if (!readyTextTexture)
        return;
    readyTextTexture->setAddressMode(0, 0);
    readyTextTexture->setFilterMode(1, 1, 0);
    const qx::engine::renderer::ColorRGBA textColor = utils::getConfigColor("pib.game.ready_panel.text_color");
    const qx::engine::renderer::ColorRGBA shadowColor = utils::getConfigColor("pib.game.ready_panel.shadow_color");
    // Text and shadow are two quads over the same texture; their colour alphas are kept apart for
    // fading.
    readyTextQuad = qx::engine::renderer::QuadSprite::createTextured(readyTextTexture, textColor);
    readyTextAlpha = textColor.a;
    readyShadowQuad = qx::engine::renderer::QuadSprite::createTextured(readyTextTexture, shadowColor);
    readyShadowAlpha = shadowColor.a;

    qx::cfg::ConfigHivePtr hive = utils::getConfigHive();
    const std::string glyphSetName = hive->getString(hive->getStringHandle("pib.game.ready_panel.glyphset"));
    const resources::GlyphSetID id = resources::getGlyphSetFromName(glyphSetName);
    const qx::engine::glyph::GlyphSet* glyphs = id >= 0 && id < resources::GLYPH_SET_COUNT ? resources::glyphSets[size_t(id)] : nullptr;
    const qx::loc::LocStr* texts = loc::getStringTable(loc::TABLE_INGAME);
    if (!glyphs || !texts)
        return;
    const std::u16string word = texts->getString("READY");
    const s32 pointSize = glyphs->getPointSize();
    qx::engine::renderer::TextureLock lock = readyTextTexture->lock();
    lock.clear();
    // The word is centred horizontally. Its baseline is pointSize + (height - pointSize) / 2 - 5;
    // for a height of 100 and a point size of 40 that is 40 + 30 - 5 = 65.
    glyphs->drawString(word, (width - glyphs->getStringPixelWidth(word)) / 2, pointSize + (height - pointSize) / 2 - 5,
                       lock, qx::engine::renderer::ColorRGBA(255, 255, 255, 255));
}

bool GameWorld::setupLevel(const levels::LevelID& id, bool sameLevel) {
    // The ready panel is made only for a new level; a restart keeps it.
    if (!sameLevel)
        makeReadyPanel();
    achievements::resetLevelCounters();
    monsters.reset(monsters.defaultSheet);
    eggs.reset(eggs.defaultSheet);
    bridges.reset(bridges.defaultSheet);
    crates.reset(crates.defaultSheet);
    switchBricks.reset(switchBricks.defaultSheet);
    items.reset(items.defaultSheet);
    fixtureCells.clear();
    // The placeable crate goes back to inactive, so a crate that was building when the level ended
    // does not carry over.
    placeableCrate->setAnimation(sprites::CrateSprite::STATE_INACTIVE, "crate_inactive", 0, false);
    hideGhostSprites();

    level = levels::loadLevel(id);
    if (!level) {
        host.setFlowState(EXIT_MENU);
        return false;
    }

    loadScenery(id);
    // The decoration draws from its own generator, so the shared one keeps its sequence.
    qx::math::Random decorationRandom(gamelayers::DECORATION_SEED);
    gamelayers::decorateTiles(level->tileLayers, levelId.world, decorationRandom);

    // Sizes in pixels from the level's cell counts.
    levelWidthPx = level->width * CELL;
    levelHeightPx = level->height * CELL;

    levels::AttributeLayer* attributes = level->getAttributeLayer();
    if (!attributes || attributes->data.empty()) {
        host.setFlowState(EXIT_MENU);
        return false;
    }

    // Pib stays off the level while the eggs are made: an egg's first update
    // would otherwise take one lying where he stands (at his start, or where
    // the last level left him) before play, and the count would still hold it.
    hero->x = hero->y = -100;
    for (const levels::LevelObject& entry : level->eggs) {
        addEgg(entry.x * CELL, entry.y * CELL, false);
        for (s32 dy = 0; dy < 2; ++dy)
            for (s32 dx = 0; dx < 2; ++dx) {
                const s32 cx = entry.x + dx, cy = entry.y + dy;
                // Each egg marks its 2x2 block of cells, clipped at the right and bottom edges.
                if (cx < attributes->width && cy < attributes->height)
                    attributes->data[size_t(cy) * size_t(attributes->width) + size_t(cx)] |= levels::ATTR_EGG;
            }
    }
    hero->x = level->heroStart.x * CELL;
    hero->y = level->heroStart.y * CELL;
    hero->visible = true;

    for (const levels::LevelObject& entry : level->monsters) {
        auto monster = std::make_unique<sprites::MonsterSprite>(this, levelId.world);
        monster->x = entry.x * CELL;
        monster->y = entry.y * CELL;
        monster->visible = true;
        // Bits 3 and 4 of the code both clear give direction 1; either bit set gives 2.
        monster->direction = (entry.code & 0x18) == 0 ? 1 : 2;
        monster->setState(sprites::MONSTER_APPEAR);
        monsters.add(monster.release());
    }
    if (!sameLevel && !level->monsters.empty())
        monsterTemplate = std::make_unique<sprites::MonsterSprite>(this, levelId.world);

    for (const levels::LevelObject& entry : level->fixtures) {
        if (entry.kind() != 5)
            continue;
        // Code bits 5 and up pick the fixture. 0 makes a switch brick. 2 records a cell whose
        // value is 5, 10, 15 or 20 from bits 3 and 4.
        const s32 subKind = entry.code >> 5;
        if (subKind == 0) {
            auto brick = std::make_unique<sprites::SwitchBrick>(this);
            brick->x = entry.x * CELL;
            brick->y = entry.y * CELL;
            brick->visible = true;
            brick->setAnimation(0, "switchbrick_solid", 0, false);
            // Bricks are made solid before the path finder is built below, so paths avoid them.
            brick->makeSolid();
            switchBricks.add(brick.release());
        } else if (subKind == 2) {
            fixtureCells.push_back({entry.x * CELL, entry.y * CELL, ((entry.code >> 3) & 3) * 5 + 5});
        }
    }

    if (!isCutScene())
        addItemBar();

    hideGhostSprites();
    // The finder is built after the egg marks and bricks are in the grid; the tracer and the
    // cursor depend on it, in that order.
    pathFinder = std::make_unique<PathFinder>(*attributes);
    pathTracer = std::make_unique<PathTracer>(*pathFinder);
    pathCursor = std::make_unique<PathCursor>(*this);
    pathReplanCountdown = -1;
    return true;
}

void GameWorld::addEgg(s32 x, s32 y, bool loadAnimations) {
    auto egg = std::make_unique<sprites::EggSprite>(this);
    egg->x = x;
    egg->y = y;
    egg->visible = true;
    if (loadAnimations)
        egg->loadAnimations();
    egg->setAnimation(0, "egg_idle", 0, false);
    eggs.add(egg.release());
}

// The bar holds the world's six items in a fixed order; the level's entries
// say which of them it hands out and how often. Each icon moves in by one of
// six variants, drawn at random without repeats.
void GameWorld::addItemBar() {
    // Entries keyed by bar code; a later entry with the same key replaces an earlier one.
    std::map<s32, const levels::LevelItem*> given;
    for (const levels::LevelItem& entry : level->items)
        if (entry.code != 0)
            given[itemKey(entry.code)] = &entry;
    const progress::ProgressStore* store = progress::getProgressStore();
    availableItemCount = 0;
    bool taken[6] = {};
    qx::math::Random& random = qx::math::Random::getStatic();
    for (s32 type : barCodes(levelId.world)) {
        // A given item is available with its count. A missing one shows as unavailable in test
        // levels, without a store, or once unlocked; otherwise it shows as locked.
        s32 count = 0, availability = sprites::ItemSprite::AVAILABLE;
        if (auto it = given.find(type); it != given.end())
            count = it->second->count;
        else if (levelId.levelType == levels::LEVEL_TEST || !store || store->isItemUnlocked(type))
            availability = sprites::ItemSprite::UNAVAILABLE;
        else
            availability = sprites::ItemSprite::LOCKED;
        // Redraws until an unused variant comes up, so the six bar icons share the six variants
        // without repeats.
        s32 variant;
        do
            variant = s32(random.getNext(6));
        while (taken[variant]);
        taken[variant] = true;
        items.add(sprites::ItemSprite::create(type, count, variant + 1, availability));
        if (availability == sprites::ItemSprite::AVAILABLE)
            ++availableItemCount;
    }
    layoutItemBar();
}

// Music starts silent and fades in. One 60 fps update and one particle step run before the first
// frame is drawn.
void GameWorld::beginLevel(bool keepMusic) {
    if (!keepMusic)
        playLevelMusic();
    musicVolume = 0.0f;
    musicFade = 1;
    setCategoryVolume(audio::Music, 0.0f);
    stopCategory(audio::Ambient);
    playAmbient();
    setState(STATE_START_ZOOM);
    update(1.0f / 60.0f);
    if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
        particles->update(0.0167f, ~0u);
}

void GameWorld::recordLevel() {
    progress::ProgressStore* store = progress::getProgressStore();
    // Records at most once per level, and never for test levels or cut-scenes.
    if (levelRecorded || !store || levelId.levelType == levels::LEVEL_TEST || isCutScene())
        return;
    levelRecorded = true;
    store->completeLevel(levelId); // saves
    host.onLevelCompleted(levelId);
    if (isHiddenLevel)
        achievements::unlock(achievements::YOU_FOUND_ME, true);
}

void GameWorld::finishLevel(bool useWildcard) {
    stopMusic();
    if (levelId.levelType == levels::LEVEL_TEST) {
        exitGameFlowState = EXIT_QUIT;
        setState(STATE_END_FADE);
        return;
    }
    // Won by its eggs before a wildcard was chosen: finished, no wildcard spent.
    if (levelRecorded)
        useWildcard = false;
    progress::ProgressStore* store = progress::getProgressStore();
    const bool standard = levelId.levelType == levels::LEVEL_STANDARD;
    if (store && !isCutScene()) {
        if (useWildcard) {
            store->useWildcard(levelId);
            levelRecorded = true;
        } else {
            recordLevel();
        }
        const s32 world = levelId.world;
        // The world's cut-scene is due once its normal levels are done; the hard ones do not count.
        bool normalLevelsDone = standard && world >= 1 && world <= progress::WORLD_COUNT;
        // Stays true only when every normal level of the world is completed; hard levels are never
        // checked.
        for (s32 level = 1; normalLevelsDone && level <= store->getNormalLevelCount(world); ++level)
            normalLevelsDone = store->isCompleted(levels::LevelID(world, level, levels::LEVEL_STANDARD, ""));
        if (normalLevelsDone && !store->cutSceneSeen[size_t(world - 1)]) {
            exitGameFlowState = EXIT_CUTSCENE;
            store->setCurrentLevel(levelId);
        }
    }
    // The ending can replace the exit only when no cut-scene is due.
    if (store && exitGameFlowState != EXIT_CUTSCENE && (standard || isCutScene()) && store->isEndingDue())
        exitGameFlowState = EXIT_ENDING;
    if (!useWildcard)
        achievements::checkLevelFinished();
    if (store)
        store->save();
    // Every item left with a limited count above 0 calls the unlock, the bubble excepted.
    if (!useWildcard)
        for (const sprites::ItemSprite* item : items.sprites)
            if (item->count > 0 && item->count != sprites::ItemSprite::UNLIMITED && item->type != sprites::ITEM_BUBBLE)
                achievements::unlock(achievements::CHEAP_SKATE, false);
    achievements::storeStats();
    setState(STATE_END_FADE);
}

void GameWorld::leaveLevel() {
    stopMusic();
    // When zoomed out, or paused from zoomed out, the exit is immediate at full darkness with no
    // fade.
    if (state == STATE_ZOOMED_OUT || (state == STATE_PAUSED && resumeState == STATE_ZOOMED_OUT)) {
        leaving = true;
        darkness = 255;
        stopCategory(audio::Ambient);
        stopCategory(audio::Effects);
        host.setFlowState(exitGameFlowState);
        return;
    }
    leaving = true;
    setState(STATE_END_FADE);
}

void GameWorld::updateEndFade() {
    if (darkness != 255) {
        // A fade speed below 4 still ends the fade.
        darkness = std::clamp(darkness + std::max(endFadeStep, 1), 0, 255);
        return;
    }
    stopCategory(audio::Ambient);
    stopCategory(audio::Effects);
    host.setFlowState(exitGameFlowState);
}

bool GameWorld::updateRestart() {
    if (darkness < 255) {
        // Fades to full darkness before restarting; the result is true on every path.
        darkness = std::clamp(darkness + std::max(getFadeSpeed(), 1), 0, 255);
        return true;
    }
    if (restartMusic) {
        stopCategory(audio::Jingles);
        stopMusic();
    }
    if (startLevel(levelId, true))
        beginLevel(true);
    // beginLevel has set the music silent to fade in; with restartMusic the volume goes straight
    // back to the configured value and the level music starts again.
    if (restartMusic) {
        setCategoryVolume(audio::Music, f32(musicVolumePercent()) / 100.0f);
        playLevelMusic();
    }
    return true;
}

void GameWorld::unloadLevel() {
    if (worldEffect)
        worldEffect->disable();
    resetLevelEffects();
    if (snowSpotTrigger) {
        if (auto* particles = qx::engine::particles::ParticleManager::getInstance())
            particles->removeTrigger(snowSpotTrigger);
        snowSpotTrigger = nullptr;
    }
    // Attached objects are cleared before the level goes away.
    hero->clearAttachedObjects();
    level.reset();
    deletePathFinder();
    stopCategory(audio::Ambient);
    stopCategory(audio::Effects);
    // No rumble outlives its level (a looping one would run on in the menus).
    if (input::RumbleManager* rumble = input::RumbleManager::getInstance())
        rumble->stopAll();
    readyPanel.reset();
    readyTextTexture.reset();
    readyTextQuad.reset();
    readyShadowQuad.reset();
    returnToPibButton.reset();
    pauseButton.reset();
    rewindButton.reset();
    rewindForwardButton.reset();
    rewindCancelButton.reset();
    rewindAcceptButton.reset();
    movieBarTop.reset();
    movieBarBottom.reset();
    inGameMenus.reset();
    // All sprite groups are destroyed and the selected-sprite pointer cleared, so nothing points
    // at a destroyed item.
    monsters.destroyAll();
    eggs.destroyAll();
    bridges.destroyAll();
    crates.destroyAll();
    switchBricks.destroyAll();
    items.destroyAll();
    selectedItemSprite = nullptr;
    fixtureCells.clear();
    monsterTemplate.reset();
    clearLayers();
    state = STATE_NONE;
}

} // namespace pibwren::game
