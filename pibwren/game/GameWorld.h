#pragma once
// The level in play. One GameWorld exists for the whole run: its host (the
// game flow) creates it once, starts each level with startLevel followed,
// when that succeeded, by beginLevel, calls update once per frame while the
// level runs and render after every update that answered true.
//
// A state word decides what a frame does:
//    0 no level          1 egg cam (READY panel, level tour)   2 play
//    3 pause menu        4 camera back to Pib                  5 level-start zoom
//    6 end fade          7 game-over menu                      8 restart fade
//    9 rewind           10 zooming out  11 zoomed out  12 zooming in
// A level starts 5 -> 1 -> 4 -> 2; the overview runs 10 -> 11 -> 12 -> 2 and
// is opened from play by the zoom action when the level is larger than the
// screen by more than a cell. Levels no larger than the screen stay at the
// top left.
// When the end fade completes the host's state becomes exitGameFlowState.
//
// update changes state and render only reads it, so the same code runs
// headless (see HeadlessDriver.h). Everything runs on the main thread.
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pibwren/audio/AudioManager.h"
#include "pibwren/effects/WorldEffect.h"
#include "pibwren/gamelayers/GameLayer.h"
#include "pibwren/gamelayers/SpriteLayer.h"
#include "pibwren/gamelayers/TileLayer.h"
#include "pibwren/game/PathCursor.h"
#include "pibwren/game/PathFinder.h"
#include "pibwren/game/PathImages.h"
#include "pibwren/game/PathTracer.h"
#include "pibwren/hud/HudButton.h"
#include "pibwren/levels/LevelID.h"
#include "pibwren/levels/PibLevel.h"
#include "pibwren/progress/SavePoint.h"
#include "pibwren/shoebox/Shoebox.h"
#include "pibwren/sprites/BridgeBuilder.h"
#include "pibwren/sprites/BulletSprite.h"
#include "pibwren/sprites/CrateSprite.h"
#include "pibwren/sprites/EggCounter.h"
#include "pibwren/sprites/EggSprite.h"
#include "pibwren/sprites/ItemSprite.h"
#include "pibwren/sprites/MonsterSprite.h"
#include "pibwren/sprites/PibSprite.h"
#include "pibwren/sprites/SpriteContainer.h"
#include "pibwren/sprites/SwitchBrick.h"
#include "qx/cfg/ConfigHive.h"
#include "qx/engine/renderer/Quad.h"
#include "qx/engine/renderer/Texture.h"
#include "qx/engine/scene/Camera.h"
#include "qx/input/Button.h"
#include "qx/input/Pointer.h"
#include "qx/math/Vector.h"

namespace qx::engine::particles {
class ParticleTrigger;
}

namespace pibwren::menu {
class LevelTextDatabase;
class OptionsMenu;
} // namespace pibwren::menu

