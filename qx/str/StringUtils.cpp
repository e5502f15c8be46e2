/*
 * Byte- and unit-level string helpers. The 8-bit and UTF-16 versions of split, trim and replaceAll
 * each share one template from the anonymous namespace, so both widths behave alike. wrapLines
 * first splits at line feeds and keeps empty pieces, so blank lines survive. It then splits at
 * spaces and drops empty pieces, so runs of spaces collapse to one. The duration formatters share
 * field for zero-filled numbers and use the same doubled placeholder for negative input.
 */
#include "qx/str/StringUtils.h"

#include <cctype>
#include <cstdio>

namespace qx::str {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.starts_with(prefix);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.ends_with(suffix);
}

// Only the 26 ASCII letters change, so UTF-8 bytes above 0x7F pass through unchanged.
std::string toLower(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpper(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool isEmptyOrWhitespace(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        // A backslash followed by 'n' also counts as blank, so the literal text "\n \n" is treated
        // as empty. A backslash followed by anything else ends the scan with false.
        if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

std::string wrapLines(const std::string& text, size_t width) {
    // A width of 0 means no wrapping, and the text comes back unchanged.
    if (width == 0)
        return text;
    std::vector<std::string> out;
    // An empty paragraph splits into no words, so only its empty line is pushed and the blank line
    // is kept.
    for (const std::string& paragraph : split(text, "\n", true)) {
        std::string line;
        for (std::string word : split(paragraph, " ", false)) {
            // A word joins the current line only if it fits together with its separating space.
            // With width 10, "hello" then "world" needs 5 + 1 + 5 = 11 bytes, so "world" starts a
            // new line.
            if (!line.empty() && line.size() + 1 + word.size() <= width) {
                line += ' ' + word;
                continue;
            }
            if (!line.empty())
                out.push_back(line);
            while (word.size() > width) {
                // After a '/' well into the line, else at the width.
                const size_t slash = word.rfind('/', width - 1);
                // A cut after a slash is used only when the slash lies at least a third of the way
                // into the line, which avoids tiny pieces. Example: width 10 and
                // "abc/defghijklmn". rfind finds the slash at 3, and 3 >= 10/3 = 3, so "abc/" is
                // cut off. The remaining 11 bytes have no slash and are cut at 10.
                size_t cut = slash != std::string::npos && slash >= width / 3 ? slash + 1 : width;
                // Steps back while the cut would land on a continuation byte (10xxxxxx), so no
                // UTF-8 sequence is split. word[cut] exists because the word is longer than width
                // and cut is at most width. The loop stops at 1, so each piece keeps at least one
                // byte.
                while (cut > 1 && (static_cast<u8>(word[cut]) & 0xC0) == 0x80)
                    --cut;
                out.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            // The leftover piece is at most width bytes long and starts the next line, so later
            // words can still join it.
            line = word;
        }
        out.push_back(line);
    }
    std::string wrapped;
    for (size_t i = 0; i < out.size(); ++i)
        wrapped += (i ? "\n" : "") + out[i];
    return wrapped;
}

namespace {

template <typename S>
s32 replaceAllIn(S& text, const S& search, const S& replacement) {
    // An empty search is found at every position, so it returns early along with a search that
    // equals its replacement.
    if (search.empty() || search == replacement)
        return 0;
    s32 count = 0;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != S::npos) {
        text.replace(pos, search.size(), replacement);
        // Skipping past the inserted text stops a replacement that contains the search from being
        // matched again. Replacing "a" with "aa" in "aa" gives "aaaa" and a count of 2.
        pos += replacement.size();
        ++count;
    }
    return count;
}

template <typename S>
S trimIn(const S& text, const S& chars) {
    const std::size_t first = text.find_first_not_of(chars);
    // If the text is empty or made only of characters in chars, the result is empty. Otherwise
    // last >= first, so the substring has at least one character.
    if (first == S::npos)
        return S();
    const std::size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

template <typename S>
std::vector<S> splitIn(const S& text, const S& delimiters, bool keepEmpty) {
    std::vector<S> pieces;
    if (text.empty())
        return pieces;
    S piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (delimiters.find(text[i]) == S::npos) {
            piece.push_back(text[i]);
            continue;
        }
        // An empty piece is kept only with keepEmpty, and only when the delimiter is not the first
        // character. With keepEmpty, "a,,b" gives "a", "", "b", but ",b" gives only "b".
        if (!piece.empty() || (keepEmpty && i != 0))
            pieces.push_back(piece);
        piece.clear();
    }
    // Handles the tail after the last delimiter. With keepEmpty, "a," gives "a" and "". A
    // one-character text that is only a delimiter gives no pieces at all.
    if (!piece.empty() || (keepEmpty && text.size() > 1))
        pieces.push_back(piece);
    return pieces;
}

} // namespace

s32 replaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    return replaceAllIn(text, search, replacement);
}

s32 replaceAll(std::u16string& text, const std::u16string& search, const std::u16string& replacement) {
    return replaceAllIn(text, search, replacement);
}

bool splitAtFirst(const std::string& text, char separator, std::string& left, std::string& right) {
    const std::size_t pos = text.find(separator);
    if (pos == std::string::npos)
        return false;
    left = text.substr(0, pos);
    right = text.substr(pos + 1);
    return true;
}

std::string trim(const std::string& text, const std::string& chars) {
    return trimIn(text, chars);
}

std::u16string trim(const std::u16string& text, const std::u16string& chars) {
    return trimIn(text, chars);
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters, bool keepEmpty) {
    return splitIn(text, delimiters, keepEmpty);
}

std::vector<std::u16string> split(const std::u16string& text, const std::u16string& delimiters, bool keepEmpty) {
    return splitIn(text, delimiters, keepEmpty);
}

std::string join(const std::vector<std::string>& pieces, const std::string& separator) {
    return join(pieces.begin(), pieces.end(), separator);
}

std::string join(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last,
                 const std::string& separator) {
    std::string out;
    for (; first != last; ++first) {
        // The test is on the result, not the index, so joining "", "", "x" with "," gives "x", and
        // joining "x", "" gives "x,".
        if (!out.empty())
            out += separator;
        out += *first;
    }
    return out;
}

namespace {

// Decimal, at least two digits, zero-filled.
std::string field(s32 value) {
    char buf[16];
    // %02d pads to two digits but never cuts, so 125 prints as "125".
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

} // namespace

std::string formatDurationMs(s32 milliseconds, const std::string& placeholder, const std::string& separator1,
                             const std::string& separator2) {
    if (milliseconds < 0) {
        // Normal fields are two characters wide, so the placeholder is doubled to keep that
        // layout. With "-", ":" and "." the result is "--:--.--".
        const std::string p = placeholder + placeholder;
        return p + separator1 + p + separator2 + p;
    }
    const s32 minutes = milliseconds / 60000;
    // Seconds within the minute are whole seconds minus whole minutes. For 83450 ms that is 83 -
    // 60 = 23, and the 450 ms remainder gives 45 hundredths. Minutes are not capped at 59.
    const s32 seconds = milliseconds / 1000 - minutes * 60;
    const s32 hundredths = (milliseconds % 1000) / 10;
    return field(minutes) + separator1 + field(seconds) + separator2 + field(hundredths);
}

std::string formatDurationMinSec(s32 seconds, const std::string& placeholder, const std::string& separator) {
    if (seconds < 0) {
        const std::string p = placeholder + placeholder;
        return p + separator + p;
    }
    // For example, 75 s gives 75 / 60 = 1 and 75 % 60 = 15, which prints as "01:15".
    return field(seconds / 60) + separator + field(seconds % 60);
}

std::string formatDurationHms(s32 seconds, const std::string& placeholder, const std::string& separator1,
                              const std::string& separator2) {
    if (seconds < 0) {
        const std::string p = placeholder + placeholder;
        return p + separator1 + p + separator2 + p;
    }
    const s32 hours = seconds / 3600;
    // 3725 s gives 1 hour, 62 - 60 = 2 minutes and 3725 % 60 = 5 seconds, which prints as
    // "01:02:05" with ":". Hours are not capped.
    const s32 minutes = seconds / 60 - hours * 60;
    return field(hours) + separator1 + field(minutes) + separator2 + field(seconds % 60);
}

} // namespace qx::str
