#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "pibwren/main/GameFlow.h"
#include "pibwren/menu/PibMenu.h"
#include "qx/app/Application.h"
#include "qx/app/CommandLine.h"
#include "qx/app/StartupState.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tests/pibwren/progress/SaveFixture.h"
#include "tests/support/ErrnoCases.h"

using namespace pibwren::main;
namespace progress = pibwren::progress;

namespace {

// The game flow's global services with saves in memory and no platform.
class GameFlowProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        pibwren::utils::initPaths();
        data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
        saves = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
    }
    std::shared_ptr<qx::fs::MemoryFileSystem> data, saves;
};

} // namespace

TEST_F(GameFlowProgressTest, AFirstStartMakesANamedProfileAndQuittingSaves) {
    {
        GameFlow flow(false, pibwren::levels::LevelID());
        ASSERT_TRUE(flow.init(2));
        progress::ProgressStore* store = progress::getProgressStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
        EXPECT_EQ(store->profile.name, u"Pibwren");
        EXPECT_EQ(store->visualEffectsLevel, 2); // from the command line
        store->currentWorld = 3;
        flow.setState(GameFlow::STATE_QUIT);
    }
    EXPECT_EQ(progress::getProgressStore(), nullptr); // freed with the flow

    // The next start finds the profile and what was saved on quitting.
    GameFlow flow(false, pibwren::levels::LevelID());
    ASSERT_TRUE(flow.init(0));
    EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
    EXPECT_EQ(progress::getProgressStore()->getGlobalRecord().currentProfile, 0);
    EXPECT_EQ(progress::getProgressStore()->currentWorld, 3);
    EXPECT_EQ(progress::countProfiles(), 1);
}

namespace {

// The game's start with its saves in the online stand-in's cloud, where reads
// can be made to fail.
class GameFlowProfileFaultTest : public progress::testing::SaveFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startSaves(progress::testing::SaveMode::CLOUD)); }

    // Every file below the save root, by its path there.
    std::map<std::string, std::string> savedFiles() {
        const std::filesystem::path root = platform::online::remoteStorage()->getDiskPath("savedata/global.sav");
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.parent_path())) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[std::filesystem::relative(entry.path(), root.parent_path()).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // The files that differ from before, that are new or that are gone.
    std::string changedSince(const std::map<std::string, std::string>& before) {
        std::string changed;
        const std::map<std::string, std::string> now = savedFiles();
        for (const auto& [name, bytes] : now)
            if (!before.count(name) || before.at(name) != bytes)
                changed += name + " ";
        for (const auto& entry : before)
            if (!now.count(entry.first))
                changed += entry.first + " (gone) ";
        return changed;
    }

    // One run of the game from its start to quitting.
    void play(const std::function<void()>& meanwhile = {}) {
        progress::startNewRun();
        GameFlow flow(false, pibwren::levels::LevelID());
        running = &flow;
        ASSERT_TRUE(flow.init(0));
        if (meanwhile)
            meanwhile();
        flow.setState(GameFlow::STATE_QUIT);
        running = nullptr;
    }
    GameFlow& flow() { return *running; }

    GameFlow* running = nullptr;
};

} // namespace

