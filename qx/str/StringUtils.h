#pragma once
// Small string chores: case, trimming, splitting, joining, replacing, prefix
// and suffix tests, number text and duration texts.
#include <string>
#include <type_traits>
#include <vector>

#include "qx/code/Types.h"

namespace qx::str {

// The prefix occurs at position 0 (an empty prefix always matches).
bool startsWith(const std::string& text, const std::string& prefix);
// The text ends with the suffix (an empty suffix always matches).
bool endsWith(const std::string& text, const std::string& suffix);

// ASCII letters change case; every other byte stays.
std::string toLower(const std::string& text);
std::string toUpper(const std::string& text);

// True when the text is empty or holds only spaces, tabs, line feeds and the
// two-character escape "\\n" (backslash, 'n').
bool isEmptyOrWhitespace(const std::u16string& text);

// Replaces every occurrence of search, left to right, without rescanning the
// inserted replacement; returns the count. An empty search, or one equal to
// the replacement, changes nothing and returns 0.
s32 replaceAll(std::string& text, const std::string& search, const std::string& replacement);
s32 replaceAll(std::u16string& text, const std::u16string& search, const std::u16string& replacement);

// Splits at the first separator: false (outputs untouched) when there is none.
bool splitAtFirst(const std::string& text, char separator, std::string& left, std::string& right);

// The text without leading and trailing characters found in chars.
std::string trim(const std::string& text, const std::string& chars);
std::u16string trim(const std::u16string& text, const std::u16string& chars);

// Cuts the text at every character of delimiters. Empty pieces are dropped
// unless keepEmpty is set; even then a delimiter at the very start leaves no
// empty piece in front of it.
std::vector<std::string> split(const std::string& text, const std::string& delimiters, bool keepEmpty);
std::vector<std::u16string> split(const std::u16string& text, const std::u16string& delimiters,
                                  bool keepEmpty);

// The text in lines of at most width bytes, for a message box that does not
// wrap: its own line breaks stay, lines break between words, and a word
// longer than a line (a path) breaks after its last '/' that fits, else at
// the width (never inside a UTF-8 character).
std::string wrapLines(const std::string& text, size_t width);

// Joins the pieces (all of them, or those in [first, last)) with separator;
// the separator goes in only once the result is not empty, so leading empty
// pieces leave nothing behind.
std::string join(const std::vector<std::string>& pieces, const std::string& separator);
std::string join(std::vector<std::string>::const_iterator first,
                 std::vector<std::string>::const_iterator last, const std::string& separator);

// Plain decimal text of an integer.
template <typename T>
    requires std::is_integral_v<T>
std::string toStr(T value) {
    return std::to_string(value);
}

// Duration texts. Every field has at least two digits, zero-filled; a negative
// duration shows the placeholder twice in every field.
// Minutes sep1 seconds sep2 hundredths: 83450 ms with ":" and "." is "01:23.45".
std::string formatDurationMs(s32 milliseconds, const std::string& placeholder, const std::string& separator1,
                             const std::string& separator2);
// Minutes sep seconds.
std::string formatDurationMinSec(s32 seconds, const std::string& placeholder, const std::string& separator);
// Hours sep1 minutes sep2 seconds.
std::string formatDurationHms(s32 seconds, const std::string& placeholder, const std::string& separator1,
                              const std::string& separator2);

} // namespace qx::str
