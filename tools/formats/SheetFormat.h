#pragma once
// The localisation sheet (".loc") as plain data, its binary encoding and its
// readable text form. Used by the sheet tool and as the tests' fixture writer.
//
// Text form: tab-separated lines; lines starting with '#' and blank lines are
// skipped. The first line is the header: a first cell (conventionally "key")
// followed by one two-letter language code per column, e.g.
//   key<TAB>en<TAB>de
// Every further line is a key followed by exactly one text per language.
// Texts are UTF-8; the escapes \\ \t \n \r stand for a backslash, a tab, a
// line feed and a carriage return. Sheets store only hashes of the keys: a
// key written as '@' and a decimal number is taken as that hash (the dumper
// writes keys this way).
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::sheet {

struct Record {
    u32 hash = 0;
    std::vector<std::u16string> texts;  // one per language, in language order
};

struct Sheet {
    std::vector<std::string> languages;  // two-character codes
    std::vector<Record> records;
};

// Binary form exactly as given (duplicate hashes included). Each text is
// written with its terminating zero unit.
std::string encode(const Sheet& sheet);

// Reads a sheet file; false with a message when it is malformed.
bool decode(const std::string& bytes, Sheet& out, std::string& error);

// Compiles the text form; false with "line N: message" on the first error.
// Two keys with the same hash are an error.
bool parseText(const std::string& text, Sheet& out, std::string& error);

// Writes the text form, keys as '@' followed by their hash.
std::string toText(const Sheet& sheet);

} // namespace tools::sheet