namespace pibwren::game {

class InGameMenus;

// What the world asks of the program around it: the game flow in the game,
// a recording stand-in in tests.
class GameWorldHost {
public:
    virtual ~GameWorldHost() = default;
    // The game flow's state (9 back to the menu, 5 cut-scene, 1 ending, 10 quit).
    virtual void setFlowState(s32 state) = 0;
    virtual s32 getFrameRate() const { return 60; }
    // The perspective camera the level is seen through (may be empty).
    virtual qx::engine::scene::CameraPtr getCamera() const = 0;
    // Draws the full-screen quad in that colour (fades and darkness).
    virtual void drawFullscreenQuad(const qx::engine::renderer::ColorRGBA& color) { (void)color; }
    virtual void playLevelMusic(const levels::LevelID& id) { (void)id; }
    // The world's ambient sound (1 forest ... 5 lab).
    virtual void playWorldAmbient(s32 world) { (void)world; }
    // Every particle effect is about to be deleted: effects kept elsewhere (the menu's scenery) let go of theirs.
    virtual void onParticlesReset() {}
    // The game's pointer cursor, which cursor effects follow (null: none).
    virtual const qx::engine::particles::WorldObject* getPointerObject() const { return nullptr; }
    // A level the main menu waits for was completed.
    virtual void onLevelCompleted(const levels::LevelID& id) { (void)id; }
    // An achievement earned in play was unlocked (tests record them).
    virtual void onAchievementUnlocked(s32 id) { (void)id; }
    // A sound cue the world played, with sound effects on (tests record them).
    virtual void onSoundCue(s32 cue) { (void)cue; }
    // The main menu's options menu, which the pause menu shares (null: none).
    virtual menu::OptionsMenu* getOptionsMenu() const { return nullptr; }
    // The level texts, which say whether a wildcard may skip a level (null:
    // every level may be skipped).
    virtual const menu::LevelTextDatabase* getLevelTexts() const { return nullptr; }
};

// The input of one frame as the world reads it, filled by the host from the
// input controller before each update (or by a test's script).
struct WorldInput {
    u32 flags = 0; // the controller's action word
    qx::input::Button strong, drag, zoom, scrollModifier;
    qx::input::Button scrollLeft, scrollRight, scrollUp, scrollDown;
    qx::input::Button menuOpen, menuAction, click;
    qx::input::Button left, right, up, down, previous, next, use, confirm, cancel, cancelPath, menuBack;
    qx::input::Button items[6];
    qx::input::Button rewindEnter;
    qx::input::Pointer pointer;
    qx::math::Vector2 scroll{0.0f, 0.0f};
    bool invertScroll = false;
};

// The particle effects a level starts at its events, below "fx/particles/"
// (those it loads at its start are found by starting it).
namespace eventEffects {
inline constexpr const char* ITEM_CANT_PLACE = "effects/item_cantplace.trigger";
inline constexpr const char* REWIND_FLASH = "effects/rewind_flash.trigger";
inline constexpr const char* PIB_IN_SUN = "effects/pib_in_sun.trigger";
inline constexpr const char* GHOST_TRAP = "effects/creepycastle/ghost_trap.trigger";
inline constexpr const char* SNOW_SPOT_SPAWN = "effects/snow_spot_spawn.trigger";
inline constexpr const char* SNOW_SPOT_IDLE = "effects/snow_spot_idle.trigger";
inline constexpr const char* SNOW_SPOT_TIMEOUT = "effects/snow_spot_timeout.trigger";
inline constexpr const char* SNOW_SPOT_REACHED = "effects/snow_spot_reached.trigger";
// The n-th sun or snow spot found (from 1).
std::string foundSunSpot(s32 n);
std::string foundSnowSpot(s32 n);
// Every one of them, the numbered ones up to the given counts of spots.
std::vector<std::string> eventEffectFiles(s32 sunSpots, s32 snowSpots);
} // namespace eventEffects

class GameWorld : public CursorWorld {
public:
    enum State : s32 {
        STATE_NONE = 0,
        STATE_EGG_CAM = 1,
        STATE_PLAY = 2,
        STATE_PAUSED = 3,
        STATE_RETURN_TO_PIB = 4,
        STATE_START_ZOOM = 5,
        STATE_END_FADE = 6,
        STATE_GAME_OVER = 7,
        STATE_RESTART = 8,
        STATE_REWIND = 9,
        STATE_ZOOM_OUT = 10,
        STATE_ZOOMED_OUT = 11,
        STATE_ZOOM_IN = 12,
    };
    // Game-flow states the end fade hands over to.
    enum ExitState : s32 { EXIT_ENDING = 1, EXIT_CUTSCENE = 5, EXIT_MENU = 9, EXIT_QUIT = 10 };
    static constexpr s32 CELL = 32;

    explicit GameWorld(GameWorldHost& host);
    ~GameWorld() override;
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    // The fade speed shared by the world's fades and the menus.
    static s32 getFadeSpeed();
    static void setFadeSpeed(s32 speed);

    // ---- frame
    // False when no level runs (nothing to draw).
    bool update(f32 dt);
    void render();
    void setState(s32 newState);
    s32 getState() const { return state; }

    // ---- focus, pause and sound
    void pause(s32 resumeState, bool stopMusicNow);
    void pauseIfPlaying();
    void onAppActivated();
    void onAppDeactivated();
    void showGameOver();
    void requestRestart(bool restartMusic);
    void onScreenSizeChanged();
    void playAmbient();
    void playSoundCue(audio::SoundCueID cue);
    void stopSoundCue(audio::SoundCueID cue);
    void stopMusic();
    void silenceMusic();
    void playLevelMusic();

