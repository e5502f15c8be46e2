/*
 * Provides the online-service interfaces on local files: settings and statistics as JSON files in
 * a root folder, and a cloud folder of plain files for remote storage. One process-wide State
 * behind a recursive mutex holds the loaded settings, stats and achievements, the callback
 * registry and a queue of posted payloads that runCallbacks later delivers on the caller's thread.
 * init must succeed before the interface accessors return objects. Own files that fail to read are
 * recorded, are not overwritten in that run, and are handed to the game by takeFileFailures; every
 * write goes through a temporary file and a rename, and test hooks inject storage faults and
 * replace sleeping.
 */
#include "platform/online/Online.h"

#include <json/json.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/crash/CrashDump.h"
#include "platform/crash/FaultHold.h"
#include "platform/folders/UserFolders.h"

namespace fsys = std::filesystem;
namespace folders = platform::folders;

namespace platform::online {

namespace {

// Both forms are kept in step; isFloat decides which one saveStats writes.
struct Stat {
    bool isFloat = false;
    s32 intValue = 0;
    f64 floatValue = 0;
};

struct Achievement {
    bool achieved = false;
    // Comparing this with achieved lets storeStats post one stored callback per newly earned
    // achievement.
    bool storedAchieved = false; // as last written to the file
    std::string name;
    std::string desc;
};

// The payload type is erased, but a shared_ptr<void> made from make_shared still destroys it as
// its real type.
struct QueuedCallback {
    s32 id;
    std::shared_ptr<void> payload;
};

struct State {
    // Recursive because locked methods call helpers that lock again, such as storeStats calling
    // post.
    std::recursive_mutex lock;
    bool initialized = false;
    std::string root;
    std::string personaName;
    std::vector<u64> groups;
    std::string language;
    bool overlayEnabled = false;
    std::string lastOverlayPage;
    std::map<std::string, Stat> stats;
    std::map<std::string, Achievement> achievements;
    std::vector<QueuedCallback> queue;
    // Each object is registered under one callback id; registering again replaces the id.
    std::map<CallbackBase*, s32> callbacks;
    // The stand-in's own files that could not be read in this run: they are
    // not written over, and the player is told about each once.
    std::set<std::string> heldFiles;
    std::vector<OwnFileFailure> fileFailures; // not yet taken by the game
    testing::RemoteStorageFaults faults;
    s32 lastStorageError = 0; // errno of the last remote-storage call
    // Empty means sleepMilliseconds really sleeps.
    std::function<void(u32)> sleep;
};

State& state() {
    static State s;
    return s;
}

// The accessors below hand out these objects only while initialised.
User theUser;
Friends theFriends;
Utils theUtils;
Apps theApps;
UserStats theUserStats;
RemoteStorage theRemoteStorage;

// Copies the payload into shared storage; it reaches handlers at the next runCallbacks, never
// during this call.
template <typename Payload>
void post(s32 id, const Payload& payload) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.queue.push_back({id, std::make_shared<Payload>(payload)});
}

// The same suffix listCloud skips and removeOwnFileLeftovers deletes.
const std::string kTempSuffix = WRITE_TEMP_SUFFIX;

// Falls back from the account database to the USER variable and then to "Player", skipping empty
// names.
std::string loginName() {
    if (passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    if (const char* name = std::getenv("USER"); name && *name)
        return name;
    return "Player";
}

// Writes the file through a temporary beside it and a rename, so a crash
// leaves either the old or the new content, never a part. On failure the
// errno of the step that failed goes to *failure (when given); the old file
// stays as it was.
bool writeAtomically(const fsys::path& path, const void* data, size_t size, int* failure = nullptr) {
    // A faulted process writes nothing (FaultHold.h).
    platform::crash::holdIfFaulted();
    // Only the first failure is kept, and a failure with errno 0 counts as EIO; later steps still
    // run so the file is always closed.
    int error = 0;
    auto fail = [&error](int code) {
        if (error == 0)
            error = code != 0 ? code : EIO;
    };
    std::error_code made;
    fsys::create_directories(path.parent_path(), made);
    fsys::path temp = path;
    temp += kTempSuffix;
    // A failure to make the folder skips the open; "e" asks glibc to open the file close-on-exec.
    FILE* file = made ? nullptr : std::fopen(temp.c_str(), "wbe");
    if (!file) {
        fail(made ? made.value() : errno);
        if (failure)
            *failure = error;
        return false;
    }
    // A zero size writes nothing and leaves an empty file.
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        fail(errno);
    if (std::fflush(file) != 0)
        fail(errno);
    // Flushing to disk before the rename keeps the new name from pointing at data not yet stored.
    if (fsync(fileno(file)) != 0)
        fail(errno);
    if (std::fclose(file) != 0)
        fail(errno);
    platform::crash::holdIfFaulted(); // nor puts in place what it wrote before
    // Renamed only after every step succeeded; on any failure the temporary is removed and the
    // target is untouched.
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        fail(errno);
    if (error != 0) {
        std::error_code ignored;
        fsys::remove(temp, ignored);
    }
    if (failure)
        *failure = error;
    return error == 0;
}

// The stand-in's own files are a few kilobytes: one far larger is damaged,
// and is judged by its size without being read.
constexpr uintmax_t kMaxOwnFileBytes = 1u << 20;

// A file that could not be read is never written over in the same run.
bool writeJson(const fsys::path& path, const Json::Value& value) {
    // A held file is reported as not written without touching the disk.
    if (state().heldFiles.count(path.string()))
        return false;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // Two-space indentation and a final newline.
    std::string text = Json::writeString(builder, value) + "\n";
    return writeAtomically(path, text.data(), text.size());
}

enum class FileRead { MISSING, UNREADABLE, DAMAGED, OK };

// Whether a failed look at a file means that there is none: only "no such
// file" does; any other failure says nothing about the file, which must not
// be started afresh.
bool meansNoFile(int error) { return error == ENOENT || error == ENOTDIR; }

// One attempt at reading a JSON object: MISSING, UNREADABLE (error set),
// DAMAGED (why set) or OK. The library refuses some files by throwing
// (nesting deeper than its limit); those are damaged files like any other.
FileRead parseJsonFile(const fsys::path& path, Json::Value& out, int& error, std::string& why) {
    const testing::RemoteStorageFaults& faults = state().faults;
    // Test faults apply only to the file whose name matches.
    const bool faulty = path.filename() == faults.ownFile;
    struct stat info {};
    if (faulty && faults.ownFileLookError != 0)
        error = faults.ownFileLookError;
    else if (::stat(path.c_str(), &info) != 0)
        error = errno != 0 ? errno : EIO;
    else
        error = 0;
    if (error != 0)
        return meansNoFile(error) ? FileRead::MISSING : FileRead::UNREADABLE;
    // A directory or other non-regular entry is unreadable, not missing, so it is never replaced
    // by defaults.
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return FileRead::UNREADABLE;
    }
    // The size is checked before reading, so an oversized file costs no read.
    if (static_cast<uintmax_t>(info.st_size) > kMaxOwnFileBytes) {
        why = "it holds " + std::to_string(info.st_size) + " bytes, far more than the stand-in writes";
        return FileRead::DAMAGED;
    }
    if (faulty && faults.ownFileError != 0) {
        error = faults.ownFileError;
        return FileRead::UNREADABLE;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = errno != 0 ? errno : EIO;
        return FileRead::UNREADABLE;
    }
    std::string text;
    char buffer[16384];
    size_t count = 0;
    errno = 0;
    // Stops once the text passes the limit, reading at most one buffer beyond it.
    while (text.size() <= kMaxOwnFileBytes && (count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    error = failed ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    if (failed)
        return FileRead::UNREADABLE;
    // The test hook halves the text, which the check below then treats as a cut-short read.
    if (faulty && faults.ownFileShortRead)
        text.resize(text.size() / 2);
    // A read that ends before the size the look gave was cut short: the
    // file is not known to be damaged.
    if (text.size() < static_cast<uintmax_t>(info.st_size)) {
        error = EIO;
        return FileRead::UNREADABLE;
    }
    if (text.size() > kMaxOwnFileBytes) { // grew after the size check
        why = "it holds more than " + std::to_string(kMaxOwnFileBytes) + " bytes";
        return FileRead::DAMAGED;
    }
    Json::CharReaderBuilder builder;
    // Far deeper than any file of ours nests, and shallow enough that the
    // parser's recursion cannot run out of stack first.
    builder["stackLimit"] = 256;
    bool parsed = false;
    // Any exception from the parser is caught and the file counted as damaged, with its message as
    // the reason.
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        parsed = reader->parse(text.data(), text.data() + text.size(), &out, &why);
    } catch (const std::exception& thrown) {
        why = thrown.what();
    }
    // Valid JSON that is not an object, such as an array or a number, is damaged too, and out is
    // reset.
    if (parsed && out.isObject())
        return FileRead::OK;
    out = Json::Value();
    return FileRead::DAMAGED;
}

// Reads one of the stand-in's own JSON object files. A damaged one is
// renamed aside whole, once, to NAME.damaged (replacing an older one): the
// caller starts it afresh, and the next start finds no damaged file. One
// that could not be read (or moved aside) stays as it is and is not written
// in this run, and is kept for the game to tell.
FileRead readJson(const fsys::path& path, Json::Value& out) {
    State& s = state();
    out = Json::Value();
    // A held file is not read again and not reported again.
    if (s.heldFiles.count(path.string()))
        return FileRead::UNREADABLE;
    int error = 0;
    std::string why;
    const FileRead result = parseJsonFile(path, out, error, why);
    if (result == FileRead::DAMAGED) {
        std::fprintf(stderr, "online: %s is not a valid JSON object, using defaults: %s\n", path.c_str(),
                     why.c_str());
        const fsys::path aside = fsys::path(path).concat(".damaged");
        // Once moved aside, the caller sees DAMAGED and writes a fresh file; if the rename fails
        // the file is held and reported as damaged with the rename's errno.
        if (std::rename(path.c_str(), aside.c_str()) == 0)
            return FileRead::DAMAGED;
        error = errno != 0 ? errno : EIO;
    }
    // Only OK and MISSING reach this return.
    if (result != FileRead::DAMAGED && result != FileRead::UNREADABLE)
        return result;
    s.heldFiles.insert(path.string());
    // Recorded at most once per file, since later reads stop at the held check.
    s.fileFailures.push_back({path.filename().string(), path.string(), result == FileRead::DAMAGED, error});
    return FileRead::UNREADABLE;
}

// Accepts a non-negative integer or a string of decimal digits only: "123" gives 123, while "",
// "12a" and -1 are refused.
bool parseGroupId(const Json::Value& value, u64& id) {
    if (value.isUInt64()) {
        id = value.asUInt64();
        return true;
    }
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        id = std::strtoull(text.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

// Settings: defaults, overridden by the file; the file is written when missing.
bool loadSettings(State& s) {
    const fsys::path path = fsys::path(s.root) / "online_settings.json";
    // Defaults are set first, so a missing, damaged or held file still leaves working values.
    s.personaName = loginName();
    s.groups.clear();
    s.language.clear();
    bool running = true;

    Json::Value json;
    const FileRead read = readJson(path, json);
    if (read == FileRead::OK) {
        if (json["persona_name"].isString())
            s.personaName = json["persona_name"].asString();
        for (const Json::Value& group : json["groups"]) {
            u64 id = 0;
            if (parseGroupId(group, id))
                s.groups.push_back(id);
        }
        if (json["language"].isString())
            s.language = json["language"].asString();
        // Running unless the flag is false or the string "no"; an absent flag keeps true, and
        // false makes init fail.
        const Json::Value& flag = json["running"];
        if (flag.isBool())
            running = flag.asBool();
        else if (flag.isString())
            running = flag.asString() != "no";
    } else if (read != FileRead::UNREADABLE) {
        // Reached for MISSING or DAMAGED (moved aside): the defaults are written out; a held file
        // is left alone and the defaults stay in memory.
        Json::Value defaults(Json::objectValue);
        defaults["persona_name"] = s.personaName;
        defaults["groups"] = Json::Value(Json::arrayValue);
        defaults["language"] = "";
        defaults["running"] = true;
        writeJson(path, defaults);
    }
    return running;
}

void loadStats(State& s) {
    s.stats.clear();
    s.achievements.clear();
    Json::Value json;
    const fsys::path path = fsys::path(s.root) / "stats.json";
    // Stats and achievements stay empty; storeStats later writes a fresh file unless this one is
    // held.
    if (readJson(path, json) != FileRead::OK)
        return; // the next store writes the file, unless it could not be read
    const Json::Value& stats = json["stats"];
    if (stats.isObject()) {
        for (const std::string& name : stats.getMemberNames()) {
            const Json::Value& value = stats[name];
            Stat stat;
            // Integers outside the s32 range fail isInt and, being numbers, are taken as floats
            // and clamped.
            if (value.isInt()) {
                stat.intValue = value.asInt();
                stat.floatValue = stat.intValue;
            } else if (value.isDouble()) {
                stat.isFloat = true;
                // Statistics are f32 and s32 to the game: kept in both ranges.
                stat.floatValue = std::clamp(value.asDouble(), -f64(FLT_MAX), f64(FLT_MAX));
                // A float of 3e10 keeps that value and gets 2147483647 as its integer form.
                stat.intValue = static_cast<s32>(std::clamp(stat.floatValue, f64(INT32_MIN), f64(INT32_MAX)));
            } else {
                // Strings, booleans and other values are skipped, and the next save drops them.
                continue;
            }
            s.stats[name] = stat;
        }
    }
    const Json::Value& achievements = json["achievements"];
    if (achievements.isObject()) {
        for (const std::string& name : achievements.getMemberNames()) {
            const Json::Value& value = achievements[name];
            if (!value.isObject())
                continue;
            Achievement a;
            // Anything but a true boolean reads as not achieved.
            a.achieved = value["achieved"].isBool() && value["achieved"].asBool();
            a.storedAchieved = a.achieved;
            if (value["name"].isString())
                a.name = value["name"].asString();
            if (value["desc"].isString())
                a.desc = value["desc"].asString();
            s.achievements[name] = a;
        }
    }
}

// The file is rebuilt from memory alone, so entries skipped on load are not kept.
bool saveStats(State& s) {
    Json::Value json(Json::objectValue);
    Json::Value stats(Json::objectValue);
    for (const auto& [name, stat] : s.stats) {
        if (stat.isFloat)
            stats[name] = stat.floatValue;
        else
            stats[name] = stat.intValue;
    }
    Json::Value achievements(Json::objectValue);
    for (const auto& [name, a] : s.achievements) {
        Json::Value entry(Json::objectValue);
        entry["achieved"] = a.achieved;
        // Empty display attributes are left out of the file.
        if (!a.name.empty())
            entry["name"] = a.name;
        if (!a.desc.empty())
            entry["desc"] = a.desc;
        achievements[name] = entry;
    }
    json["stats"] = stats;
    json["achievements"] = achievements;
    return writeJson(fsys::path(s.root) / "stats.json", json);
}

// The cloud path of a name, or empty when the name would leave the folder.
fsys::path cloudPath(const std::string& name) {
    State& s = state();
    // Rejects empty names, absolute names, embedded NULs and backslashes before looking at the
    // parts.
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return {};
    std::stringstream parts(name);
    std::string part;
    // Any empty, "." or ".." part refuses the name: "a//b" and "a/../b" both fail.
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..")
            return {};
    }
    // getline yields no empty part after a trailing slash, so that case is checked on its own.
    if (name.back() == '/')
        return {};
    return fsys::path(s.root) / "cloud" / name;
}

std::vector<std::pair<std::string, s32>> listCloud() {
    State& s = state();
    std::vector<std::pair<std::string, s32>> files;
    const fsys::path folder = fsys::path(s.root) / "cloud";
    std::error_code error;
    // Iteration stops at the first error and returns what was gathered; a missing folder gives an
    // empty list.
    for (auto it = fsys::recursive_directory_iterator(folder, error); !error && it != fsys::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string name = fsys::relative(it->path(), folder, error).generic_string();
        if (name.ends_with(kTempSuffix))
            continue; // a write under way or cut short
        files.emplace_back(name, static_cast<s32>(it->file_size(error)));
    }
    // Sorted by name, so an index means the same file between calls while the folder is unchanged.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Removing the object from the registry makes runCallbacks, which rechecks before each call, skip
// it.
CallbackBase::~CallbackBase() {
    unregisterCallback(this);
}

void registerCallback(CallbackBase* callback, s32 id) {
    if (!callback)
        return;
    State& s = state();
    std::lock_guard guard(s.lock);
    s.callbacks[callback] = id;
}

void unregisterCallback(CallbackBase* callback) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.callbacks.erase(callback);
}

// Once initialised, further calls succeed at once without reloading; error is cleared first in
// every case.
bool init(const std::string& root, std::string* error) {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (error)
        error->clear();
    if (s.initialized)
        return true;
    s.root = root.empty() ? getDefaultRoot() : root;
    if (s.root.empty()) {
        if (error)
            *error = folders::getDataHome().error;
        return false;
    }
    const std::string cloud = (fsys::path(s.root) / "cloud").string() + "/";
    std::string reason;
    if (!folders::makeFolders(cloud, &reason)) {
        if (error)
            *error = folders::saveFolderError(cloud, reason);
        return false;
    }
    // Failures and held files start afresh with each initialisation.
    s.heldFiles.clear();
    s.fileFailures.clear();
    // When the settings say not running, init fails before stats are loaded and the state stays
    // uninitialised.
    if (!loadSettings(s))
        return false;
    loadStats(s);
    // Payloads posted before initialisation are dropped.
    s.queue.clear();
    s.overlayEnabled = false;
    s.lastOverlayPage.clear();
    s.initialized = true;
    return true;
}

// Loaded settings, stats and held files stay in memory until the next init replaces them.
void shutdown() {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.initialized = false;
    s.queue.clear();
}

// Only the temporary leftovers of the two own files are removed; cloud files are untouched.
void removeOwnFileLeftovers(const std::string& root) {
    if (root.empty())
        return;
    for (const char* name : {"online_settings.json", "stats.json"}) {
        std::error_code ignored;
        fsys::remove((fsys::path(root) / name).concat(kTempSuffix), ignored);
    }
}

// The swap hands the list over and leaves it empty, so each failure is delivered once.
std::vector<OwnFileFailure> takeFileFailures() {
    State& s = state();
    std::lock_guard guard(s.lock);
    std::vector<OwnFileFailure> failures;
    failures.swap(s.fileFailures);
    return failures;
}

bool isInitialized() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.initialized;
}

// The queue is taken under the lock and delivered outside it, so handlers may call back into this
// module; anything they post waits for the next run.
void runCallbacks() {
    State& s = state();
    std::vector<QueuedCallback> queue;
    {
        std::lock_guard guard(s.lock);
        if (!s.initialized)
            return;
        queue.swap(s.queue);
    }
    for (const QueuedCallback& item : queue) {
        // A handler may register or unregister callbacks: look each one up
        // again before calling it.
        std::vector<CallbackBase*> targets;
        {
            std::lock_guard guard(s.lock);
            // Targets come out in the map's pointer order, not in registration order.
            for (const auto& [callback, id] : s.callbacks)
                if (id == item.id)
                    targets.push_back(callback);
        }
        for (CallbackBase* callback : targets) {
            {
                std::lock_guard guard(s.lock);
                auto it = s.callbacks.find(callback);
                if (it == s.callbacks.end() || it->second != item.id)
                    continue;
            }
            // The payload lives as long as the queued item, so the pointer stays valid for the
            // whole call.
            callback->run(item.payload.get());
        }
    }
}

// Each accessor returns null before init and after shutdown.
#define ONLINE_INTERFACE(name, object)                                                                         \
    name* object() {                                                                                           \
        return isInitialized() ? &the##name : nullptr;                                                         \
    }
ONLINE_INTERFACE(User, user)
ONLINE_INTERFACE(Friends, friends)
ONLINE_INTERFACE(Utils, utils)
ONLINE_INTERFACE(Apps, apps)
ONLINE_INTERFACE(UserStats, userStats)
ONLINE_INTERFACE(RemoteStorage, remoteStorage)
#undef ONLINE_INTERFACE

std::string getDefaultRoot() {
    // An empty result makes init fail with the data-home error.
    const std::string data = folders::getDataHome().path;
    return data.empty() ? std::string() : data + "Quorrin/Online/";
}

namespace {
std::string& miniDumpComment() {
    static std::string comment;
    return comment;
}
} // namespace

void setMiniDumpComment(const std::string& comment) { miniDumpComment() = comment; }

// exceptionInfo must point to a CrashReport; the copy gets the signal and build id, and success
// means writeCrashDump returned a non-empty result.
bool writeMiniDump(u32 exceptionCode, const void* exceptionInfo, u32 buildId) {
    if (!exceptionInfo)
        return false;
    platform::crash::CrashReport report = *static_cast<const platform::crash::CrashReport*>(exceptionInfo);
    report.crash.signal = static_cast<s32>(exceptionCode);
    report.identity.versionNumber = static_cast<s32>(buildId);
    return !platform::crash::writeCrashDump(report.crash, report.identity, miniDumpComment()).empty();
}

void sleepMilliseconds(u32 milliseconds) {
    // The function is copied under the lock and run outside it, so a sleep does not hold the lock.
    std::function<void(u32)> sleep;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        sleep = s.sleep;
    }
    if (sleep)
        sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setSleepFunction(std::function<void(u32)> sleep) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.sleep = std::move(sleep);
}

// User and friends.

bool User::isLoggedOn() const {
    return isInitialized();
}

u64 User::getUserId() const {
    // Individual-account ids start here; the local account's uid tells users apart.
    return 76561197960265728ULL + static_cast<u64>(getuid());
}

std::string Friends::getPersonaName() const {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.personaName;
}

s32 Friends::getGroupCount() const {
    State& s = state();
    std::lock_guard guard(s.lock);
    return static_cast<s32>(s.groups.size());
}

u64 Friends::getGroupByIndex(s32 index) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Out-of-range indexes give 0.
    if (index < 0 || index >= static_cast<s32>(s.groups.size()))
        return 0;
    return s.groups[static_cast<size_t>(index)];
}

