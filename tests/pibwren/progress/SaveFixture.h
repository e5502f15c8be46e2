#pragma once
// The save file system for the progress tests, in one of three forms: in
// memory, the save file system over local files below a scratch data home,
// or the save file system over the online stand-in's cloud in a scratch
// folder. The configuration hive comes from a hive text in memory (local
// mode reads none: every option at its default).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "pibwren/loc/StringTables.h"
#include "pibwren/progress/Profiles.h"
#include "pibwren/progress/SaveIO.h"
#include "pibwren/utils/Config.h"
#include "pibwren/utils/Paths.h"
#include "platform/online/Online.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/fs/WindowsFileSystem.h"
#include "qx/steam/SteamFileSystem.h"
#include "tests/support/Files.h"
#include "tests/support/ForwardingFileSystem.h"
#include "tools/formats/HiveFormat.h"

namespace pibwren::progress::testing {

enum class SaveMode { MEMORY, LOCAL, CLOUD };

inline std::string modeName(const ::testing::TestParamInfo<SaveMode>& info) {
    switch (info.param) {
    case SaveMode::MEMORY: return "Memory";
    case SaveMode::LOCAL: return "Local";
    case SaveMode::CLOUD: return "Cloud";
    }
    return "Unknown";
}

// A file system in front of a memory one whose writes stop for good once a
// budget of bytes is spent, as when the disk fills or the process dies; or
// once a file whose name begins with stopAt is written: from then on every
// write fails with error (with atFlush, the writes pass and every flush
// fails, as an fsync that fails).
class StoppingFileSystem : public qx::test::ForwardingFileSystem {
public:
    explicit StoppingFileSystem(std::shared_ptr<qx::fs::MemoryFileSystem> inner)
        : ForwardingFileSystem(std::move(inner)) {}

    s64 budget = -1; // bytes still written; -1 for no limit
    std::string stopAt;
    bool atFlush = false;
    s32 error = ENOSPC;
    bool stopped = false;

    bool open(const qx::fs::FilePtr& f, const std::string& p, s32 m) override {
        names_[f.get()] = p;
        return inner_->open(f, p, m);
    }
    bool close(qx::fs::File* f) override {
        names_.erase(f);
        return inner_->close(f);
    }
    s32 write(const qx::fs::FilePtr& f, const void* b, s32 n) override {
        if (!atFlush && stops(f))
            return 0;
        if (budget >= 0) {
            n = static_cast<s32>(std::min<s64>(n, budget));
            budget -= n;
        }
        return n > 0 ? inner_->write(f, b, n) : 0;
    }
    bool flush(const qx::fs::FilePtr& f) override { return !(atFlush && stops(f)) && inner_->flush(f); }
    s32 getLastError() override { return stopped ? error : 0; }

private:
    bool stops(const qx::fs::FilePtr& f) {
        stopped = stopped || (!stopAt.empty() && names_[f.get()].rfind(stopAt, 0) == 0);
        return stopped;
    }
    std::map<const qx::fs::File*, std::string> names_;
};

class SaveFixture : public ::testing::Test {
protected:
    void startSaves(SaveMode mode, const std::string& hiveText = {}) {
        utils::initPaths();
        utils::releaseConfigHive();
        destroyProgressStore();
        startNewRun();
        // Parameterised tests have a '/' in their names.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        scratch = std::filesystem::temp_directory_path() / ("pib_progress_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        if (mode == SaveMode::LOCAL) {
            const char* old = std::getenv("XDG_DATA_HOME");
            oldDataHome = old ? std::make_unique<std::string>(old) : nullptr;
            dataHomeChanged = true;
            setenv("XDG_DATA_HOME", scratch.c_str(), 1);
            diskData = qx::fs::WindowsFileSystem::create(qx::fs::DATA_FILE_SYSTEM, "ProgressTest");
            ASSERT_TRUE(diskData);
            saves = qx::fs::SteamFileSystem::create(qx::fs::SAVE_FILE_SYSTEM, nullptr);
        } else {
            data = qx::fs::MemoryFileSystem::create(qx::fs::DATA_FILE_SYSTEM);
            if (!hiveText.empty()) {
                tools::hive::Hive hive;
                std::string error;
                ASSERT_TRUE(tools::hive::parseText(hiveText, hive, error)) << error;
                data->addFile("config/config.bcfg", tools::hive::encode(hive));
            }
            if (mode == SaveMode::CLOUD) {
                ASSERT_TRUE(platform::online::init(scratch.string()));
                platform::online::testing::remoteStorageFaults() = {};
                platform::online::setSleepFunction([](u32) {});
                cloud = true;
                saves = qx::fs::SteamFileSystem::create(qx::fs::SAVE_FILE_SYSTEM, platform::online::remoteStorage());
            } else {
                memory = qx::fs::MemoryFileSystem::create(qx::fs::MemoryFileSystem::TEST_ID);
                stopping = std::make_shared<StoppingFileSystem>(memory);
                ASSERT_TRUE(qx::fs::registerFileSystem(stopping.get(), qx::fs::SAVE_FILE_SYSTEM));
            }
        }
        ASSERT_TRUE(saves || stopping);
    }