    // ---- level start and end
    // False when the level cannot be loaded or built (the host is then sent back to the menu).
    bool startLevel(const levels::LevelID& id, bool restart);
    void beginLevel(bool keepMusic);
    // Records the level as completed and saves at once, the first time in a
    // play (from its start or restart) that the level is over: a quit or a
    // kill while Pib disappears keeps it. finishLevel records it when this
    // has not.
    void recordLevel();
    void finishLevel(bool useWildcard);
    void finishLevelWithWildcard() { finishLevel(true); }
    void finishLevelNormally() { finishLevel(false); }
    void leaveLevel();
    void unloadLevel();
    void deletePathFinder();
    // Path finder and cursor upkeep of a frame in play or in the overview.
    void updatePathCursor();
    // The trail stops; false when it has no effect.
    bool stopPathTrail();
    // The path has a direction at Pib's cell that is on the path.
    bool pathDirectionAtPib() const;

    // CursorWorld
    levels::AttributeLayer& getAttributeLayer() override { return *level->getAttributeLayer(); }
    CursorHero& getHero() override { return heroForCursor; }
    s32 getWorldState() const override { return state; }
    bool isHeroOnPath() const override { return pathDirectionAtPib(); }
    bool isDirectionHeld() const override;
    bool isPointerOnScreen() const override { return input.pointer.inside; }
    bool isPointerOverHud() const override;
    // The pointer on the return-to-Pib, pause or rewind button.
    bool isPointerOnHudButton() const;
    qx::math::Point2 getPointerLevelPosition() const override;
    qx::math::Point2 getPointerCell(qx::math::Point2 offset) const override;
    s32 getBubbleCount() const override;
    const qx::engine::particles::WorldObject* getPointerObject() const override { return host.getPointerObject(); }

    // ---- camera
    void centreOnPib(const sprites::Sprite* sprite = nullptr);
    void clampCameraTarget();
    // One easing step of the displayed camera, then the scene camera is placed.
    void updateCamera();
    void updateCameraScroll();
    void prepareZoom();
    void setZoomTiming();
    // The level exceeds the screen by more than a cell, so zooming out shows more of it.
    bool isZoomUseful() const;
    static bool isNearlyEqual(f32 a, f32 b);
    bool isCameraSettled() const { return isCameraSettledX() && isCameraSettledY(); }
    bool isCameraSettledX() const { return isNearlyEqual(cameraPos.x, cameraTarget.x); }
    bool isCameraSettledY() const { return isNearlyEqual(cameraPos.y, cameraTarget.y); }

    // ---- queries
    static bool isOnGrid(const sprites::Sprite& sprite);
    sprites::CrateSprite* crateAt(s32 column, s32 row, const sprites::Sprite* exclude) const;
    sprites::SwitchBrick* switchBrickAt(s32 column, s32 row, const sprites::Sprite* exclude) const;
    bool hasSwitchBrickAt(s32 column, s32 row) const { return switchBrickAt(column, row, nullptr) != nullptr; }
    sprites::ItemSprite* findItem(s32 type) const;
    sprites::ItemSprite* getSelectedItemSprite() const;
    levels::TileLayerData* getGroundLayer() const;
    u8 groundTileAt(s32 x, s32 y) const;
    u8 groundTileAt2(s32 x, s32 y) const;
    std::string getWorldName() const;
    // A screen point as a level pixel position (y down).
    qx::math::Vector3 screenToLevel(s32 sx, s32 sy) const;
    // The cell under a screen point (floored).
    qx::math::Vector3 screenToCell(s32 sx, s32 sy) const;

