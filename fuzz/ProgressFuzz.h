#pragma once
// Shared by the save-file harnesses: one progress store on a memory save file
// system, made on first use with profile slot 1 current, and the input put in
// place of one save file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pibwren/progress/Profiles.h"
#include "pibwren/utils/Paths.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"

inline pibwren::progress::ProgressStore& fuzzStore() {
    static const std::shared_ptr<qx::fs::MemoryFileSystem> saves = [] {
        pibwren::utils::initPaths();
        auto files = qx::fs::MemoryFileSystem::create(qx::fs::SAVE_FILE_SYSTEM);
        pibwren::progress::createProgressStore();
        pibwren::progress::selectProfile(1);
        return files;
    }();
    return *pibwren::progress::getProgressStore();
}

// The store, with the input as the only save file, at path. What earlier
// inputs made the store write is removed first, so every input is read as on
// a fresh start and a run does not depend on the inputs before it.
inline pibwren::progress::ProgressStore& putSave(const std::string& path, const uint8_t* data, size_t size) {
    pibwren::progress::ProgressStore& store = fuzzStore();
    auto* files = static_cast<qx::fs::MemoryFileSystem*>(qx::fs::getFileSystem(qx::fs::SAVE_FILE_SYSTEM));
    for (const std::string& old : files->filePaths())
        files->destroyFile(old);
    files->addFile(path, std::string(reinterpret_cast<const char*>(data), size));
    return store;
}

// For the harnesses of the other files: a store with no spots, so the spot
// files written back after a damaged input are empty lists, not the bulk of
// each run (the spot harness reads those files with every spot listed).
inline pibwren::progress::ProgressStore& withoutSpots(pibwren::progress::ProgressStore& store) {
    store.sunSpots.clear();
    store.snowSpots.clear();
    return store;
}