// When the chosen profile's name and options cannot be read, the start makes
// no choice of its own: the profile stays current, no profile is made or
// chosen in its place, nothing is stored, and the next start without the
// fault is as if the faulty one had never been.
TEST_F(GameFlowProfileFaultTest, AProfileThatCannotBeReadStaysTheCurrentOne) {
    const struct {
        const char* what;
        std::vector<std::pair<s32, std::u16string>> profiles;
        s32 current;
    } setups[] = {
        {"the only profile", {{1, u"Anna"}}, 1},
        {"after another", {{0, u"Bert"}, {1, u"Anna"}}, 1},
        {"before another", {{0, u"Anna"}, {2, u"Bert"}}, 0},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.what);
        std::filesystem::remove_all(
            std::filesystem::path(platform::online::remoteStorage()->getDiskPath("savedata/global.sav")).parent_path());
        progress::startNewRun();
        progress::createProgressStore();
        for (const auto& [slot, name] : setup.profiles) {
            progress::ProfileRecord record;
            record.name = name;
            progress::setProfileRecord(slot, record);
            progress::selectProfile(slot);
            // Options of its own, away from the defaults.
            progress::getProgressStore()->fullscreen = false;
            progress::getProgressStore()->musicVolume = 25 * (slot + 1);
            progress::getProgressStore()->save();
        }
        progress::selectProfile(setup.current);
        progress::storeCurrentProfile();
        progress::destroyProgressStore();
        ASSERT_NO_FATAL_FAILURE(play()); // settles every file as a start without faults leaves it
        const std::map<std::string, std::string> before = savedFiles();
        const std::string extra = progress::getProfileBasePath(setup.current) + "_extra.sav";

        for (const qx::test::ErrnoCase& c : qx::test::kErrnoCases) {
            SCOPED_TRACE(std::strerror(c.error));
            platform::online::testing::remoteStorageFaults() = {};
            platform::online::testing::remoteStorageFaults().readName = extra;
            platform::online::testing::remoteStorageFaults().error = c.error;
            platform::online::testing::remoteStorageFaults().failReads = 1000;
            ::testing::internal::CaptureStderr();
            ASSERT_NO_FATAL_FAILURE(play([&] {
                EXPECT_EQ(progress::getCurrentProfileIndex(), setup.current);
                EXPECT_EQ(progress::getProgressStore()->getGlobalRecord().currentProfile, setup.current);
                EXPECT_EQ(progress::countProfiles(), static_cast<s32>(setup.profiles.size()));
            }));
            const std::string told = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(told.find("Your options could not be read"), std::string::npos) << told;
            platform::online::testing::remoteStorageFaults() = {};
            EXPECT_EQ(changedSince(before), "");

            ASSERT_NO_FATAL_FAILURE(play([&] {
                EXPECT_EQ(progress::getCurrentProfileIndex(), setup.current);
                const progress::ProgressStore& store = *progress::getProgressStore();
                EXPECT_EQ(store.profile.name, u"Anna");
                EXPECT_FALSE(store.fullscreen);
                EXPECT_EQ(store.musicVolume, 25 * (setup.current + 1));
            }));
            EXPECT_EQ(changedSince(before), "");
        }
    }
}

namespace {

class NoStartupRecord : public qx::app::StartupState {
public:
    NoStartupRecord() : StartupState(0, 0) {}
    bool writeData(const u8*, s32) override { return false; }
    bool readData(u8*, s32) override { return false; }
};

// The application as far as the menu asks it: the window's full-screen state.
class WindowOnly : public qx::app::Application {
public:
    WindowOnly() { registerInstance(); }
    std::string getWorkingDirectory() const override { return "."; }
    s32 getSaveFileSystemId() const override { return qx::fs::SAVE_FILE_SYSTEM; }
    const qx::app::CommandLine& getCommandLine() const override { return commandLine; }
    qx::app::StartupState& getStartupState() override { return startup; }
    void setFullscreen(bool on) override { fullscreen = on; }
    bool isFullscreen() const override { return fullscreen; }
    bool queryOption() override { return false; }
    void quit(bool) override {}
    void onEvent(s32) override {}

    bool fullscreen = false;
    qx::app::CommandLine commandLine = qx::app::CommandLine::parseText("", "--");
    NoStartupRecord startup;
};

} // namespace