    // ---- level effects and switches
    bool loadLevelTriggers();
    qx::engine::particles::ParticleTrigger* findLevelTrigger(const std::string& name) const;
    void playScreenEffect(const std::string& name);
    void playLevelEffectAt(const std::string& name, s32 x, s32 y);
    // A trigger made from "fx/particles/" + file at the pixel position, started and left to the particle manager.
    void spawnEffect(s32 y, const std::string& file, s32 x);
    // The ghost trap's effect on a dug trap cell, kept under the cell's pixel position until removed.
    void startGhostTrapEffect(s32 x, s32 y);
    // A filled trap: its effect stops spawning and its last particles fade where the ghost dropped in.
    void removeGhostTrapEffect(s32 x, s32 y);
    // The traps are taken away (a rewind): every trap's effect goes at once, with its particles.
    void deleteGhostTrapEffects();
    void startSnowSpotIdle();
    // Stops the snow spot's running effect; starts the one of "fx/particles/" + file (not kept) unless it is empty.
    void replaceSnowSpotEffect(const std::string& file);
    void resetLevelEffects();
    void playJingle(s32 jingle);
    void setSpriteFiltering(bool smooth);
    void markTileAnimationsDirty();
    void hideGhostSprites();
    void setReturnToPibVisible(bool visible);
    void updateReturnToPibButton();
    void fadeOutBlur();
    void fadeInBlur();
    void lightenDarkness();
    void deepenDarkness();
    void changeHudAlpha(s32 delta);
    void resetMusicFade();

    // ---- attribute cells by pixel position: 0 is read and nothing written
    // without a level or for a cell outside the grid.
    u8 getAttribute(s32 x, s32 y) const;
    // The previous value.
    u8 setAttribute(s32 x, s32 y, u8 value);
    void clearEggMark(s32 x, s32 y);
    void setTrapMark(s32 x, s32 y);

    // ---- items (selection, use and their rules)
    // Selection by next/previous, the item keys and the pointer; use and cancel while in a bubble or curtain.
    void handleItemInput();
    // Makes selectedItem the selected icon and picks Pib's animation set for it.
    void selectItem();
    // Runs the selected item's rule while use is pressed (the sucker: while held).
    void useSelectedItem();
    void useShowerCurtain(sprites::ItemSprite& item);
    void useBubble(sprites::ItemSprite& item);
    void useCrateCreator(sprites::ItemSprite& item);
    void useBrickSwitch(sprites::ItemSprite& item);
    void useFreezeGun(sprites::ItemSprite& item);
    void useGhostTrap(sprites::ItemSprite& item);
    void useSucker(sprites::ItemSprite& item);
    void useTeleport(sprites::ItemSprite& item);
    void useBridgeBuilder(sprites::ItemSprite& item);
    void buildBridgeLeft(sprites::ItemSprite& item);
    void buildBridgeRight(sprites::ItemSprite& item);
    // Whether the 2 x 2 block beside Pib is free for a crate (cells outside the level are not); marks it when not.
    bool canPlaceCrate(bool facingLeft);
    // Two solid cells from (column, row) and their bridge pieces at (x, y) and (x + 32, y).
    void buildBridge(s32 row, s32 column, s32 x, s32 y);
    // Pib's crate state reached its build frame: the placeable crate builds at (x, y) when idle.
    void buildCrate(s32 x, s32 y);
    // A crate finished building: the placeable one leaves a copy among the crates.
    void onCrateBuilt(sprites::CrateSprite* crate);
    // Bricks and crates that lost what held them start falling.
    void dropUnsupported();
    // Marks a trap in a solid cell and starts its effect; always true.
    bool digGhostTrap(s32 x, s32 y);
    // A ghost fell into the trap: a trap cell becomes open ground with the filled-trap tile.
    void fillGhostTrap(s32 x, s32 y);
    // A bridge piece finished: the bridge tile goes into the ground layer.
    void placeBridgeTile(s32 x, s32 y);
    // Writes the bridge tile into the ground layer; the previous tile.
    u8 setGroundTile(s32 x, s32 y);
    // Can't-place marks on rows x columns cells from the cell centre (x, y).
    void showCantPlace(s32 y, s32 x, s32 columns, s32 rows);
    // The first switch brick Pib can push from his left (right) side.
    sprites::SwitchBrick* switchBrickLeftOfPib() const;
    sprites::SwitchBrick* switchBrickRightOfPib() const;
    // The "icon_press" effect at the centre of the item's icon.
    void showIconPress(sprites::ItemSprite& item);
    // Lays the item bar out along the bottom of the screen.
    void layoutItemBar();
    bool isCellInside(s32 column, s32 row) const;
    // The rumble manager's effects the rules start (only while rumble is on).
    enum RumbleEffect : s32 {
        RUMBLE_PIB_APPEAR = 3,
        RUMBLE_BUILD_BRIDGE = 4,
        RUMBLE_FIRE_FREEZE_GUN = 6,
        RUMBLE_BRICK_SWITCH = 7,
        RUMBLE_BUBBLE_CHARGING = 11,
    };
    void startRumble(s32 effect);
    // Forgets the path Pib follows.
    void clearPath();
    // Writes a tile into the layers first..last (clamped to the level's layers) and rebuilds them.
    void writeTile(s32 x, s32 y, u8 tile, s32 first, s32 last);
    // Unlocks and stores an achievement earned in play.
    void unlockAchievement(s32 id);

