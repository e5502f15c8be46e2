#pragma once
// A local, file-backed stand-in for the online platform's client: user and
// friends, overlay, application id and language, user statistics with
// achievements, and remote ("cloud") storage. Everything lives below one
// root folder:
//
//   <root>/online_settings.json   settings, written with defaults on first run
//   <root>/stats.json             statistics and achievements
//   <root>/cloud/                 the cloud files
//
// Settings: "persona_name" (default: the login name), "groups" (the ids of
// the community groups the user is in; joinGroup adds to them), "language"
// (the game language; empty by default so the game follows the system's),
// "running" (default true; false makes init fail as if the client were not
// running).
//
// Results reach the program as callbacks that runCallbacks delivers on the
// caller's thread, once per frame. The interfaces are null until init.
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace platform::online {

// Callback identifiers and their payloads.
constexpr s32 CALLBACK_GAME_OVERLAY_ACTIVATED = 331;
constexpr s32 CALLBACK_USER_STATS_RECEIVED = 1101;
constexpr s32 CALLBACK_USER_STATS_STORED = 1102;
constexpr s32 CALLBACK_USER_ACHIEVEMENT_STORED = 1103;

// Result codes.
constexpr s32 RESULT_OK = 1;
constexpr s32 RESULT_FAIL = 2;
constexpr s32 RESULT_INVALID_PARAM = 8;

struct GameOverlayActivated {
    u8 active = 0;
};
struct UserStatsReceived {
    u64 gameId = 0;
    s32 result = 0;
    u64 userId = 0;
};
struct UserStatsStored {
    u64 gameId = 0;
    s32 result = 0;
};
struct UserAchievementStored {
    u64 gameId = 0;
    std::string achievementName;
};

// Receives the payloads of one callback identifier while registered.
class CallbackBase {
public:
    virtual ~CallbackBase();
    virtual void run(const void* payload) = 0;
};

template <typename Payload>
class Callback : public CallbackBase {
public:
    explicit Callback(std::function<void(const Payload&)> handler) : handler_(std::move(handler)) {}
    void run(const void* payload) override { handler_(*static_cast<const Payload*>(payload)); }

private:
    std::function<void(const Payload&)> handler_;
};

// Registering a callback again moves it to the new identifier. A callback
// unregisters itself when destroyed.
void registerCallback(CallbackBase* callback, s32 id);
void unregisterCallback(CallbackBase* callback);

class User {
public:
    bool isLoggedOn() const;
    u64 getUserId() const;
};

class Friends {
public:
    std::string getPersonaName() const;
    s32 getGroupCount() const;
    u64 getGroupByIndex(s32 index) const; // 0 outside the list
    // Overlay pages. The stand-in has no overlay to show: the calls are
    // recorded (see lastOverlayPage) and nothing opens.
    void activateGameOverlay(const std::string& page);
    void activateGameOverlayToWebPage(const std::string& url);
    // Joining a group, as the user would on its page in the overlay: the
    // group joins the user's groups, kept in the settings file, and the
    // overlay is reported opened and closed again
    // (CALLBACK_GAME_OVERLAY_ACTIVATED with 1, then 0), so the program checks
    // the membership as after the user closed the overlay. False for group 0,
    // which joins nothing; false too when the settings file could not be
    // written (a settings file that does not parse is left alone), and the
    // membership then lasts for this session only.
    bool joinGroup(u64 groupId);
};

class Utils {
public:
    u32 getAppId() const;
    // False: the stand-in shows no overlay, so pages open in the browser.
    bool isOverlayEnabled() const;
};

class Apps {
public:
    std::string getCurrentGameLanguage() const;
};

class UserStats {
public:
    // Queues CALLBACK_USER_STATS_RECEIVED. False when not logged on.
    bool requestCurrentStats();
    // False for a statistic or achievement that was never set.
    bool getStat(const std::string& name, s32* value) const;
    bool getStat(const std::string& name, f32* value) const;
    bool setStat(const std::string& name, s32 value);
    bool setStat(const std::string& name, f32 value);
    // Keeps the running average of count / session length.
    bool updateAvgRateStat(const std::string& name, f32 countThisSession, f64 sessionLength);
    bool getAchievement(const std::string& name, bool* achieved) const;
    bool setAchievement(const std::string& name);
    // "name" and "desc" from the statistics file ("name" falls back to the
    // API name); "" for anything else.
    std::string getAchievementDisplayAttribute(const std::string& name, const std::string& key) const;
    // Writes the statistics file (atomically) and queues
    // CALLBACK_USER_STATS_STORED, plus CALLBACK_USER_ACHIEVEMENT_STORED for
    // each achievement unlocked since the last store. False when the file
    // could not be written.
    bool storeStats();
};

// Remote storage. Names are relative paths below the cloud folder; a name
// that is empty, absolute or holds "." or ".." segments is refused.
// getLastError tells why the last fileWrite, fileRead, fileRename,
// getFileSize or lookAtFile failed.
//
// A file is replaced through a temporary beside it, its name +
// WRITE_TEMP_SUFFIX, renamed over it once written whole.
constexpr const char* WRITE_TEMP_SUFFIX = ".online-tmp";

// What a look at a file found: a file, nothing (no such file, or a file where
// a folder of the name belongs), or nothing certain (the look failed, or
// something other than a file is there: a folder, with EISDIR).
enum class FileLook { FOUND, MISSING, FAILED };

class RemoteStorage {
public:
    // Replaces the file atomically; a failed write leaves the old file as it was.
    bool fileWrite(const std::string& name, const void* data, s32 size);
    // Bytes read, at most size; 0 on failure.
    s32 fileRead(const std::string& name, void* buffer, s32 size);
    // Moves a file to a new name, replacing any file there, without reading
    // it: a file of any size moves whole.
    bool fileRename(const std::string& from, const std::string& to);
    bool fileDelete(const std::string& name);
    bool fileExists(const std::string& name) const;
    // fileExists that tells a failed look (getLastError says why) apart
    // from a missing file.
    FileLook lookAtFile(const std::string& name) const;
    // 0 for a missing file, and for one too large to count in s32
    // (getLastError then gives EFBIG).
    s32 getFileSize(const std::string& name) const;
    // Seconds since 1970; 0 for a missing file.
    s64 getFileTimestamp(const std::string& name) const;
    // The files in name order.
    s32 getFileCount() const;
    std::string getFileNameAndSize(s32 index, s32* size) const;
    // The errno of the last of the calls above that failed; 0 when it
    // succeeded (ENOENT after getFileSize of a missing file).
    s32 getLastError() const;
    // Where the stand-in keeps a cloud file on disk, for messages; empty for
    // a refused name.
    std::string getDiskPath(const std::string& name) const;
};

// Starts the client over the given root folder (empty: the default,
// getDefaultRoot). False when the client is not "running" or the root cannot
// be made; error then says which folder could not be made and why (empty
// when the client is not running).
bool init(const std::string& root = {}, std::string* error = nullptr);
void shutdown();
// One of the stand-in's own files (settings, statistics) that could not be
// read, or (damaged) moved aside. Such a file is left as it was and not
// written until the next init; the game tells the player, in its language.
struct OwnFileFailure {
    std::string name; // "online_settings.json" or "stats.json"
    std::string path; // the file on disk
    bool movingAside = false; // false: reading it failed
    s32 error = 0;            // errno
};
// The own files that failed since init or the last call, in the order they
// failed; empty when all was well.
std::vector<OwnFileFailure> takeFileFailures();
// Removes from root (as given to init) what writes of the stand-in's own
// files killed midway left: their temporaries, and nothing else. Only for
// the one process that holds root's lock, before init.
void removeOwnFileLeftovers(const std::string& root);
bool isInitialized();
// Delivers the queued callbacks to the registered ones.
void runCallbacks();

// Null until init succeeds.
User* user();
Friends* friends();
Utils* utils();
Apps* apps();
UserStats* userStats();
RemoteStorage* remoteStorage();

// The data home (platform/folders/UserFolders.h) + "Quorrin/Online/"; empty
// when there is none.
std::string getDefaultRoot();
// The application id every session reports.
constexpr u32 APP_ID = 4242;

// A pause of the calling thread; tests put their own clock in its place.
void sleepMilliseconds(u32 milliseconds);
void setSleepFunction(std::function<void(u32)> sleep); // empty: the real sleep

// Mini dumps. The stand-in writes a crash dump of the engine's kind
// (platform/crash/CrashDumpFormat.md) into the user's temporary folder below
// the crashed program's application name; it needs no init, so the fresh
// process that a fault handler starts can call it.
// The comment of the dumps written from now on.
void setMiniDumpComment(const std::string& comment);
// Writes the dump of the fault that exceptionInfo (a platform::crash::
// CrashReport) describes, with the exception code as its signal and the
// build number as its version. False without a report or when nothing could
// be written.
bool writeMiniDump(u32 exceptionCode, const void* exceptionInfo, u32 buildId);

// Test hooks.
namespace testing {
// The next n remote-storage reads (or writes and renames) fail with the
// given errno; calls are counted.
struct RemoteStorageFaults {
    s32 failReads = 0;
    s32 failWrites = 0;
    s32 error = EIO;
    s32 shortReads = 0;   // the next n reads give half the bytes asked, and no error
    std::string readName; // when set, only reads (and looks) of this name fail or are cut short
    s32 passLooks = 0;    // looks at a file (fileExists, lookAtFile, getFileSize) that pass before ...
    s32 failLooks = 0;    // ... the next n fail with error
    s32 readCalls = 0;
    std::vector<s32> writeSizes; // one entry per fileWrite call
    // Reading the stand-in's own file of this name ("stats.json", say) fails
    // with ownFileError, after its size was checked.
    std::string ownFile;
    s32 ownFileError = 0;
    s32 ownFileLookError = 0; // looking at ownFile (its size) fails with this errno
    bool ownFileShortRead = false; // reading ownFile ends at half its size, without an error
};
RemoteStorageFaults& remoteStorageFaults();
void setOverlayEnabled(bool enabled);
// The user joins or leaves groups, as in the overlay.
void setGroups(std::vector<u64> groups);
// Opening or closing the overlay queues CALLBACK_GAME_OVERLAY_ACTIVATED.
void openOverlay();
void closeOverlay();
std::string lastOverlayPage();
// Queues any payload, as the client would deliver it.
void postUserStatsReceived(const UserStatsReceived& payload);
void postUserStatsStored(const UserStatsStored& payload);
} // namespace testing

} // namespace platform::online
