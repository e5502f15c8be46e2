/*
 * Builds an index of non-empty entries, as offset and length into the file's bytes, each time the
 * list is constructed or assigned. Cached lists then keep the bytes, and uncached ones keep the
 * open file and read each entry back by seeking. A copy reopens the path and does not share the
 * handle, so each copy has its own file position. A file that cannot be opened is reported, and
 * the list stays empty.
 */
#include "qx/code/TextList.h"

#include <algorithm>

#include "qx/code/Buffer.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/str/Utf.h"

namespace qx::code {

TextList::TextList(const std::string& path, bool cached) : path_(path), cached_(cached) {
    load();
}

TextList::TextList(const TextList& other) : path_(other.path_), cached_(other.cached_) {
    load();
}

TextList& TextList::operator=(const TextList& other) {
    if (this != &other) {
        // load only appends, so the old entries and storage must be dropped first.
        entries_.clear();
        file_.reset();
        text_.clear();
        path_ = other.path_;
        cached_ = other.cached_;
        load();
    }
    return *this;
}

void TextList::load() {
    fs::FilePtr file = fs::open(path_, fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    if (!file) {
        fs::reportMissingDataFile(path_);
        return;
    }
    std::string bytes;
    const s32 length = file->getLength();
    if (length > 0) {
        bytes.resize(static_cast<std::size_t>(length));
        // Shrinks to what read actually returned, with a negative result counted as 0 bytes, so no
        // entry is indexed past the bytes read.
        bytes.resize(static_cast<std::size_t>(std::max(0, file->read(bytes.data(), length))));
    }

    s32 start = 0;
    const s32 size = static_cast<s32>(bytes.size());
    // Running up to i == size closes the last entry when there is no trailing separator. For
    // example, "a,,b" gives (0,1) and (3,1).
    for (s32 i = 0; i <= size; ++i) {
        if (i == size || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == ',') {
            if (i > start)
                entries_.emplace_back(start, i - start);
            start = i + 1;
        }
    }

    if (cached_)
        text_ = std::move(bytes);
    else
        file_ = std::move(file);
}

std::string TextList::getEntry(s32 index) const {
    if (index < 0 || index >= getCount())
        return {};
    const auto [offset, length] = entries_[static_cast<std::size_t>(index)];
    if (cached_)
        return text_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    // Each uncached read seeks first, because the kept handle is left wherever the previous read
    // ended.
    if (!file_ || !file_->seek(offset, fs::ORIGIN_BEGIN))
        return {};
    std::string entry(static_cast<std::size_t>(length), '\0');
    entry.resize(static_cast<std::size_t>(std::max(0, file_->read(entry.data(), length))));
    return entry;
}

std::u16string TextList::getEntryWide(s32 index) const {
    return str::widen(getEntry(index));
}

s32 TextList::find(const std::string& text) const {
    for (s32 i = 0; i < getCount(); ++i) {
        if (getEntry(i) == text)
            return i;
    }
    return -1;
}

s32 TextList::findWide(const std::u16string& text) const {
    return find(str::narrow(text));
}

} // namespace qx::code
