// The start-up state record: its bytes, how a previous record reads, and the
// file that keeps it.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/crash/FaultHold.h"
#include "qx/app/StartupState.h"
#include "tests/support/Files.h"
#include "tests/support/Processes.h"

using qx::app::StartupState;
using qx::app::StartupStateWin;
namespace stdfs = std::filesystem;

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof(b), "%02X ", c);
        out += b;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

// Keeps the record in memory.
class MemoryState : public StartupState {
public:
    MemoryState(s32 version, s32 revision, std::string stored) : StartupState(version, revision), stored(stored) {}
    std::string stored;
    bool present = true;

protected:
    bool writeData(const u8* bytes, s32 size) override {
        stored.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        present = true;
        return true;
    }
    bool readData(u8* buffer, s32 size) override {
        if (!present || stored.size() != static_cast<std::size_t>(size))
            return false;
        std::copy(stored.begin(), stored.end(), buffer);
        return true;
    }
};

// Points XDG_CONFIG_HOME at a scratch folder unless the test run already did.
class ConfigHome {
public:
    ConfigHome() {
        const char* current = std::getenv("XDG_CONFIG_HOME");
        if (current && *current) {
            dir = current;
            return;
        }
        std::string pattern = (stdfs::temp_directory_path() / "qxstartup-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir = pattern;
            owned = true;
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        }
    }
    ~ConfigHome() {
        if (owned) {
            ::unsetenv("XDG_CONFIG_HOME");
            stdfs::remove_all(dir);
        }
    }
    std::string dir;
    bool owned = false;
};

// Set in a test's child: the next fsync (the record's, once written) first
// marks the process faulted, as the fault handler does when another thread
// faults meanwhile.
std::atomic<bool> gFaultInNextFsync{false};

} // namespace