// Only records the page; no overlay callback is posted and the enabled flag is unchanged.
void Friends::activateGameOverlay(const std::string& page) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.lastOverlayPage = page;
}

void Friends::activateGameOverlayToWebPage(const std::string& url) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.lastOverlayPage = url;
}

bool Friends::joinGroup(u64 groupId) {
    if (groupId == 0)
        return false;
    State& s = state();
    bool written = false;
    {
        std::lock_guard guard(s.lock);
        // Before init nothing changes and no callbacks are posted.
        if (!s.initialized)
            return false;
        // The in-memory list gains the id even when the file cannot be written; a known id is not
        // added twice.
        if (std::find(s.groups.begin(), s.groups.end(), groupId) == s.groups.end())
            s.groups.push_back(groupId);
        // The file keeps everything else it holds; a damaged one is moved
        // aside, and one that cannot be read is left alone.
        const fsys::path path = fsys::path(s.root) / "online_settings.json";
        Json::Value json;
        const FileRead read = readJson(path, json);
        if (read != FileRead::UNREADABLE) {
            // A missing or moved-aside file is rebuilt from the current name and language.
            if (read != FileRead::OK) {
                json = Json::Value(Json::objectValue);
                json["persona_name"] = s.personaName;
                json["language"] = s.language;
                json["running"] = true;
            }
            Json::Value& groups = json["groups"];
            if (!groups.isArray())
                groups = Json::Value(Json::arrayValue);
            bool listed = false;
            for (const Json::Value& group : groups) {
                u64 id = 0;
                // Parsed ids are compared, so a string "123" and the number 123 count as the same
                // group.
                listed = listed || (parseGroupId(group, id) && id == groupId);
            }
            if (!listed)
                groups.append(Json::UInt64(groupId));
            written = writeJson(path, json);
        }
    }
    // Open then close is posted whether or not the file was written.
    post(CALLBACK_GAME_OVERLAY_ACTIVATED, GameOverlayActivated{1});
    post(CALLBACK_GAME_OVERLAY_ACTIVATED, GameOverlayActivated{0});
    // False for a held or unwritable file even though the in-memory list changed.
    return written;
}

