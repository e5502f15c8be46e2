#include "pibwren/progress/SaveIO.h"

#include <set>
#include <utility>

#include "qx/app/Application.h"
#include "qx/fs/FileFunctions.h"
#include "qx/json/BinaryJson.h"

namespace pibwren::progress {

namespace {

// Names (per file system) whose unusable file could not be moved aside.
std::set<std::pair<s32, std::string>>& heldNames() {
    static std::set<std::pair<s32, std::string>> held;
    return held;
}

// A held name becomes free once its file is gone or has been moved aside.
bool releaseHold(const std::string& path) {
    const s32 id = getSaveFileSystemId();
    auto& held = heldNames();
    const auto key = std::make_pair(id, path);
    if (!held.count(key))
        return true;
    if (qx::fs::fileExists(path, id) && !qx::fs::moveFile(path, path + ".damaged", false, id))
        return false;
    held.erase(key);
    return true;
}

std::string sideName(const std::string& path) { return path + ".new"; }

// Writes the side file with write, checks it with check and moves it over path.
template <typename Write, typename Check>
bool commitThroughSideFile(const std::string& path, Write write, Check check) {
    if (path.empty() || !releaseHold(path))
        return false;
    const s32 id = getSaveFileSystemId();
    const std::string side = sideName(path);
    bool ok = false;
    {
        qx::fs::FilePtr file = qx::fs::open(side, qx::fs::MODE_WRITE, id);
        if (!file)
            return false;
        ok = write(file) && qx::fs::flush(file);
    }
    ok = ok && check(side) && qx::fs::moveFile(side, path, false, id);
    if (!ok)
        qx::fs::destroyFile(side, id);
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
    bytes.clear();
    const s32 id = getSaveFileSystemId();
    if (!qx::fs::fileExists(path, id))
        return ReadResult::MISSING;
    qx::fs::FilePtr file = qx::fs::open(path, qx::fs::MODE_READ, id);
    if (!file)
        return ReadResult::UNREADABLE;
    const s32 length = qx::fs::getLength(file);
    if (length < 0)
        return ReadResult::UNREADABLE;
    bytes.resize(static_cast<size_t>(length));
    if (length > 0 && qx::fs::read(file, bytes.data(), length) != length) {
        bytes.clear();
        return ReadResult::UNREADABLE;
    }
    return ReadResult::OK;
}

bool commitSaveFile(const std::string& path, const std::string& bytes) {
    const s32 size = static_cast<s32>(bytes.size());
    return commitThroughSideFile(
        path,
        [&](const qx::fs::FilePtr& file) { return size == 0 || qx::fs::write(file, bytes.data(), size) == size; },
        [&](const std::string& side) {
            std::string written;
            return readSaveFile(side, written) == ReadResult::OK && written == bytes;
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
            return readJsonSaveFile(side, written, signature, version) && written == value;
        });
}

bool readJsonSaveFile(const std::string& path, Json::Value& value, const char (&signature)[4], u32 version) {
    qx::fs::FilePtr file = qx::fs::open(path, qx::fs::MODE_READ, getSaveFileSystemId());
    return file && qx::json::loadBinaryJson(&value, file, signature, 4, version);
}

void keepDamagedFile(const std::string& path) {
    const s32 id = getSaveFileSystemId();
    if (!qx::fs::fileExists(path, id) || qx::fs::moveFile(path, path + ".damaged", false, id))
        return;
    heldNames().insert({id, path});
}

bool isHeld(const std::string& path) { return heldNames().count({getSaveFileSystemId(), path}) != 0; }

} // namespace pibwren::progress