    void TearDown() override {
        destroyProgressStore();
        if (!savedLocale.empty())
            loc::freeStringTables();
        for (const auto& [var, value] : savedLocale) {
            if (value)
                setenv(var.c_str(), value->c_str(), 1);
            else
                unsetenv(var.c_str());
        }
        setKeyBindingsHooks({});
        saves.reset();
        stopping.reset();
        memory.reset();
        data.reset();
        diskData.reset();
        if (cloud) {
            platform::online::setSleepFunction({});
            platform::online::shutdown();
        }
        if (dataHomeChanged && oldDataHome)
            setenv("XDG_DATA_HOME", oldDataHome->c_str(), 1);
        else if (dataHomeChanged)
            unsetenv("XDG_DATA_HOME");
        utils::releaseConfigHive();
        std::filesystem::remove_all(scratch);
    }

    // The save boxes' words in the language of locale, from the built menu
    // sheet; with "C", the English texts built into the game (no sheet).
    void speak(const std::string& locale) {
        static const std::string menuSheet =
            qx::test::readFileBytes(std::string(QX_BINARY_DIR) + "/data/localization/menu.loc");
        ASSERT_TRUE(data) << "no data file system to hold the sheet";
        ASSERT_FALSE(menuSheet.empty()) << "build the data target";
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (!savedLocale.count(var)) {
                const char* value = std::getenv(var);
                savedLocale[var] = value ? std::make_unique<std::string>(value) : nullptr;
            }
            unsetenv(var);
        }
        loc::freeStringTables();
        setenv("LANG", locale.c_str(), 1);
        if (locale != "C") {
            data->addFile("localization/menu.loc", menuSheet);
            loc::loadStringTable(loc::TABLE_MENU);
            ASSERT_EQ(loc::getLanguage(), locale.substr(0, 2));
        }
    }

    // A new store as after a restart: reads the global record and the
    // current profile's files.
    ProgressStore& restart() {
        destroyProgressStore();
        createProgressStore();
        return *getProgressStore();
    }

    // Raw bytes of a save file ("" when missing).
    std::string contents(const std::string& path) {
        qx::fs::BufferPtr buffer = qx::fs::getFileContent(path, qx::fs::SAVE_FILE_SYSTEM);
        return buffer && buffer->data ? std::string(reinterpret_cast<const char*>(buffer->data), buffer->size)
                                      : std::string();
    }
    bool exists(const std::string& path) { return qx::fs::fileExists(path, qx::fs::SAVE_FILE_SYSTEM); }
    void put(const std::string& path, const std::string& bytes) {
        qx::fs::FilePtr file = qx::fs::open(path, qx::fs::MODE_WRITE, qx::fs::SAVE_FILE_SYSTEM);
        ASSERT_TRUE(file);
        if (!bytes.empty()) {
            ASSERT_EQ(qx::fs::write(file, bytes.data(), static_cast<s32>(bytes.size())),
                      static_cast<s32>(bytes.size()));
        }
    }

    std::map<std::string, std::unique_ptr<std::string>> savedLocale; // as before speak; null: unset
    std::filesystem::path scratch;
    std::unique_ptr<std::string> oldDataHome;
    bool dataHomeChanged = false;
    bool cloud = false;
    std::shared_ptr<qx::fs::MemoryFileSystem> data;
    std::shared_ptr<qx::fs::WindowsFileSystem> diskData;
    std::shared_ptr<qx::fs::SteamFileSystem> saves;
    std::shared_ptr<qx::fs::MemoryFileSystem> memory;
    std::shared_ptr<StoppingFileSystem> stopping;
};

} // namespace pibwren::progress::testing