u32 Utils::getAppId() const {
    return APP_ID;
}

bool Utils::isOverlayEnabled() const {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.overlayEnabled;
}

std::string Apps::getCurrentGameLanguage() const {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.language;
}

// Statistics and achievements.

bool UserStats::requestCurrentStats() {
    if (!isInitialized())
        return false;
    // Success is immediate; the callback arrives at the next runCallbacks.
    post(CALLBACK_USER_STATS_RECEIVED, UserStatsReceived{APP_ID, RESULT_OK, theUser.getUserId()});
    return true;
}

namespace {

// Copies a field of the named stat into *value; false for an unknown stat or
// no value.
template <typename T, typename Field>
bool readStat(const std::string& name, T* value, Field field) {
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.stats.find(name);
    // An unknown name or a null pointer gives false and leaves *value alone.
    if (it == s.stats.end() || !value)
        return false;
    *value = field(it->second);
    return true;
}

// Stores both forms of a stat's value; false for an empty name.
bool writeStat(const std::string& name, bool isFloat, s32 intValue, f64 floatValue) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // A new name creates the stat.
    if (name.empty())
        return false;
    Stat& stat = s.stats[name];
    stat.isFloat = isFloat;
    stat.intValue = intValue;
    stat.floatValue = floatValue;
    return true;
}

} // namespace