    // ---- the level's cells by cell, for the objects
    u8 getCellAttribute(s32 column, s32 row) const;
    void setCellAttribute(s32 column, s32 row, u8 value);
    // Rows at and below the level's bottom edge carry what falls onto them.
    bool isBelowLevel(s32 row) const;
    bool isInsideLevelX(s32 x) const { return x >= 0 && x < levelWidthPx; }
    // Whether the cell carries a falling brick or crate: solid ground, a
    // ladder, an egg or trap cell, a resting brick or crate other than
    // exclude, or the level's bottom edge.
    bool carriesBlock(s32 column, s32 row, const sprites::Sprite* exclude) const;
    // Whether a monster (its top lowered by monsterTop) or Pib overlaps the box.
    bool isBoxOccupied(s32 x, s32 y, s32 w, s32 h, s32 monsterTop) const;

    // ---- the gameplay step (contacts, eggs, death)
    // Pib against the level's trigger spots.
    void updateInteractions();
    // The cut-scene floor of the 10-spots falls away.
    void collapseFloors();
    // Pib dies in the air: the HUD leaves and he is drawn above the darkening.
    void startDeadAir();
    // An egg was taken: one less left; the last one ends play's HUD.
    void onEggTaken();
    // At the level's end, monsters walking towards Pib nearby cheer.
    void cheerMonsters();
    // Plans a path to the cursor's target on a request and steps the trail.
    void updatePointerPath();

    // ---- rewind
    // Writes the level, the counters and every sprite of the level into the
    // save point, block by block in a fixed order.
    void saveState(progress::SavePointPtr& savePoint);
    // Reads the same blocks back and rebuilds the sprites from them.
    void loadState(progress::SavePointPtr& savePoint);
    // A new save point of the whole state at the end of the history.
    void appendSavePoint();
    // Rewind mode: forced by the game-over menu, or asked for in play.
    void enterRewindMode(bool force);
    // State 9; true when the pause menu was opened.
    bool updateRewind(f32 dt);
    void rewindBack();
    void rewindForward();
    void acceptRewind();

    // The six HUD buttons (return to Pib, pause, four of rewind); entries may be null.
    std::array<hud::HudButton*, 6> hudButtons() const;

    // ---- members
    std::deque<progress::SavePointPtr> saveSlots;
    f32 autosaveTimer = 0.0f;
    s32 rewindSlot = 0, rewindTargetSlot = 0;
    bool rewindFromGameOver = false;
    f32 rewindSkipTimer = 0.0f;
    // Keep (accept) or leave (cancel) pressed in rewind mode, done once no step is pending.
    enum RewindCommand : s32 { REWIND_NONE, REWIND_ACCEPT, REWIND_CANCEL };
    s32 rewindCommand = REWIND_NONE;
    bool rewindEnabled = false;
    u32 lastSavePointSize = 0; // room the next save point starts with

    s32 state = STATE_NONE;
    s32 resumeState = STATE_NONE;

