#pragma once
// Localisation sheets: a ".loc" file holds, for each hashed key, one UTF-16
// text per language. A sheet keeps the texts of one selected language.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qx/code/Types.h"

namespace qx::loc {

// Hash of a key as stored in sheets (bytes taken as signed), masked to 31 bits.
u32 hashKey(const std::string& key);

class LocStr {
public:
    // Reads the language list of the file on the data file system and selects
    // language (its first two characters) when listed, else "en".
    LocStr(const std::string& fileName, const std::string& language, bool keepIndex);
    ~LocStr();
    LocStr(const LocStr&) = delete;
    LocStr& operator=(const LocStr&) = delete;

    bool isLanguageSupported(const std::string& code) const;
    // Selects a listed language and reads its texts; an unlisted code or the
    // code already selected changes nothing.
    void setLanguage(const std::string& code);

    // The text of the key; "" when the sheet does not hold it; the marker
    // CODE<key> when its stored text is empty.
    std::u16string getString(const std::string& key) const;
    // (text, true), or ("ERR", false) when the hash is not held.
    std::pair<std::u16string, bool> getStringByHash(u32 hash) const;
    // The text of the record at that position of the file (keepIndex only);
    // "ERR" otherwise.
    std::u16string getStringByIndex(u32 index) const;
    static std::u16string getErrorString();

    // The selected language's code ("" while none is selected).
    std::string getLanguage() const;

private:
    void readTexts();

    std::string fileName_;
    std::vector<u16> languages_;
    u16 languageIndex_ = 0;
    u16 languageCode_ = 0;
    std::map<u32, std::u16string> texts_;
    std::vector<u32> index_;
    bool keepIndex_;
};

// Destroys and frees a sheet made with new.
void deleteLocStr(LocStr* sheet);

// setLanguage on every live sheet, in the order in which they were made.
void setLanguageForAll(const std::string& code);

} // namespace qx::loc