bool UserStats::getStat(const std::string& name, s32* value) const {
    return readStat(name, value, [](const Stat& stat) { return stat.intValue; });
}

// For an integer stat floatValue mirrors the integer, so this read works for both kinds.
bool UserStats::getStat(const std::string& name, f32* value) const {
    return readStat(name, value, [](const Stat& stat) { return static_cast<f32>(stat.floatValue); });
}

bool UserStats::setStat(const std::string& name, s32 value) {
    return writeStat(name, false, value, value);
}

bool UserStats::setStat(const std::string& name, f32 value) {
    // The integer form truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return writeStat(name, true, static_cast<s32>(value), value);
}

bool UserStats::updateAvgRateStat(const std::string& name, f32 countThisSession, f64 sessionLength) {
    // !(x > 0) also refuses a NaN length.
    if (name.empty() || !(sessionLength > 0))
        return false;
    State& s = state();
    std::lock_guard guard(s.lock);
    Stat& stat = s.stats[name];
    const f64 rate = countThisSession / sessionLength;
    // A plain running average of the session rates.
    stat.floatValue = stat.isFloat ? (stat.floatValue + rate) / 2 : rate;
    stat.isFloat = true;
    stat.intValue = static_cast<s32>(stat.floatValue);
    return true;
}

bool UserStats::getAchievement(const std::string& name, bool* achieved) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.achievements.find(name);
    if (it == s.achievements.end() || !achieved)
        return false;
    *achieved = it->second.achieved;
    return true;
}

