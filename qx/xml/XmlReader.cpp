#include "qx/xml/XmlReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "qx/fs/FileFunctions.h"
#include "qx/str/Utf.h"
#include "qx/xml/XmlNode.h"

namespace qx::xml {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a base-10 integer the way the C library's strtol does (leading white
// space, optional sign, digits), saturating at the s32 limits. Returns the
// byte after the digits, or text itself when there are no digits.
const char* scanLong(const char* text, s32* out) {
    const char* p = text;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    if (!isDigit(*p)) {
        *out = 0;
        return text;
    }
    s64 value = 0;
    const s64 limit = negative ? -s64(std::numeric_limits<s32>::min()) : std::numeric_limits<s32>::max();
    for (; isDigit(*p); ++p) {
        if (value < limit)
            value = std::min<s64>(value * 10 + (*p - '0'), limit);
    }
    *out = static_cast<s32>(negative ? -value : value);
    return p;
}

f32 toF32(f64 value) {
    if (value > FLT_MAX)
        return std::numeric_limits<f32>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<f32>::infinity();
    return static_cast<f32>(value);
}

s32 truncateToS32(f32 value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<s32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<s32>::min();
    return static_cast<s32>(value);
}

// Powers 10^-k used for fractions of up to nine digits.
constexpr f32 kFractionScale[16] = {0.0f,  1e-1f,  1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,
                                    1e-8f, 1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};

struct Entity {
    const char* name;
    size_t length;
    char character;
};
constexpr Entity kEntities[] = {
    {"amp", 3, '&'}, {"lt", 2, '<'}, {"gt", 2, '>'}, {"quot", 4, '"'}, {"apos", 4, '\''},
};

// A numeric character reference's code point: the text between '&' and ';'
// (from `begin` to `end`) is "#" and decimal digits or "#x" and hexadecimal
// ones, naming a character XML allows.
bool characterReference(const std::string& text, size_t begin, size_t end, u32* out) {
    if (end - begin < 2 || text[begin] != '#')
        return false;
    size_t i = begin + 1;
    const bool hex = text[i] == 'x';
    if (hex && ++i == end)
        return false;
    u32 value = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        u32 digit;
        if (isDigit(c))
            digit = u32(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = u32(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = u32(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return false;
    }
    const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                         (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
    *out = value;
    return allowed;
}

// Copies [begin, end) with every "\r\n" and lone '\r' made a '\n', as XML
// reads line ends.
void assignText(std::string& out, const char* begin, const char* end) {
    out.clear();
    out.reserve(size_t(end - begin));
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r') {
            out += *p;
            continue;
        }
        out += '\n';
        if (p + 1 < end && p[1] == '\n')
            ++p;
    }
}

// Past a document type declaration that starts at `p` ("<!DOCTYPE" already
// seen): its closing '>' lies outside quoted literals and outside the
// internal subset, whose declarations, comments and processing instructions
// may hold any of '>', ']' and quotes. Null when the text ends first.
const char* skipDocumentType(const char* p) {
    s32 depth = 0;  // inside the internal subset
    for (; *p != 0; ++p) {
        if (*p == '"' || *p == '\'') {
            const char* close = std::strchr(p + 1, *p);
            if (!close)
                return nullptr;
            p = close;
        } else if (depth > 0 && std::strncmp(p, "<!--", 4) == 0) {
            const char* close = std::strstr(p + 4, "-->");
            if (!close)
                return nullptr;
            p = close + 2;
        } else if (depth > 0 && std::strncmp(p, "<?", 2) == 0) {
            const char* close = std::strstr(p + 2, "?>");
            if (!close)
                return nullptr;
            p = close + 1;
        } else if (*p == '[') {
            ++depth;
        } else if (*p == ']' && depth > 0) {
            --depth;
        } else if (*p == '>' && depth == 0) {
            return p + 1;
        }
    }
    return nullptr;
}

} // namespace

const char* scanReal(const char* text, f32* out) {
    // Leading white space, then a sign that applies to the whole value.
    const char* p = text;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    if (!isDigit(*p) && *p != '.') {
        *out = 0.0f;
        return text;
    }
    s32 integer = 0;
    p = scanLong(p, &integer);
    f32 value = static_cast<f32>(integer);
    if (*p == '.') {
        ++p;
        const char* digits = p;
        while (isDigit(*p))
            ++p;
        const size_t k = static_cast<size_t>(p - digits);
        if (k <= 9) {
            s32 fraction = 0;
            for (const char* d = digits; d < p; ++d)
                fraction = fraction * 10 + (*d - '0');
            value += static_cast<f32>(fraction) * kFractionScale[k];
        } else {
            // Longer fractions: the leading digits in double precision, so
            // nothing saturates and no digit count runs off the scale table.
            f64 fraction = 0.0;
            f64 scale = 1.0;
            for (const char* d = digits; d < p && d < digits + 18; ++d) {
                fraction = fraction * 10.0 + (*d - '0');
                scale *= 10.0;
            }
            value += static_cast<f32>(fraction / scale);
        }
        if (*p == 'e') {
            s32 exponent = 0;
            const char* after = scanLong(p + 1, &exponent);
            if (after != p + 1) {
                value = toF32(static_cast<f64>(value) * std::pow(10.0, static_cast<f64>(exponent)));
                p = after;
            }
        }
    }
    *out = negative ? -value : value;
    return p;
}

void decodeEntities(std::string& text) {
    // Built into a fresh string in one pass, so a text full of references
    // costs no more than its length.
    if (text.find('&') == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t semicolon = 0;  // the next ';' after the current '&', once searched
    bool searched = false;
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '&' || i + 1 >= n || text[i + 1] == ' ') {
            out += c;
            ++i;
            continue;
        }
        if (!searched || semicolon <= i) {
            semicolon = text.find(';', i + 1);
            searched = true;
            if (semicolon == std::string::npos) {
                out.append(text, i, std::string::npos);  // no reference can follow
                break;
            }
        }
        const size_t nameLength = semicolon - i - 1;
        const Entity* match = nullptr;
        for (const Entity& entity : kEntities)
            if (entity.length == nameLength && text.compare(i + 1, nameLength, entity.name) == 0)
                match = &entity;
        u32 codePoint = 0;
        if (match) {
            out += match->character;
            i = semicolon + 1;  // go on right after the decoded character
        } else if (characterReference(text, i + 1, semicolon, &codePoint)) {
            str::appendUtf8(out, codePoint);
            i = semicolon + 1;
        } else {
            out += '&';
            ++i;
        }
    }
    text = std::move(out);
}