// Every fsync of this test program comes here.
extern "C" int fsync(int fd) {
    if (gFaultInNextFsync.exchange(false))
        platform::crash::markFaulted();
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(StartupState, RecordBytes) {
    EXPECT_EQ(hex(StartupState::buildRecord(7379, 6666, 4)),
              "53 53 54 00 01 00 00 00 60 3F 17 29 D3 1C 00 00 0A 1A 00 00 04 00 00 00");
}

TEST(StartupState, ReadingThePreviousRecord) {
    const std::string good = StartupState::buildRecord(7379, 6666, 4);
    std::string changedBody = good;
    changedBody[20] = 5;
    std::string badSignature = good;
    badSignature[3] = 'X';
    std::string badFormat = good;
    badFormat[4] = 2;
    const struct { std::string record; bool present; s32 step; s32 install; } cases[] = {
        {good, true, 4, StartupState::INSTALL_NORMAL},
        {StartupState::buildRecord(7379, 6667, 3), true, 3, StartupState::INSTALL_UPGRADE},
        {StartupState::buildRecord(7000, 6666, 6), true, 6, StartupState::INSTALL_UPGRADE},
        {changedBody, true, 8, StartupState::INSTALL_UPGRADE},
        {badSignature, true, 8, StartupState::INSTALL_UPGRADE},
        {badFormat, true, 8, StartupState::INSTALL_UPGRADE},
        {good + "x", true, 0, StartupState::INSTALL_NEW},
        {"", false, 0, StartupState::INSTALL_NEW},
    };
    for (const auto& c : cases) {
        MemoryState state(7379, 6666, c.record);
        state.present = c.present;
        EXPECT_EQ(state.getInstallType(), StartupState::INSTALL_UNKNOWN);
        state.init();
        EXPECT_EQ(state.getPreviousStep(), c.step) << hex(c.record);
        EXPECT_EQ(state.getInstallType(), c.install) << hex(c.record);
        EXPECT_EQ(state.stored, StartupState::buildRecord(7379, 6666, 1)) << "init writes step 1";
    }
}

TEST(StartupState, Names) {
    EXPECT_EQ(StartupState::getStepName(4), "running");
    EXPECT_EQ(StartupState::getStepName(7), "");
    EXPECT_EQ(StartupState::getInstallTypeName(1), "upgrade");
    EXPECT_EQ(StartupState::getInstallTypeName(4), "");
    EXPECT_EQ(StartupState::parseStepName("running"), 4);
    EXPECT_EQ(StartupState::parseStepName("shutdown"), 6);
    EXPECT_EQ(StartupState::parseStepName(""), 0);
    EXPECT_EQ(StartupState::parseStepName("Running"), 8);
    EXPECT_EQ(StartupState::parseInstallTypeName("normal"), 2);
    EXPECT_EQ(StartupState::parseInstallTypeName("x"), 4);
    EXPECT_TRUE(StartupState::isValidStep(7));
    EXPECT_FALSE(StartupState::isValidStep(8));
}

TEST(StartupStateFile, ReadOnlyExactly24Bytes) {
    ConfigHome home;
    ASSERT_FALSE(home.dir.empty());
    const std::string name = "Record Size Test";
    const std::string path = StartupStateWin::recordPathFor(name);
    EXPECT_EQ(path, home.dir + "/Quorrin/Games/Record Size Test/startupstate");
    stdfs::remove(path);
    {
        StartupStateWin first(7379, 6666, name);
        EXPECT_EQ(first.getInstallType(), StartupState::INSTALL_NEW);
    }
    EXPECT_EQ(qx::test::readFileBytes(path), StartupState::buildRecord(7379, 6666, 1));

    std::ofstream(path, std::ios::binary | std::ios::app) << 'x';
    StartupStateWin longer(7379, 6666, name);
    EXPECT_EQ(longer.getInstallType(), StartupState::INSTALL_NEW) << "25 bytes do not read";
    EXPECT_EQ(qx::test::readFileBytes(path).size(), 24u);
    stdfs::remove_all(home.dir + "/Quorrin/Games/Record Size Test");
}

TEST(StartupStateFile, ACleanRunLeavesShutdownAndTheNextStartReadsIt) {
    ConfigHome home;
    ASSERT_FALSE(home.dir.empty());
    // The frame's steps for the game; the record stays behind for inspection.
    const std::string name = "Pibwren";
    {
        StartupStateWin state(7379, 6666, name);
        for (s32 step : {2, 3, 4})
            state.writeStep(step);
        EXPECT_EQ(qx::test::readFileBytes(state.getRecordPath()), StartupState::buildRecord(7379, 6666, 4));
        state.writeStep(6);
    }
    StartupStateWin next(7379, 6666, name);
    EXPECT_EQ(next.getPreviousStep(), StartupState::STEP_SHUTDOWN);
    EXPECT_EQ(next.getInstallType(), StartupState::INSTALL_NORMAL);
    next.writeStep(2);
    next.writeStep(3);
    next.writeStep(4);
    next.writeStep(6);
    EXPECT_EQ(qx::test::readFileBytes(next.getRecordPath()), StartupState::buildRecord(7379, 6666, 6));
    EXPECT_FALSE(stdfs::exists(next.getRecordPath() + ".new"));
}

// A fault in another thread while the run's last record ("shutdown") is
// being written: the writing thread holds before the new record takes the
// old one's place (the fault handler then ends the process), so the next
// start reads the run as crashed at the step it had reached.
TEST(StartupStateFile, AFaultWhileTheLastRecordIsWrittenReadsAsACrashNextTime) {
    ConfigHome home;
    ASSERT_FALSE(home.dir.empty());
    const std::string name = "Fault Test";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(30); // never outlives the test for long
        StartupStateWin state(7379, 6666, name);
        state.writeStep(StartupState::STEP_RUNNING);
        gFaultInNextFsync = true;
        state.writeStep(StartupState::STEP_SHUTDOWN);
        ::_exit(0);
    }
    // Held for good: its only thread waits in pause() (rt_sigsuspend where
    // the system has no pause call).
#ifdef SYS_pause
    const std::string holding = std::to_string(SYS_pause) + " ";
#else
    const std::string holding = std::to_string(SYS_rt_sigsuspend) + " ";
#endif
    const std::string syscallFile = "/proc/" + std::to_string(child) + "/syscall";
    int status = 0;
    bool ended = false;
    const bool settled = qx::test::waitFor(
        [&] {
            ended = ended || ::waitpid(child, &status, WNOHANG) == child;
            return ended || qx::test::readFileBytes(syscallFile).rfind(holding, 0) == 0;
        },
        std::chrono::seconds(20));
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(settled);
    EXPECT_FALSE(ended) << "the record was written through after the fault";
    StartupStateWin next(7379, 6666, name);
    EXPECT_EQ(next.getPreviousStep(), StartupState::STEP_RUNNING);
    stdfs::remove_all(home.dir + "/Quorrin/Games/Fault Test");
}