bool UserStats::setAchievement(const std::string& name) {
    if (name.empty())
        return false;
    State& s = state();
    std::lock_guard guard(s.lock);
    // An unknown name creates an achievement with no display text; storeStats reports it once it
    // is stored.
    s.achievements[name].achieved = true;
    return true;
}

std::string UserStats::getAchievementDisplayAttribute(const std::string& name, const std::string& key) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    auto it = s.achievements.find(name);
    // A missing display name falls back to the achievement's own name; keys other than "name" and
    // "desc" give "".
    if (key == "name")
        return it != s.achievements.end() && !it->second.name.empty() ? it->second.name : name;
    if (key == "desc" && it != s.achievements.end())
        return it->second.desc;
    return {};
}

bool UserStats::storeStats() {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (!s.initialized)
        return false;
    // On failure storedAchieved is left as it was, so a later successful store still reports newly
    // earned achievements.
    if (!saveStats(s)) {
        post(CALLBACK_USER_STATS_STORED, UserStatsStored{APP_ID, RESULT_FAIL});
        return false;
    }
    post(CALLBACK_USER_STATS_STORED, UserStatsStored{APP_ID, RESULT_OK});
    for (auto& [name, a] : s.achievements) {
        if (a.achieved && !a.storedAchieved)
            post(CALLBACK_USER_ACHIEVEMENT_STORED, UserAchievementStored{APP_ID, name});
        a.storedAchieved = a.achieved;
    }
    return true;
}