// ---- IXmlReader -------------------------------------------------------------

const std::string& IXmlReader::getAttributeName(u32 index) const {
    return index < attributes.size() ? attributes[index].first : emptyString();
}

const std::string& IXmlReader::getAttributeValue(u32 index) const {
    return index < attributes.size() ? attributes[index].second : emptyString();
}

const XmlTokenAttribute* IXmlReader::findAttribute(const std::string& name) const {
    for (const XmlTokenAttribute& attribute : attributes)
        if (attribute.first == name)
            return &attribute;
    return nullptr;
}

const std::string& IXmlReader::getAttribute(const std::string& name) const {
    const XmlTokenAttribute* attribute = findAttribute(name);
    return attribute ? attribute->second : emptyString();
}

namespace {
f32 realOf(const std::string& text) {
    if (text.empty())
        return 0.0f;
    f32 value = 0.0f;
    scanReal(text.c_str(), &value);
    return value;
}
} // namespace

f32 IXmlReader::getAttributeAsReal(const std::string& name) const { return realOf(getAttribute(name)); }
f32 IXmlReader::getAttributeAsReal(u32 index) const { return realOf(getAttributeValue(index)); }
s32 IXmlReader::getAttributeAsInt(const std::string& name) const {
    return truncateToS32(getAttributeAsReal(name));
}
s32 IXmlReader::getAttributeAsInt(u32 index) const { return truncateToS32(getAttributeAsReal(index)); }

// ---- XmlFileReader ----------------------------------------------------------

bool XmlFileReader::open(const std::string& path, s32 fileSystemId) {
    if (!fs::fileExists(path, fileSystemId))
        return false;
    fs::FilePtr file = fs::open(path, fs::MODE_READ, fileSystemId);
    if (!file)
        return false;
    return open(file);
}

bool XmlFileReader::open(const fs::FilePtr& file) {
    fileName_.clear();
    buffer_.reset();
    cursor_ = end_ = nullptr;
    length_ = 0;
    tokenType = TOKEN_NONE;
    tokenText.clear();
    attributes.clear();
    selfClosing = false;
    if (!file)
        return false;
    const s32 length = fs::getLength(file);
    if (length <= 0)
        return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(length) + 1]);
    if (!buffer)
        return false;
    std::memset(buffer.get(), 0, size_t(length) + 1);
    const s32 got = fs::read(file, buffer.get(), length);
    if (got <= 0)
        return false;
    buffer_ = std::move(buffer);
    length_ = length;
    cursor_ = buffer_.get();
    end_ = buffer_.get() + length;
    return true;
}

