#pragma once
// A list file: entries separated by line feeds, carriage returns or commas,
// empty entries dropped, no other trimming. Read from the data file system.
#include <string>
#include <utility>
#include <vector>

#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::code {

class TextList {
public:
    // Opens path on file system 0 and indexes it. cached keeps the text in
    // memory and closes the file; otherwise entries are read on demand.
    TextList(const std::string& path, bool cached);
    // A copy opens and indexes the same path again.
    TextList(const TextList& other);
    TextList& operator=(const TextList& other);
    ~TextList() = default;

    // "" for an index out of range or when the file is not open.
    std::string getEntry(s32 index) const;
    std::u16string getEntryWide(s32 index) const;
    // Index of the first entry equal to text, or -1.
    s32 find(const std::string& text) const;
    s32 findWide(const std::u16string& text) const;
    s32 getCount() const { return static_cast<s32>(entries_.size()); }

private:
    void load();

    std::vector<std::pair<s32, s32>> entries_;  // offset, length
    fs::FilePtr file_;
    std::string path_;
    std::string text_;
    bool cached_;
};

} // namespace qx::code