// Remote storage.

namespace {

// Records the outcome of a remote-storage call for getLastError.
template <typename Result>
Result storageResult(Result result, int error) {
    // Records the errno even on success, where it is 0, so getLastError always describes the
    // latest call.
    state().lastStorageError = error;
    return result;
}

} // namespace

bool RemoteStorage::fileWrite(const std::string& name, const void* data, s32 size) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Every requested size is recorded before any check, for tests to inspect.
    s.faults.writeSizes.push_back(size);
    // failWrites is shared with fileRename: each injected failure consumes one count from either
    // call.
    if (s.faults.failWrites > 0) {
        --s.faults.failWrites;
        return storageResult(false, s.faults.error);
    }
    fsys::path path = cloudPath(name);
    // Size 0 with null data is allowed and writes an empty file.
    if (path.empty() || size < 0 || (size > 0 && !data))
        return storageResult(false, EINVAL);
    int error = 0;
    const bool written = writeAtomically(path, data, static_cast<size_t>(size), &error);
    return storageResult(written, error);
}

s32 RemoteStorage::fileRead(const std::string& name, void* buffer, s32 size) {
    State& s = state();
    std::lock_guard guard(s.lock);
    ++s.faults.readCalls;
    // An empty readName applies read faults to every name.
    const bool faulty = s.faults.readName.empty() || s.faults.readName == name;
    if (faulty && s.faults.failReads > 0) {
        --s.faults.failReads;
        return storageResult(0, s.faults.error);
    }
    // A short read halves the requested size.
    if (faulty && s.faults.shortReads > 0 && size > 1) {
        --s.faults.shortReads;
        size /= 2;
    }
    fsys::path path = cloudPath(name);
    if (path.empty() || !buffer || size <= 0)
        return storageResult(0, EINVAL);
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return storageResult(0, errno != 0 ? errno : EIO);
    errno = 0;
    // At most size bytes are read; a longer file is silently cut to the buffer and the count
    // returned is size.
    const size_t count = std::fread(buffer, 1, static_cast<size_t>(size), file);
    // A short count without an error: the file is shorter than asked for.
    const int error = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    return storageResult(error != 0 ? 0 : static_cast<s32>(count), error);
}

