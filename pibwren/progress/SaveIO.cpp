#include "pibwren/progress/SaveIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pibwren/loc/StringTables.h"
#include "platform/host/MessageBox.h"
#include "platform/online/Online.h"
#include "qx/app/Application.h"
#include "qx/fs/FileFunctions.h"
#include "qx/json/BinaryJson.h"
#include "qx/loc/LocStr.h"
#include "qx/str/StringFormatter.h"
#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"

namespace pibwren::progress {

namespace {

using Name = std::pair<s32, std::string>; // file system, path

struct ReadFailure {
    std::string path;
    s32 error;
};

struct RunState {
    std::set<Name> held;                  // unusable files that could not be moved aside
    std::set<Name> unreadableFolders;     // folders with a file that could not be read
    std::set<Name> toldUnreadable;        // files the player was told about
    std::vector<ReadFailure> untold;      // files not yet told about
    std::set<Name> toldWriteFolders;      // folders whose failed save was told
};

RunState& run() {
    static RunState state;
    return state;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isFolderHeld(const std::string& path) {
    return run().unreadableFolders.count({getSaveFileSystemId(), folderOf(path)}) != 0;
}

// A text of the save boxes: the menu sheet's, in the game's language, else
// the English one given here (before the sheets are loaded).
std::string say(const char* key, const char* english) {
    if (const qx::loc::LocStr* sheet = loc::getStringTable(loc::TABLE_MENU)) {
        const std::u16string text = sheet->getString(key);
        if (!text.empty())
            return qx::str::utf16ToUtf8(text);
    }
    return english;
}

// The text with $VAR1$, $VAR2$, ... filled in order.
std::string fill(const std::string& format, std::initializer_list<std::string> values) {
    qx::str::StringFormatter formatter(qx::str::utf8ToUtf16(format), true);
    for (const std::string& value : values)
        formatter << value;
    return qx::str::utf16ToUtf8(formatter.getResult());
}

// The words for what each file of a profile folder holds, in the order a
// box lists them; the main file (".sav") is every name no later entry ends.
struct FileWords {
    const char* suffix;
    const char* key;
    const char* english;
};
constexpr FileWords PROFILE_FILES[] = {
    {".sav", "SAVE_FILE_PROGRESS", "your progress"},
    {"_extra.sav", "SAVE_FILE_OPTIONS", "your options"},
    {"_keybindings.sav", "SAVE_FILE_KEYS", "your key bindings"},
    {"_sunspots.sav", "SAVE_FILE_SUNSPOTS", "the sun spots you found"},
    {"_wintersale.sav", "SAVE_FILE_SNOWSPOTS", "the snow spots you found"},
};

const FileWords& profileFileOf(const std::string& path) {
    const FileWords* found = &PROFILE_FILES[0];
    for (const FileWords& words : PROFILE_FILES)
        if (qx::str::endsWith(path, words.suffix))
            found = &words;
    return *found;
}

bool isSharedRecord(const std::string& path) { return qx::str::endsWith(path, "global.sav"); }

// What a save file holds, in the player's words. The shared record names
// the profile chosen last when it is read, and the profile the game starts
// with when it is written: the game writes it at start-up too, when the
// player has chosen nothing.
std::string describeFile(const std::string& path, bool writing) {
    if (isSharedRecord(path))
        return writing ? say("SAVE_FILE_STARTING", "the profile the game starts with")
                       : say("SAVE_FILE_CHOSEN", "the profile you chose last");
    const FileWords& words = profileFileOf(path);
    return say(words.key, words.english);
}

// "a", "a and b", "a, b and c", ...
std::string joinList(const std::vector<std::string>& items) {
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0)
            list = items[0];
        else if (i + 1 == items.size())
            list = fill(say("SAVE_LIST_LAST", "$VAR1$ and $VAR2$"), {list, items[i]});
        else
            list += ", " + items[i];
    }
    return list;
}

std::string capitalized(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string diskFolderOf(const std::string& path) {
    return folderOf(qx::fs::getDiskPath(path, getSaveFileSystemId()));
}

std::string reasonOf(s32 error) { return std::strerror(error != 0 ? error : EIO); }

void show(const std::string& title, const std::string& text) {
    // A box without an owner: SDL cannot show one owned by the game's
    // window on every desktop.
    platform::host::showMessageBox(nullptr, title, qx::str::wrapLines(text, platform::host::MESSAGE_BOX_LINE_CHARS));
}

// The first failed save in each folder is told, once a run: another folder
// may be another profile's. As later failures there are not told, the box
// also names what else the folder keeps.
void reportWriteFailure(const std::string& path) {
    if (!run().toldWriteFolders.insert({getSaveFileSystemId(), folderOf(path)}).second)
        return;
    const s32 error = qx::fs::getLastError(getSaveFileSystemId());
    std::string text =
        capitalized(fill(say("SAVE_WRITE_TEXT", "$VAR1$ could not be saved in the folder\n$VAR2$\n($VAR3$)."),
                         {describeFile(path, true), diskFolderOf(path), reasonOf(error)})) +
        "\n";
    if (!isSharedRecord(path)) {
        std::vector<std::string> others;
        for (const FileWords& words : PROFILE_FILES)
            if (&words != &profileFileOf(path))
                others.push_back(say(words.key, words.english));
        text += fill(say("SAVE_WRITE_OTHERS", "If $VAR1$ cannot be saved there either, the game does not say so again."),
                     {joinList(others)}) +
                "\n";
    }
    show(say("SAVE_WRITE_TITLE", "Progress cannot be saved"),
         text + say("SAVE_WRITE_GOES_ON", "The game goes on, but what it cannot save is lost when it ends."));
}

void noteReadFailure(const std::string& path, s32 error) {
    RunState& state = run();
    const s32 id = getSaveFileSystemId();
    state.unreadableFolders.insert({id, folderOf(path)});
    if (state.toldUnreadable.insert({id, path}).second)
        state.untold.push_back({path, error});
}

// Names (per file system) whose unusable file could not be moved aside.
std::set<Name>& heldNames() { return run().held; }

// A held name becomes free once its file is gone or has been moved aside.
// A file that cannot even be looked at is unreadable (its folder is held).
bool releaseHold(const std::string& path) {
    const s32 id = getSaveFileSystemId();
    auto& held = heldNames();
    const auto key = std::make_pair(id, path);
    if (!held.count(key))
        return true;
    s32 error = 0;
    const qx::fs::FileLook look = qx::fs::lookAtFile(path, id, &error);
    if (look == qx::fs::FileLook::FAILED) {
        noteReadFailure(path, error);
        return false;
    }
    if (look == qx::fs::FileLook::FOUND && !qx::fs::moveFile(path, path + ".damaged", false, id))
        return false;
    held.erase(key);
    return true;
}

std::string sideName(const std::string& path) { return path + ".new"; }

// Opens an existing file for reading: MISSING, OK (file set), DAMAGED when
// the file system refuses it for its size, else UNREADABLE (error set). A
// file that cannot even be looked at is UNREADABLE, never MISSING: only "no
// such file" may be started afresh.
ReadResult openForReading(const std::string& path, qx::fs::FilePtr& file, s32& error) {
    const s32 id = getSaveFileSystemId();
    switch (qx::fs::lookAtFile(path, id, &error)) {
    case qx::fs::FileLook::MISSING:
        return ReadResult::MISSING;
    case qx::fs::FileLook::FAILED:
        return ReadResult::UNREADABLE;
    case qx::fs::FileLook::FOUND:
        break;
    }
    file = qx::fs::open(path, qx::fs::MODE_READ, id);
    if (file)
        return ReadResult::OK;
    error = qx::fs::getLastError(id);
    return error == EFBIG ? ReadResult::DAMAGED : ReadResult::UNREADABLE;
}

ReadResult readWhole(const std::string& path, std::string& bytes, s32& error) {
    bytes.clear();
    qx::fs::FilePtr file;
    const ReadResult opened = openForReading(path, file, error);
    if (opened != ReadResult::OK)
        return opened;
    const s32 length = qx::fs::getLength(file);
    bytes.resize(static_cast<size_t>(std::max(length, 0)));
    if (length < 0 || (length > 0 && qx::fs::read(file, bytes.data(), length) != length)) {
        bytes.clear();
        error = EIO; // cut short
        return ReadResult::UNREADABLE;
    }
    return ReadResult::OK;
}

ReadResult readJson(const std::string& path, Json::Value& value, const char (&signature)[4], u32 version,
                    s32& error) {
    qx::fs::FilePtr file;
    const ReadResult opened = openForReading(path, file, error);
    if (opened != ReadResult::OK)
        return opened;
    return qx::json::loadBinaryJson(&value, file, signature, 4, version) ? ReadResult::OK : ReadResult::DAMAGED;
}

// Writes the side file with write, checks it with check and moves it over
// path. Nothing in a folder held after a failed read; any other failure is
// told (once a run).
template <typename Write, typename Check>
bool commitThroughSideFile(const std::string& path, Write write, Check check) {
    if (path.empty() || isFolderHeld(path))
        return false;
    if (!releaseHold(path)) {
        if (isFolderHeld(path))
            tellReadFailures();
        else
            reportWriteFailure(path);
        return false;
    }
    const s32 id = getSaveFileSystemId();
    const std::string side = sideName(path);
    bool ok = false;
    {
        qx::fs::FilePtr file = qx::fs::open(side, qx::fs::MODE_WRITE, id);
        if (file)
            ok = write(file) && qx::fs::flush(file);
    }
    ok = ok && check(side) && qx::fs::moveFile(side, path, false, id);
    if (!ok) {
        reportWriteFailure(path);
        qx::fs::destroyFile(side, id);
    }
    return ok;
}

} // namespace

s32 getSaveFileSystemId() {
    if (qx::app::Application* app = qx::app::Application::getInstance())
        return app->getSaveFileSystemId();
    return qx::fs::SAVE_FILE_SYSTEM;
}

bool saveFileExists(const std::string& path) { return qx::fs::fileExists(path, getSaveFileSystemId()); }

ReadResult readSaveFile(const std::string& path, std::string& bytes) {
    s32 error = 0;
    const ReadResult result = readWhole(path, bytes, error);
    if (result == ReadResult::UNREADABLE)
        noteReadFailure(path, error);
    return result;
}

bool commitSaveFile(const std::string& path, const std::string& bytes) {
    const s32 size = static_cast<s32>(bytes.size());
    return commitThroughSideFile(
        path,
        [&](const qx::fs::FilePtr& file) { return size == 0 || qx::fs::write(file, bytes.data(), size) == size; },
        [&](const std::string& side) {
            std::string written;
            s32 error = 0;
            return readWhole(side, written, error) == ReadResult::OK && written == bytes;
        });
}

bool commitJsonSaveFile(const std::string& path, const Json::Value& value, const char (&signature)[4], u32 version) {
    return commitThroughSideFile(
        path,
        [&](const qx::fs::FilePtr& file) {
            qx::json::saveBinaryJson(value, file, signature, 4, version);
            return true;
        },
        [&](const std::string& side) {
            Json::Value written;
            s32 error = 0;
            return readJson(side, written, signature, version, error) == ReadResult::OK && written == value;
        });
}

ReadResult readJsonSaveFile(const std::string& path, Json::Value& value, const char (&signature)[4], u32 version) {
    s32 error = 0;
    const ReadResult result = readJson(path, value, signature, version, error);
    if (result == ReadResult::UNREADABLE)
        noteReadFailure(path, error);
    return result;
}

void keepDamagedFile(const std::string& path) {
    const s32 id = getSaveFileSystemId();
    if (isFolderHeld(path))
        return;
    s32 error = 0;
    switch (qx::fs::lookAtFile(path, id, &error)) {
    case qx::fs::FileLook::MISSING:
        return;
    case qx::fs::FileLook::FAILED:
        noteReadFailure(path, error); // told with the other failures of the load
        return;
    case qx::fs::FileLook::FOUND:
        break;
    }
    if (qx::fs::moveFile(path, path + ".damaged", false, id))
        return;
    heldNames().insert({id, path});
    reportWriteFailure(path);
}

bool isHeld(const std::string& path) {
    return heldNames().count({getSaveFileSystemId(), path}) != 0 || isFolderHeld(path);
}

bool wasUnreadable(const std::string& path) {
    return run().toldUnreadable.count({getSaveFileSystemId(), path}) != 0;
}

void tellReadFailures() {
    std::vector<ReadFailure> untold;
    std::swap(untold, run().untold);
    // One paragraph per folder, naming what could not be read there.
    std::map<std::string, std::vector<ReadFailure>> byFolder;
    std::vector<std::string> order;
    for (const ReadFailure& failure : untold) {
        const std::string folder = diskFolderOf(failure.path);
        if (byFolder[folder].empty())
            order.push_back(folder);
        byFolder[folder].push_back(failure);
    }
    std::string text;
    for (const std::string& folder : order) {
        const std::vector<ReadFailure>& failures = byFolder[folder];
        std::vector<std::string> names;
        for (const ReadFailure& failure : failures)
            names.push_back(describeFile(failure.path, false));
        const std::string what = joinList(names);
        const bool one = failures.size() == 1;
        if (!text.empty())
            text += "\n\n";
        text += capitalized(fill(say("SAVE_READ_TEXT", "$VAR1$ could not be read from the folder\n$VAR2$\n($VAR3$)."),
                                 {what, folder, reasonOf(failures[0].error)})) +
                "\n" +
                (one ? say("SAVE_READ_KEPT_ONE", "It is left as it was, and nothing is saved in that folder until the "
                                                 "game is started again: the game goes on without it meanwhile.")
                     : say("SAVE_READ_KEPT_MANY", "They are left as they were, and nothing is saved in that folder "
                                                  "until the game is started again: the game goes on without them "
                                                  "meanwhile."));
    }
    if (!text.empty())
        show(say("SAVE_READ_TITLE", "Saved progress cannot be read"), text);
}

void tellOnlineFileFailures() {
    std::string text;
    for (const platform::online::OwnFileFailure& failure : platform::online::takeFileFailures()) {
        const std::string what = failure.name == "stats.json"
                                     ? say("ONLINE_FILE_STATS", "your statistics and achievements")
                                     : say("ONLINE_FILE_SETTINGS", "your online settings");
        const std::string format = failure.movingAside
                                       ? say("ONLINE_MOVE_TEXT", "$VAR1$ could not be moved aside from\n$VAR2$\n($VAR3$).")
                                       : say("ONLINE_READ_TEXT", "$VAR1$ could not be read from\n$VAR2$\n($VAR3$).");
        if (!text.empty())
            text += "\n\n";
        text += capitalized(fill(format, {what, failure.path, reasonOf(failure.error)})) + "\n" +
                say("ONLINE_READ_KEPT", "It is left as it was and is not saved until the game is started again; the "
                                        "game uses the defaults meanwhile.");
    }
    if (!text.empty())
        show(say("ONLINE_READ_TITLE", "Online files cannot be read"), text);
}

void startNewRun() { run() = RunState(); }

namespace {
bool gSaveFolderLocked = false;
} // namespace

void setSaveFolderLocked(bool locked) { gSaveFolderLocked = locked; }

bool isSaveFolderLocked() { return gSaveFolderLocked; }

void removeSaveLeftovers(const std::vector<std::string>& paths) {
    const s32 id = getSaveFileSystemId();
    for (const std::string& path : paths) {
        const std::string side = sideName(path);
        qx::fs::destroyFile(side, id);
        if (const std::string temporary = qx::fs::getTemporaryName(side, id); !temporary.empty())
            qx::fs::destroyFile(temporary, id);
    }
}

} // namespace pibwren::progress