// A profile that has never taken the window's full-screen state over takes
// it when it is chosen, but not while the window shows the defaults of a
// profile whose settings could not be read: the choice of profile is kept,
// and that profile's options stay as they were.
TEST_F(GameFlowProfileFaultTest, NoProfileTakesOverAWindowStateThatOnlyTheFaultGave) {
    WindowOnly app;
    progress::startNewRun();
    progress::createProgressStore();
    for (const auto& [slot, name] : {std::pair{0, u"Bert"}, std::pair{1, u"Anna"}}) {
        progress::ProfileRecord record;
        record.name = name;
        record.fullscreenTaken = slot == 1; // Bert never took the window over
        progress::setProfileRecord(slot, record);
        progress::selectProfile(slot);
        progress::getProgressStore()->fullscreen = false;
        progress::getProgressStore()->save();
    }
    // Starts without faults with each current, as a start leaves their files; Anna last.
    for (const s32 slot : {0, 1}) {
        progress::startNewRun();
        progress::createProgressStore();
        progress::selectProfile(slot);
        progress::storeCurrentProfile();
        progress::destroyProgressStore();
        ASSERT_NO_FATAL_FAILURE(play());
    }
    const std::map<std::string, std::string> before = savedFiles();

    platform::online::testing::remoteStorageFaults().readName = "savedata/profile2/pibwren.sav";
    platform::online::testing::remoteStorageFaults().failReads = 1000;
    ::testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(play([&] {
        EXPECT_TRUE(app.fullscreen) << "Anna's settings are the defaults meanwhile";
        flow().menu->selectProfile(0); // the player chooses Bert
        EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
        EXPECT_FALSE(app.fullscreen) << "Bert's own setting";
    }));
    ::testing::internal::GetCapturedStderr();
    platform::online::testing::remoteStorageFaults() = {};
    EXPECT_EQ(changedSince(before), "global/global.sav ");
    progress::startNewRun();
    progress::createProgressStore();
    EXPECT_EQ(progress::getCurrentProfileIndex(), 0);
}