bool RemoteStorage::fileRename(const std::string& from, const std::string& to) {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (s.faults.failWrites > 0) {
        --s.faults.failWrites;
        return storageResult(false, s.faults.error);
    }
    const fsys::path source = cloudPath(from), destination = cloudPath(to);
    if (source.empty() || destination.empty())
        return storageResult(false, EINVAL);
    std::error_code error;
    // Only a regular file can be renamed; a missing source gives ENOENT.
    if (!fsys::is_regular_file(source, error))
        return storageResult(false, error ? error.value() : ENOENT);
    fsys::create_directories(destination.parent_path(), error);
    if (error)
        return storageResult(false, error.value());
    platform::crash::holdIfFaulted();
    // An existing destination is replaced, as rename does on POSIX.
    if (std::rename(source.c_str(), destination.c_str()) != 0)
        return storageResult(false, errno != 0 ? errno : EIO);
    return storageResult(true, 0);
}

// Records no last error; false for a rejected name, a missing or non-regular file, or a failed
// removal.
bool RemoteStorage::fileDelete(const std::string& name) {
    platform::crash::holdIfFaulted();
    fsys::path path = cloudPath(name);
    std::error_code error;
    return !path.empty() && fsys::is_regular_file(path, error) && fsys::remove(path, error);
}