bool XmlFileReader::read() {
    if (!buffer_ || cursor_ >= end_ || *cursor_ == 0)
        return false;

    // Text up to the next tag; white space alone is skipped.
    const char* p = cursor_;
    while (*p != '<' && *p != 0)
        ++p;
    if (*p == 0) {
        finish();  // text after the last tag is never reported
        return false;
    }
    bool blank = true;
    for (const char* q = cursor_; q < p; ++q)
        if (!isBlank(*q)) {
            blank = false;
            break;
        }
    if (!blank) {
        tokenType = TOKEN_TEXT;
        assignText(tokenText, cursor_, p);
        decodeEntities(tokenText);
        attributes.clear();
        selfClosing = false;
        cursor_ = p;
        return true;
    }

    cursor_ = p + 1;  // past '<'
    if (*cursor_ == '!' && cursor_[1] == '[') {
        // CDATA: skip "![CDATA[", stopping early at the end.
        for (s32 i = 0; i < 8 && *cursor_ != 0; ++i)
            ++cursor_;
        tokenType = TOKEN_CDATA;
        attributes.clear();
        selfClosing = false;
        const char* close = std::strstr(cursor_, "]]>");
        if (!close) {
            tokenText.clear();
            finish();
            return true;
        }
        assignText(tokenText, cursor_, close);
        cursor_ = close + 3;
        return true;
    }
    if (std::strncmp(cursor_, "!DOCTYPE", 8) == 0) {
        // A document type declaration, internal subset included.
        tokenType = TOKEN_DECLARATION;
        tokenText.clear();
        attributes.clear();
        selfClosing = false;
        const char* after = skipDocumentType(cursor_ + 8);
        if (!after) {
            finish();
            return true;
        }
        cursor_ = after;
        return true;
    }
    if (*cursor_ == '!') {
        // Comment (or document type): up to the first '>' after two '-'.
        const char* q = cursor_ + 1;
        for (; *q != 0; ++q)
            if (*q == '>' && q - cursor_ >= 3 && q[-1] == '-' && q[-2] == '-')
                break;
        tokenType = TOKEN_COMMENT;
        tokenText.clear();
        attributes.clear();
        selfClosing = false;
        if (*q == 0) {
            finish();
            return true;
        }
        cursor_ = q + 1;
        return true;
    }
    if (*cursor_ == '/') {
        const char* nameStart = cursor_ + 1;
        const char* close = std::strchr(nameStart, '>');
        if (!close) {
            finish();  // a closing tag cut short ends the reading
            return false;
        }
        tokenType = TOKEN_ELEMENT_CLOSE;
        tokenText.assign(nameStart, close);
        attributes.clear();
        selfClosing = false;
        cursor_ = close + 1;
        return true;
    }
    if (*cursor_ == '?') {
        const char* close = std::strchr(cursor_, '>');
        tokenType = TOKEN_DECLARATION;
        tokenText.clear();
        attributes.clear();
        selfClosing = false;
        if (!close) {
            finish();
            return true;
        }
        cursor_ = close + 1;
        return true;
    }
    return readElementOpen();
}

bool XmlFileReader::readElementOpen() {
    tokenType = TOKEN_ELEMENT_OPEN;
    attributes.clear();
    selfClosing = false;

    const char* p = cursor_;
    while (*p != 0 && !isBlank(*p) && *p != '>')
        ++p;
    tokenText.assign(cursor_, p);

    // A tag cut short by the end of the text ends the reading.
    bool ended = false;
    while (*p != '>') {
        if (*p == 0) {
            ended = true;
            break;
        }
        if (isBlank(*p)) {
            ++p;
            continue;
        }
        if (*p == '/') {
            // Self-closing: the tag ends at its '>' (the whole "/>" is used,
            // so nothing of it is read as the parent's text).
            selfClosing = true;
            while (*p != '>' && *p != 0)
                ++p;
            if (*p == 0)
                ended = true;
            break;
        }
        const char* nameStart = p;
        while (*p != 0 && !isBlank(*p) && *p != '=')
            ++p;
        std::string name(nameStart, p);
        while (*p != 0 && *p != '"' && *p != '\'')
            ++p;
        if (*p == 0) {
            ended = true;
            break;
        }
        const char quote = *p++;
        const char* valueStart = p;
        while (*p != 0 && *p != quote)
            ++p;
        if (*p == 0) {
            ended = true;
            break;
        }
        std::string value;
        assignText(value, valueStart, p);
        ++p;  // past the closing quote
        decodeEntities(value);
        attributes.emplace_back(std::move(name), std::move(value));
    }
    if (ended) {
        finish();
        return false;
    }
    if (!tokenText.empty() && tokenText.back() == '/') {
        tokenText.pop_back();
        selfClosing = true;
    }
    cursor_ = p + 1;  // past '>'
    return true;
}

} // namespace qx::xml
