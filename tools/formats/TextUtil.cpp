/*
 * Text helpers for the format tools: trimming, splitting into words or at a separator, and two
 * escape schemes. quote writes C-style quoted strings and unquote reads every escape quote writes,
 * so quoted text reads back to the same bytes. escapeCell and unescapeCell are paired the same way
 * for cells of tab-separated tables.
 */
#include "tools/formats/TextUtil.h"

#include <sstream>

namespace tools::text {

std::string trim(const std::string& s) {
    // Only space, tab, CR and LF count as blank; a string made only of these gives "".
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // Extraction skips runs of whitespace, so no empty words appear.
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

std::vector<std::string> splitAll(const std::string& s, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        // "a\t\tb" split at tab gives "a", "", "b", and a trailing separator gives a trailing
        // empty piece.
        pieces.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

std::string quote(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "\"";
    // Read as unsigned so bytes from 0x80 up pass through unchanged instead of becoming negative
    // and being taken as control bytes.
    for (unsigned char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Other control bytes get two uppercase hex digits, so byte 27 becomes \x1B.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

bool unquote(const std::string& s, std::string& out, size_t& used, std::string& error) {
    out.clear();
    if (s.empty() || s[0] != '"') {
        error = "a string must be written in double quotes";
        return false;
    }
    // used counts from the opening quote, so for "ab" followed by " rest" it is 4 and the caller
    // resumes after the closing quote.
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            used = i + 1;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last byte falls through to the missing closing quote error.
        if (++i >= s.size())
            break;
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both digits must exist and be hex; "\x4" at the end of the input fails.
            const int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x needs two hexadecimal digits";
                return false;
            }
            // \x00 is accepted and yields a zero byte.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + s[i];
            return false;
        }
    }
    error = "string without its closing quote";
    return false;
}

std::string escapeCell(const std::string& s) {
    std::string out;
    // Quotes are not escaped here; only characters that would break a tab-separated row, and the
    // backslash itself, are.
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescapeCell(const std::string& s, std::string& out, std::string& error) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // Unlike unquote, a trailing backslash gets its own message.
        if (++i >= s.size()) {
            error = "a cell ends with a lone backslash";
            return false;
        }
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default:
            error = std::string("unknown escape \\") + s[i];
            return false;
        }
    }
    return true;
}

} // namespace tools::text
