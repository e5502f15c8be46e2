/*
 * Converts a localisation sheet between its plain data, a little-endian binary layout and a
 * tab-separated text form. The binary layout is a u16 language count, then two bytes per language
 * code, then a u16 record count. Each record follows as a u32 hash and, per language, a u16 unit
 * count that includes a terminating zero, followed by that many UTF-16 units. parseText builds a
 * Sheet that encode writes out; decode reads bytes back, and toText prints keys as '@' with their
 * hash so parseText can read them back to the same hashes. Every function reports only the first
 * problem through error.
 */
#include "tools/formats/SheetFormat.h"

#include <charconv>
#include <map>
#include <sstream>

#include "qx/loc/LocStr.h"
#include "qx/str/Utf.h"
#include "tools/formats/TextUtil.h"

namespace tools::sheet {

std::string encode(const Sheet& sheet) {
    text::ByteWriter w;
    w.u16le(static_cast<u16>(sheet.languages.size()));
    for (const std::string& code : sheet.languages) {
        // Codes shorter than two characters are padded with zero bytes and longer ones are cut to
        // two, so "e" is written as 'e' then 0.
        w.u8(code.size() > 0 ? static_cast<u8>(code[0]) : 0);
        w.u8(code.size() > 1 ? static_cast<u8>(code[1]) : 0);
    }
    w.u16le(static_cast<u16>(sheet.records.size()));
    for (const Record& record : sheet.records) {
        w.u32le(record.hash);
        for (size_t i = 0; i < sheet.languages.size(); ++i) {
            // A record with fewer texts than languages gets empty texts and extra texts are
            // dropped, so every record has exactly one text per language.
            const std::u16string text = i < record.texts.size() ? record.texts[i] : std::u16string();
            // The length counts the terminating zero: "Hi" is written as 3 followed by 'H', 'i',
            // 0, and an empty text as 1 followed by 0.
            w.u16le(static_cast<u16>(text.size() + 1));
            for (char16_t unit : text)
                w.u16le(static_cast<u16>(unit));
            w.u16le(0);
        }
    }
    return w.out;
}

bool decode(const std::string& bytes, Sheet& out, std::string& error) {
    // Cleared first, so after a failure out holds only what was read before the error.
    out = Sheet();
    text::ByteReader r(bytes);
    u16 languageCount = 0;
    if (!r.u16le(languageCount)) {
        error = "file ends inside the header";
        return false;
    }
    for (u16 i = 0; i < languageCount; ++i) {
        std::string code;
        // Codes are taken as the raw two bytes, zero bytes included.
        if (!r.bytes(2, code)) {
            error = "file ends inside the language list";
            return false;
        }
        out.languages.push_back(code);
    }
    u16 recordCount = 0;
    if (!r.u16le(recordCount)) {
        error = "file ends before the record count";
        return false;
    }
    for (u16 i = 0; i < recordCount; ++i) {
        Record record;
        if (!r.u32le(record.hash)) {
            error = "file ends inside record " + std::to_string(i);
            return false;
        }
        for (u16 l = 0; l < languageCount; ++l) {
            u16 length = 0;
            std::u16string text;
            if (!r.u16le(length)) {
                error = "file ends inside record " + std::to_string(i);
                return false;
            }
            // Units after the first zero are still read so the reader stays on the declared
            // length, but they are dropped: length 4 with 'a', 0, 'b', 0 gives "a". A length of 0
            // gives an empty text.
            bool ended = false;
            for (u16 k = 0; k < length; ++k) {
                u16 unit = 0;
                if (!r.u16le(unit)) {
                    error = "file ends inside record " + std::to_string(i);
                    return false;
                }
                ended = ended || unit == 0;
                if (!ended)
                    text += static_cast<char16_t>(unit);
            }
            record.texts.push_back(text);
        }
        out.records.push_back(std::move(record));
    }
    // Bytes left after the last record are ignored.
    return true;
}

bool parseText(const std::string& source, Sheet& out, std::string& error) {
    out = Sheet();
    std::istringstream lines(source);
    std::string raw;
    int lineNumber = 0;
    bool haveHeader = false;
    // Remembers the key that produced each hash, so a collision message can name both keys.
    std::map<u32, std::string> keysByHash;
    // lineNumber counts every physical line, skipped ones included, so the reported number matches
    // the source.
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++lineNumber;
        // Drops the carriage return of CRLF line endings.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Only a '#' in the first column marks a comment; an indented '#' starts a data line.
        if (text::trim(raw).empty() || raw[0] == '#')
            continue;
        // Empty cells are kept, so a trailing tab adds a cell and fails the count check below.
        const std::vector<std::string> cells = text::splitAll(raw, '\t');
        if (!haveHeader) {
            haveHeader = true;
            // The first header cell is ignored; each later cell must be a new two-character code.
            for (size_t i = 1; i < cells.size(); ++i) {
                const std::string code = text::trim(cells[i]);
                if (code.size() != 2)
                    return fail("a language code has two characters, found \"" + code + "\"");
                for (const std::string& known : out.languages)
                    if (known == code)
                        return fail("language \"" + code + "\" given twice");
                out.languages.push_back(code);
            }
            if (out.languages.empty())
                return fail("the header names no language");
            // encode stores the language count as a u16.
            if (out.languages.size() > 0xFFFF)
                return fail("too many languages");
            continue;
        }
        // With languages en and de, each line needs 3 cells: the key and two texts.
        if (cells.size() != out.languages.size() + 1)
            return fail("expected a key and " + std::to_string(out.languages.size()) + " texts, found " +
                        std::to_string(cells.size()) + " cells");
        std::string key;
        if (!text::unescapeCell(cells[0], key, error))
            return fail(error);
        if (key.empty())
            return fail("empty key");
        Record record;
        if (key[0] == '@') {
            u32 hash = 0;
            auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), hash);
            // Rejects a lone "@", non-digits, trailing characters such as "@12x", and numbers
            // beyond the u32 range.
            if (ec != std::errc() || end != key.data() + key.size() || key.size() == 1)
                return fail("\"" + key + "\" is not '@' followed by a decimal hash");
            record.hash = hash;
        } else {
            record.hash = qx::loc::hashKey(key);
        }
        // A key repeated verbatim also lands here, since it hashes the same.
        auto [it, fresh] = keysByHash.emplace(record.hash, key);
        if (!fresh)
            return fail("\"" + key + "\" has the same hash as \"" + it->second + "\"");
        for (size_t i = 1; i < cells.size(); ++i) {
            std::string utf8;
            if (!text::unescapeCell(cells[i], utf8, error))
                return fail(error);
            // Binary texts end at their first zero unit, so a zero byte would cut the text short.
            if (utf8.find('\0') != std::string::npos)
                return fail("a text holds a zero byte");
            qx::code::ErrorStatus status;
            std::u16string text = qx::str::utf8ToUtf16(utf8, &status);
            if (status.isError())
                return fail("the " + out.languages[i - 1] + " text is not valid UTF-8");
            // The stored length is the size plus one in a u16, so 65534 units is the most that
            // fits.
            if (text.size() >= 0xFFFF)
                return fail("a text longer than 65534 UTF-16 units");
            record.texts.push_back(std::move(text));
        }
        // encode stores the record count as a u16.
        if (out.records.size() >= 0xFFFF)
            return fail("more than 65535 keys");
        out.records.push_back(std::move(record));
    }
    // Reached when every line was blank or a comment; this message carries no line number.
    if (!haveHeader) {
        error = "no header line with the language codes";
        return false;
    }
    return true;
}

std::string toText(const Sheet& sheet) {
    std::string out = "key";
    for (const std::string& code : sheet.languages)
        out += "\t" + text::escapeCell(code);
    out += "\n";
    for (const Record& record : sheet.records) {
        out += "@" + std::to_string(record.hash);
        for (size_t i = 0; i < sheet.languages.size(); ++i) {
            // Missing texts become empty cells, so each row has one cell per language and parses
            // back.
            const std::u16string text = i < record.texts.size() ? record.texts[i] : std::u16string();
            out += "\t" + text::escapeCell(qx::str::utf16ToUtf8(text));
        }
        out += "\n";
    }
    return out;
}

} // namespace tools::sheet