// When the record of the profile chosen last exists but cannot be read (a
// folder in its place among the ways), a start with two profiles opens neither: the menu opens on the profile screen
// with none selected, nothing is written while it waits, and the profile the
// player picks plays and saves in its own folder. With one profile, or with
// a missing or damaged record, the start opens a profile as before.
TEST_F(GameFlowProfileFaultTest, AnUnreadableLastChoiceOpensNoProfile) {
    using pibwren::menu::SCREEN_CONGRATS_ENDING;
    using pibwren::menu::SCREEN_MAIN;
    using pibwren::menu::SCREEN_PROFILES;
    const std::string global = "savedata/global/global.sav";
    auto failing = [&](s32 error, bool looks) {
        return [=] {
            auto& faults = platform::online::testing::remoteStorageFaults();
            faults.readName = global;
            faults.error = error;
            (looks ? faults.failLooks : faults.failReads) = 1000;
        };
    };
    // The record moved away and a folder of its name, with a file in it, in its place.
    const std::filesystem::path away = scratch / "away";
    const std::string onDisk = platform::online::remoteStorage()->getDiskPath(global);
    auto folder = [&] {
        std::filesystem::rename(onDisk, away);
        std::filesystem::create_directory(onDisk);
        std::ofstream(onDisk + "/inside") << "kept";
    };
    auto putBack = [&] {
        EXPECT_EQ(qx::test::readFileBytes(onDisk + "/inside"), "kept");
        std::filesystem::remove_all(onDisk);
        std::filesystem::rename(away, onDisk);
    };
    // Slot 0 is "turnip tester", every normal level of worlds 1 to 4 done and
    // that congratulation not shown yet; slot 1 is "Anna", chosen last. mend
    // undoes on the disk what the fault changed there.
    const struct {
        const char* what;
        std::vector<s32> slots;
        std::function<void()> fault;
        s32 opened;
        s32 screen;
        s32 error = 0; // the reason told
        std::function<void()> mend = {};
    } setups[] = {
        {"read, EIO", {0, 1}, failing(EIO, false), progress::NO_PROFILE, SCREEN_PROFILES, EIO},
        {"read, EACCES", {0, 1}, failing(EACCES, false), progress::NO_PROFILE, SCREEN_PROFILES, EACCES},
        {"look, EIO", {0, 1}, failing(EIO, true), progress::NO_PROFILE, SCREEN_PROFILES, EIO},
        {"a folder", {0, 1}, folder, progress::NO_PROFILE, SCREEN_PROFILES, EISDIR, putBack},
        {"read, Anna alone", {1}, failing(EIO, false), 1, SCREEN_MAIN, EIO},
        {"damaged", {0, 1}, [&] { put(global, "GSS"); }, 0, SCREEN_CONGRATS_ENDING},
        {"missing", {0, 1}, [&] { qx::fs::destroyFile(global, qx::fs::SAVE_FILE_SYSTEM); }, 0,
         SCREEN_CONGRATS_ENDING},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.what);
        std::filesystem::remove_all(
            std::filesystem::path(platform::online::remoteStorage()->getDiskPath("savedata/global.sav")).parent_path());
        platform::online::testing::remoteStorageFaults() = {};
        progress::startNewRun();
        progress::createProgressStore();
        for (const s32 slot : setup.slots) {
            progress::ProfileRecord record;
            record.name = slot == 0 ? u"turnip tester" : u"Anna";
            progress::setProfileRecord(slot, record);
            progress::selectProfile(slot);
            for (s32 world = 0; slot == 0 && world < 4; ++world)
                std::fill_n(progress::getProgressStore()->completed[size_t(world)].begin(), 12, u8(1));
            progress::getProgressStore()->save();
        }
        progress::selectProfile(1);
        progress::storeCurrentProfile();
        progress::destroyProgressStore();
        ASSERT_NO_FATAL_FAILURE(play()); // settles every file as a start without faults leaves it
        const bool unreadable = setup.opened != 0;

        setup.fault();
        const std::map<std::string, std::string> before = savedFiles();
        ::testing::internal::CaptureStderr();
        ASSERT_NO_FATAL_FAILURE(play([&] {
            EXPECT_EQ(progress::getCurrentProfileIndex(), setup.opened);
            flow().update(0.016f); // the menu's entry
            EXPECT_EQ(flow().menu->screen, setup.screen);
            if (setup.opened != progress::NO_PROFILE)
                return;
            EXPECT_FALSE(flow().menu->backButton->visible) << "no way on without a profile";
            for (s32 frame = 0; frame < 1300; ++frame)
                flow().update(0.016f);
            EXPECT_EQ(flow().menu->screen, SCREEN_PROFILES);
            EXPECT_EQ(changedSince(before), "") << "nothing written while nobody is chosen";
            flow().menu->selectProfile(1); // the player picks Anna
            progress::ProgressStore& store = *progress::getProgressStore();
            EXPECT_EQ(progress::getCurrentProfileIndex(), 1);
            EXPECT_EQ(store.profile.name, u"Anna");
            EXPECT_FALSE(store.isEndingDue()) << "her own progress";
            store.musicVolume = 0;
            store.save();
        }));
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(told.find("could not be read") != std::string::npos, unreadable) << told;
        if (unreadable) {
            EXPECT_NE(told.find(std::string("(") + std::strerror(setup.error) + ")."), std::string::npos) << told;
        }
        platform::online::testing::remoteStorageFaults() = {};
        if (setup.opened == progress::NO_PROFILE) {
            EXPECT_EQ(changedSince(before), "profile2/pibwren_extra.sav ") << "saved in Anna's folder alone";
        } else if (unreadable) {
            EXPECT_EQ(changedSince(before), "");
        }
        if (setup.mend)
            setup.mend();
        // The next start without the fault opens the profile chosen last.
        progress::startNewRun();
        progress::createProgressStore();
        EXPECT_EQ(progress::getCurrentProfileIndex(), setup.opened == 0 ? 0 : 1);
        progress::destroyProgressStore();
    }
}