namespace {

// stat of a cloud file, or the injected failure of a look at it: 0 or an errno.
int lookAt(State& s, const std::string& name, const fsys::path& path, struct stat& info) {
    // passLooks lets that many looks succeed before the failing ones, and only while failLooks is
    // positive.
    testing::RemoteStorageFaults& faults = s.faults;
    if (faults.failLooks > 0 && (faults.readName.empty() || faults.readName == name)) {
        if (faults.passLooks > 0) {
            --faults.passLooks;
        } else {
            --faults.failLooks;
            return faults.error;
        }
    }
    return ::stat(path.c_str(), &info) == 0 ? 0 : errno != 0 ? errno : EIO;
}

} // namespace

bool RemoteStorage::fileExists(const std::string& name) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    fsys::path path = cloudPath(name);
    struct stat info {};
    // Lookup failures and directories both read as absent.
    return !path.empty() && lookAt(s, name, path, info) == 0 && S_ISREG(info.st_mode);
}

FileLook RemoteStorage::lookAtFile(const std::string& name) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    fsys::path path = cloudPath(name);
    if (path.empty())
        return storageResult(FileLook::MISSING, EINVAL);
    struct stat info {};
    const int error = lookAt(s, name, path, info);
    if (error == 0 && S_ISREG(info.st_mode))
        return storageResult(FileLook::FOUND, 0);
    // Something other than a file under the name cannot be read as one, as
    // with the stand-in's own files.
    if (error == 0)
        return storageResult(FileLook::FAILED, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Only ENOENT and ENOTDIR mean missing; any other failure is FAILED with its errno.
    return storageResult(meansNoFile(error) ? FileLook::MISSING : FileLook::FAILED, error);
}

s32 RemoteStorage::getFileSize(const std::string& name) const {
    State& s = state();
    std::lock_guard guard(s.lock);
    fsys::path path = cloudPath(name);
    if (path.empty())
        return storageResult(0, EINVAL);
    struct stat info {};
    if (const int error = lookAt(s, name, path, info); error != 0)
        return storageResult(0, error);
    if (!S_ISREG(info.st_mode))
        return storageResult(0, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Sizes are counted in s32: a larger file cannot be held.
    if (info.st_size > 0x7FFFFFFF)
        return storageResult(0, EFBIG);
    return storageResult(static_cast<s32>(info.st_size), 0);
}

s32 RemoteStorage::getLastError() const {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.lastStorageError;
}

// A rejected name gives an empty path.
std::string RemoteStorage::getDiskPath(const std::string& name) const {
    std::lock_guard guard(state().lock);
    return cloudPath(name).string();
}

// Seconds since the epoch, or 0 on failure; fault hooks and the last error are not involved.
s64 RemoteStorage::getFileTimestamp(const std::string& name) const {
    fsys::path path = cloudPath(name);
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<s64>(info.st_mtime);
}

// Each call rescans the folder.
s32 RemoteStorage::getFileCount() const {
    return static_cast<s32>(listCloud().size());
}

// An out-of-range index gives an empty name and a size of 0.
std::string RemoteStorage::getFileNameAndSize(s32 index, s32* size) const {
    auto files = listCloud();
    if (index < 0 || index >= static_cast<s32>(files.size())) {
        if (size)
            *size = 0;
        return {};
    }
    if (size)
        *size = files[static_cast<size_t>(index)].second;
    return files[static_cast<size_t>(index)].first;
}

// Test hooks.

namespace testing {

// Handed out by reference without the lock; tests set faults between calls.
RemoteStorageFaults& remoteStorageFaults() {
    return state().faults;
}

void setOverlayEnabled(bool enabled) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.overlayEnabled = enabled;
}

void setGroups(std::vector<u64> groups) {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.groups = std::move(groups);
}

// Posts the event only; the enabled flag is not changed.
void openOverlay() {
    post(CALLBACK_GAME_OVERLAY_ACTIVATED, GameOverlayActivated{1});
}

void closeOverlay() {
    post(CALLBACK_GAME_OVERLAY_ACTIVATED, GameOverlayActivated{0});
}

std::string lastOverlayPage() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.lastOverlayPage;
}

void postUserStatsReceived(const UserStatsReceived& payload) {
    post(CALLBACK_USER_STATS_RECEIVED, payload);
}

void postUserStatsStored(const UserStatsStored& payload) {
    post(CALLBACK_USER_STATS_STORED, payload);
}

} // namespace testing

} // namespace platform::online
