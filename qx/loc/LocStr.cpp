#include "qx/loc/LocStr.h"

#include "qx/math/hash/Hash.h"

#include <algorithm>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/str/Utf.h"

namespace qx::loc {

namespace {

// Every live sheet, in the order in which they were made. The list is made
// with the first sheet and freed with the last.
std::vector<LocStr*>* gSheets = nullptr;

u16 packCode(const std::string& code) {
    if (code.size() < 2)
        return 0;  // matches no language of a file
    return static_cast<u16>(static_cast<u8>(code[0]) | (static_cast<u8>(code[1]) << 8));
}

u16 readU16Or0(const fs::FilePtr& file) {
    u16 value = 0;
    if (!fs::readU16(file, &value))
        return 0;
    return value;
}

void skipText(const fs::FilePtr& file) {
    const u16 length = readU16Or0(file);
    fs::seek(file, 2 * s32(length), fs::ORIGIN_CURRENT);
}

} // namespace

u32 hashKey(const std::string& key) { return math::hash::Hash<32>::of(key) & 0x7FFFFFFF; }

LocStr::LocStr(const std::string& fileName, const std::string& language, bool keepIndex)
    : fileName_(fileName), keepIndex_(keepIndex) {
    if (fs::FilePtr file = fs::open(fileName_, fs::MODE_READ, fs::DATA_FILE_SYSTEM)) {
        u16 count = 0;
        if (fs::readU16(file, &count)) {
            for (u16 i = 0; i < count; ++i) {
                u16 code = 0;
                if (!fs::readU16(file, &code))
                    break;  // a list cut short keeps the codes read so far
                languages_.push_back(code);
            }
        }
    }
    if (!gSheets) {
        gSheets = new std::vector<LocStr*>();
        gSheets->reserve(16);
    }
    gSheets->push_back(this);
    setLanguage(isLanguageSupported(language) ? language : std::string("en"));
}

LocStr::~LocStr() {
    gSheets->erase(std::find(gSheets->begin(), gSheets->end(), this));
    if (gSheets->empty()) {
        delete gSheets;
        gSheets = nullptr;
    }
}

void deleteLocStr(LocStr* sheet) { delete sheet; }

void setLanguageForAll(const std::string& code) {
    if (!gSheets)
        return;
    const std::vector<LocStr*> sheets = *gSheets;
    for (LocStr* sheet : sheets)
        sheet->setLanguage(code);
}

bool LocStr::isLanguageSupported(const std::string& code) const {
    const u16 packed = packCode(code);
    return packed != 0 && std::find(languages_.begin(), languages_.end(), packed) != languages_.end();
}

void LocStr::setLanguage(const std::string& code) {
    const u16 packed = packCode(code);
    if (packed == 0 || packed == languageCode_)
        return;
    auto it = std::find(languages_.begin(), languages_.end(), packed);
    if (it == languages_.end())
        return;
    texts_.clear();
    index_.clear();
    languageIndex_ = static_cast<u16>(it - languages_.begin());
    languageCode_ = packed;
    readTexts();
}

void LocStr::readTexts() {
    fs::FilePtr file = fs::open(fileName_, fs::MODE_READ, fs::DATA_FILE_SYSTEM);
    if (!file) {
        fs::reportMissingDataFile(fileName_);
        return;
    }
    const s64 fileLength = fs::getLength(file);
    const u16 languageCount = readU16Or0(file);
    fs::seek(file, 2 * s32(languageCount), fs::ORIGIN_CURRENT);
    const u16 recordCount = readU16Or0(file);
    // Each record holds at least its hash and one length per language: counts
    // the file cannot hold are refused before any record is read (they would
    // otherwise cost a seek per language and record).
    const s64 listBytes = 4 + 2 * s64(languageCount);
    const s64 leastRecordBytes = 4 + 2 * s64(languageCount);
    if (fileLength < listBytes || s64(recordCount) * leastRecordBytes > fileLength - listBytes)
        return;
    std::vector<u16> units;
    for (u16 r = 0; r < recordCount; ++r) {
        u32 hash = 0;
        if (!fs::readU32(file, &hash))
            break;  // the file ends before the count does: no more records
        for (u16 l = 0; l < languageIndex_; ++l)
            skipText(file);
        const u16 length = readU16Or0(file);
        units.assign(length, 0);
        if (length > 0)
            fs::read(file, units.data(), 2 * s32(length));
        std::u16string text;
        for (u16 unit : units) {
            // Stored little-endian; the first zero unit ends the text.
            const u16 value = static_cast<u16>(reinterpret_cast<const u8*>(&unit)[0] |
                                               (reinterpret_cast<const u8*>(&unit)[1] << 8));
            if (value == 0)
                break;
            text += static_cast<char16_t>(value);
        }
        texts_.emplace(hash, std::move(text));  // the first record of a hash wins
        if (keepIndex_)
            index_.push_back(hash);
        for (u16 l = languageIndex_ + 1; l < languageCount; ++l)
            skipText(file);
    }
}

std::u16string LocStr::getErrorString() { return u"ERR"; }

std::string LocStr::getLanguage() const {
    if (languageCode_ == 0)
        return "";
    return std::string{static_cast<char>(languageCode_ & 0xFF), static_cast<char>(languageCode_ >> 8)};
}

std::pair<std::u16string, bool> LocStr::getStringByHash(u32 hash) const {
    auto it = texts_.find(hash);
    if (it == texts_.end())
        return {getErrorString(), false};
    return {it->second, true};
}

std::u16string LocStr::getString(const std::string& key) const {
    auto it = texts_.find(hashKey(key));
    if (it == texts_.end())
        return u"";
    if (!it->second.empty())
        return it->second;
    std::string marker;
    for (char c : getLanguage())
        marker += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return str::widen(marker + "<" + key + ">");
}

std::u16string LocStr::getStringByIndex(u32 index) const {
    if (!keepIndex_ || index >= index_.size())
        return getErrorString();
    return getStringByHash(index_[index]).first;
}

} // namespace qx::loc