    std::unique_ptr<sprites::PibSprite> hero;
    levels::PibLevelPtr level;
    gamelayers::SpriteLayer* backSpriteLayer = nullptr;  // in layers
    gamelayers::SpriteLayer* frontSpriteLayer = nullptr; // in layers
    std::vector<qx::engine::particles::ParticleTrigger*> levelTriggers;
    std::unique_ptr<gamelayers::ParticlesLayer> hudParticlesBelow, hudParticlesAbove;
    std::vector<gamelayers::TileLayer*> tileLayers; // in layers
    // Waterfall runs of the level (first and last cell); only whether there are any matters.
    std::vector<std::pair<qx::math::Point2, qx::math::Point2>> waterfalls;
    sprites::SpriteContainer<sprites::ItemSprite> items;
    sprites::SpriteContainer<sprites::EggSprite> eggs;
    sprites::SpriteContainer<sprites::MonsterSprite> monsters;
    sprites::SpriteContainer<sprites::SwitchBrick> switchBricks;
    sprites::SpriteContainer<sprites::BridgeBuilder> bridges;
    sprites::SpriteContainer<sprites::CrateSprite> crates;
    std::unique_ptr<sprites::EggCounter> eggCounter;
    std::unique_ptr<sprites::Sprite> ghostSprites[5];
    std::unique_ptr<sprites::BulletSprite> bullet;
    std::unique_ptr<sprites::CrateSprite> placeableCrate;
    struct FixtureCell {
        s32 x, y, value;
    };
    std::vector<FixtureCell> fixtureCells;
    WorldInput input;
    s32 eggsLeft = 0;
    // This play has recorded the level (recordLevel or a wildcard).
    bool levelRecorded = false;
    bool leaving = false;
    levels::LevelID levelId;
    s32 exitGameFlowState = EXIT_MENU;
    s32 groundLayerIndex = 0, groundLayerIndex2 = 1;

    qx::math::Vector2 heroCameraPos{0.0f, 0.0f};
    qx::math::Vector2 cameraPos{0.0f, 0.0f};
    qx::math::Vector2 cameraTarget{0.0f, 0.0f};
    f32 cameraFollowSpeed = 0.5f;
    s32 darkness = 0, eggCamPhase = 1, endFadeStep = 0, scrollReturnTimer = 0, touchFrames = 0;
    s32 cursorHideFrames = 0;
    qx::cfg::RealHandle scrollDirSpeedHandle = -1, scrollStickSpeedHandle = -1;
    s32 selectedItem = -1;
    sprites::ItemSprite* selectedItemSprite = nullptr;
    s32 availableItemCount = 0;
    sprites::SpriteSheet readyPanel;
    qx::engine::renderer::TexturePtr readyTextTexture;
    qx::engine::renderer::QuadSpritePtr readyTextQuad, readyShadowQuad;
    s32 readyAlpha = 0;
    bool readyDismissed = false;
    u8 readyTextAlpha = 255, readyShadowAlpha = 255;
    bool pointerOnPlayfield = false;
    // The path cursor showed when the game paused (the overview shows it again on resuming).
    bool cursorShownBeforePause = false;
    std::unique_ptr<PathFinder> pathFinder;
    std::unique_ptr<PathTracer> pathTracer;
    std::unique_ptr<PathCursor> pathCursor;
    // The level's layers in drawing order (owned).
    std::vector<std::unique_ptr<gamelayers::GameLayer>> layers;
    GameWorldHost& host;
    std::unique_ptr<shoebox::Shoebox> shoebox;
    shoebox::ShoeboxPtr snowLayers;
    std::unique_ptr<InGameMenus> inGameMenus;

    f32 normalCameraDistance = 0.0f, zoomStep = 0.0f, zoomProgress = 0.0f;
    qx::math::Vector2 zoomCentre{0.0f, 0.0f};
    f32 zoomOutDistance = 0.0f;
    qx::math::Vector3 zoomPan{0.0f, 0.0f, 0.0f};
    f32 zoomPanMin = 0.0f, zoomPanMax = 0.0f;
    qx::math::Point2 dragStartPointer{0, 0};
    qx::math::Vector3 dragStartCamera{0.0f, 0.0f, 0.0f};
    bool zoomAllowed = false;
    s32 zoomFit = 0;
    f32 hudAlpha = 0.0f, hudAlphaZoomed = 100.0f, hudAlphaStep = 0.0f;
    s32 levelWidthPx = 0, levelHeightPx = 0;
    s32 pathReplanCountdown = -1, pathGoalX = 0, pathGoalY = 0;
    hud::HudButtonPtr returnToPibButton, pauseButton, rewindButton, rewindForwardButton, rewindCancelButton,
        rewindAcceptButton;
    std::unique_ptr<sprites::MonsterSprite> monsterTemplate;
    qx::engine::renderer::QuadSpritePtr movieBarTop, movieBarBottom;
    qx::cfg::RealHandle movieBarHeightHandle = -1;

