#pragma once
// A save file system that hands every call to a memory one behind it; a
// test derives from it and overrides the calls it makes fail.
#include <memory>
#include <string>

#include "qx/fs/FileSystem.h"
#include "qx/fs/MemoryFileSystem.h"

namespace qx::test {

class ForwardingFileSystem : public qx::fs::FileSystem {
public:
    explicit ForwardingFileSystem(std::shared_ptr<qx::fs::MemoryFileSystem> inner)
        : FileSystem(qx::fs::SAVE_FILE_SYSTEM), inner_(std::move(inner)) {}

    bool open(const qx::fs::FilePtr& f, const std::string& p, s32 m) override { return inner_->open(f, p, m); }
    bool close(qx::fs::File* f) override { return inner_->close(f); }
    s32 read(const qx::fs::FilePtr& f, void* b, s32 n) override { return inner_->read(f, b, n); }
    s32 write(const qx::fs::FilePtr& f, const void* b, s32 n) override { return inner_->write(f, b, n); }
    bool seek(const qx::fs::FilePtr& f, s32 o, s32 w) override { return inner_->seek(f, o, w); }
    s32 getPosition(const qx::fs::FilePtr& f) override { return inner_->getPosition(f); }
    s32 getLength(const qx::fs::FilePtr& f) override { return inner_->getLength(f); }
    bool fileExists(const std::string& p) override { return inner_->fileExists(p); }
    bool destroyFile(const std::string& p) override { return inner_->destroyFile(p); }
    bool moveFile(const std::string& s, const std::string& d, bool f) override { return inner_->moveFile(s, d, f); }

protected:
    std::shared_ptr<qx::fs::MemoryFileSystem> inner_;
};

} // namespace qx::test