    s32 musicFade = 0;
    f32 musicVolume = 0.0f, musicFadeStep = 0.1f;
    bool restartMusic = false;
    s32 gameScrollSpeed = 0, readyNoScrollSize = 0, scrollReturnTimeout = 0, doubleTouchFrameCount = 0,
        pathFromTwoFingerTimeout = 0, tapGraceDistance = 0;
    qx::math::Point2 readyPanelOffset{0, 0};
    qx::math::Vector3 readyTextOffset{0.0f, 0.0f, 0.0f}, readyShadowOffset{0.0f, 0.0f, 0.0f};

    effects::WorldEffectPtr worldEffect;
    effects::BlurEffectPtr blurEffect;
    effects::RewindEffectPtr rewindEffect;
    s32 blurStrength = 0;
    s32 lastScreenWidth = 0, lastScreenHeight = 0;
    std::map<std::pair<s32, s32>, qx::engine::particles::ParticleTrigger*> ghostTraps;
    bool isHiddenLevel = false, hasSunSpot = false, hasSnowSpot = false;
    s32 snowSpotTimeout = 0;
    qx::engine::particles::ParticleTrigger* snowSpotTrigger = nullptr;
    qx::math::Vector3 snowSpotPosition{0.0f, 0.0f, 0.0f};
    bool spotTouched = false, sunSpotTouched = false;

private:
    // Pib as the path cursor sees him.
    class CursorHeroView : public CursorHero {
    public:
        explicit CursorHeroView(GameWorld& world) : world(world) {}
        qx::math::Point2 getPosition() const override { return {world.hero->x, world.hero->y}; }
        s32 getState() const override { return world.hero->state; }
        void setIdleCounter(s32 count) override { world.hero->idleCounter = count; }
        void setSnapPending() override { world.hero->snapPending = true; }
        void playState(s32 newState, const char* animation) override {
            world.hero->setAnimation(newState, animation, 0, false);
        }
        void setState(s32 newState) override { world.hero->setState(newState); }

    private:
        GameWorld& world;
    };
    CursorHeroView heroForCursor{*this};
    std::unique_ptr<PathImages> pathImages;

    bool setupLevel(const levels::LevelID& id, bool sameLevel);
    // The READY panel's image and the localised word drawn into a texture of its size.
    void makeReadyPanel();
    bool buildGameLayers();
    void addTileLayer(s32 index);
    void addLevelTileEffects();
    void clearLayers();
    void loadScenery(const levels::LevelID& id);
    void addItemBar();
    void updateMusicFade();
    // An egg sprite at the pixel position, idling; mid-level it loads its animations.
    void addEgg(s32 x, s32 y, bool loadAnimations);
    void spawnRewindFlash();
    // Restores the save point at rewindSlot and plays the rewind cue.
    void showRewindSlot();
    void takeAutosave(f32 dt);
    void beginPlay();
    void updatePointerClick(bool overHud, s32 px, s32 py, bool& follow);
    void updateBubblePath(bool overHud, s32 px, s32 py, bool& follow);
    void takePathDirection(bool onGrid);
    void planPath(bool flying);
    void hideHudForEnd();
    void touchSunSpot();
    void touchSnowSpot();
    bool updatePlay();
    bool updateEggCam();
    void updateReturnToPib();
    void updateStartZoom();
    void updateEndFade();
    bool updateRestart();
    void updateZoomOut();
    void updateZoomedOut();
    void updateZoomIn();
    void enterOverview();
    void placeMovieBars();
    void placeReadyText();
    void renderHud();
    // Through the audio manager when there is one.
    static void stopCategory(audio::AudioCategory category);
    static void setCategoryVolume(audio::AudioCategory category, f32 volume);
    void updateObjects();
    s32 screenWidth() const;
    s32 screenHeight() const;
    bool isCutScene() const { return levelId.levelType == levels::LEVEL_CUTSCENE; }
    // The player's settings (defaults without a progress store).
    static s32 musicVolumePercent();
    static bool soundEffectsOn();
    void changeWorld(s32 world);
    void recordLevelStart(const levels::LevelID& id);
};

} // namespace pibwren::game
