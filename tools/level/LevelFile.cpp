/*
 * Converts a level between three forms: a compressed block, the raw byte layout inside it, and an
 * editable text source. encode and decode walk the byte layout in one fixed order through Writer
 * and Reader: big-endian numbers, texts with a byte-length prefix, and grids as bare
 * width-times-height runs. pack and unpack wrap those bytes in the compression library's block.
 * toText writes the text source, and parseText reads it back through TextParser, which fills a
 * LevelFile one statement at a time. Because a grid's length comes from the level's width and
 * height, size must be known before any grid is read or written.
 */
#include "tools/level/LevelFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "qx/compression/Compression.h"
#include "qx/str/Utf.h"
#include "tools/formats/TextUtil.h"

namespace tools::level {

namespace {

// ---------------------------------------------------------------------------
// Bytes

struct Writer {
    // Holds the encoded bytes in order; encode returns it whole.
    std::string out;
    void u8v(u8 v) { out.push_back(static_cast<char>(v)); }
    // Numbers are written big-endian, high byte first. For example, 0x1234 becomes the bytes 0x12
    // then 0x34.
    void u16v(u16 v) {
        u8v(static_cast<u8>(v >> 8));
        u8v(static_cast<u8>(v));
    }
    void u32v(u32 v) {
        u16v(static_cast<u16>(v >> 16));
        u16v(static_cast<u16>(v));
    }
    // The prefix counts bytes, not code units, so a 3-unit name writes 6 and then three big-endian
    // units; decode's Reader::text reads the same shape.
    void text(const std::u16string& s) {
        u16v(static_cast<u16>(s.size() * 2));
        for (char16_t c : s)
            u16v(static_cast<u16>(c));
    }
    // Written with no length in front: the reader knows the count only from width times height, so
    // these vectors must hold exactly that many bytes.
    void bytes(const std::vector<u8>& b) { out.append(b.begin(), b.end()); }
};

// Reads the layout Writer produces. The first failure is kept in error, and later reads return 0
// or empty values instead of throwing, so callers may read on and check error once.
struct Reader {
    const std::string& in;
    size_t pos = 0;
    std::string error;

    bool need(size_t n, const char* what) {
        // Compared as remaining bytes, so that pos + n never has to be formed.
        if (in.size() - pos >= n)
            return true;
        // Only the first failure is reported; later messages would just describe where the read
        // loop happened to stop.
        if (error.empty())
            error = std::string("the file ends inside ") + what;
        return false;
    }
    u8 u8v(const char* what) {
        if (!need(1, what))
            return 0;
        return static_cast<u8>(in[pos++]);
    }
    u16 u16v(const char* what) {
        const u16 high = u8v(what);
        // The high byte must be read first; both reads are sequenced by the separate statement
        // above.
        return static_cast<u16>((high << 8) | u8v(what));
    }
    u32 u32v(const char* what) {
        const u32 high = u16v(what);
        return (high << 16) | u16v(what);
    }
    std::u16string text(const char* what) {
        const u16 count = u16v(what);
        // An odd byte count cannot hold whole UTF-16 units, so it is an error; the loop below then
        // reads nothing.
        if (count % 2 != 0 && error.empty())
            error = std::string("odd byte count in ") + what;
        std::u16string out;
        // Reads count / 2 units. For example, a prefix of 6 reads 3 units, and the loop stops
        // early once any read fails.
        for (u16 i = 0; i + 1 < count && error.empty(); i += 2)
            out.push_back(static_cast<char16_t>(u16v(what)));
        return out;
    }
    std::vector<u8> bytes(size_t n, const char* what) {
        if (!need(n, what))
            return {};
        // On a short read nothing is consumed and an empty vector comes back, with error set by
        // need.
        std::vector<u8> out(in.begin() + static_cast<std::ptrdiff_t>(pos),
                            in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return out;
    }
};

// ---------------------------------------------------------------------------
// Text values

constexpr const char* kItemNames[] = {"ghosttrap", "eggzooka",     "bridgebuilder", "look",    "bubble",
                                      "cratecreator", "brickswitch", "teleport",     "bubzooka", "sucker"};

// Characters a grid may use, in the order the dump hands them out.
constexpr const char* kGridPool =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!$%&*+-/:;<=>?@[]_{|}~";

// A quoted UTF-8 text; a text that is not valid UTF-16 is written as its code
// units: u16:0041,D800.
bool isWellFormed(const std::u16string& s) {
    // Accepts a high surrogate only when a low one follows it, and rejects any lone surrogate. For
    // example, D83D DE00 passes as a pair, but D800 0041 fails.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            ++i;
        else if (s[i] >= 0xD800 && s[i] <= 0xDFFF)
            return false;
    }
    return true;
}

// The quoted form is used only when the text is well-formed and also converts to UTF-8 without
// error. Anything else keeps its exact units as hex, so the source reproduces the same bytes.
std::string textValue(const std::u16string& s) {
    qx::code::ErrorStatus status;
    const std::string utf8 = qx::str::utf16ToUtf8(s, &status);
    if (isWellFormed(s) && !status.isError())
        return text::quote(utf8);
    std::string out = "u16:";
    char unit[8];
    for (size_t i = 0; i < s.size(); ++i) {
        // Each unit is four uppercase hex digits, with a comma before every unit but the first.
        // For example, {0x41, 0xD800} gives u16:0041,D800.
        std::snprintf(unit, sizeof unit, "%s%04X", i ? "," : "", static_cast<unsigned>(s[i]));
        out += unit;
    }
    return out;
}

bool parseTextValue(const std::string& s, std::u16string& out, std::string& error) {
    // The u16: form is tried first; any other text must be a single quoted string.
    if (s.rfind("u16:", 0) == 0) {
        out.clear();
        // A bare "u16:" stands for the empty text, which textValue itself never writes, since an
        // empty text is well-formed and so gets quoted.
        if (s.size() == 4)
            return true;
        for (const std::string& piece : text::splitAll(s.substr(4), ',')) {
            char* end = nullptr;
            const unsigned long unit = std::strtoul(piece.c_str(), &end, 16);
            // The empty check is needed because strtoul on "" leaves end at the terminator and
            // would otherwise pass as 0.
            if (piece.empty() || *end != '\0' || unit > 0xFFFF) {
                error = "bad code unit '" + piece + "'";
                return false;
            }
            out.push_back(static_cast<char16_t>(unit));
        }
        return true;
    }
    std::string utf8;
    size_t used = 0;
    if (!text::unquote(s, utf8, used, error))
        return false;
    // Rejects anything left on the line after the closing quote, such as a comment or a second
    // string.
    if (used != s.size()) {
        error = "text after the closing quote";
        return false;
    }
    qx::code::ErrorStatus status;
    out = qx::str::utf8ToUtf16(utf8, &status);
    if (status.isError()) {
        error = "the text is not valid UTF-8";
        return false;
    }
    return true;
}

// Decimal, or hex when the text starts with 0x or 0X and has digits after it. The whole string
// must be used, and the value must lie in [min, max].
bool parseNumber(const std::string& s, long min, long max, long& value) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // With plain "0x" this stays false, so the string is parsed as decimal, stops at the x, and is
    // rejected.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    value = std::strtol(s.c_str(), &end, hex ? 16 : 10);
    return *end == '\0' && value >= min && value <= max;
}

// Splits on any whitespace, so runs of spaces or tabs between words count as one break.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

// The object's statement in canonical form.
std::string objectText(const Object& o) {
    // Named forms cover the codes TextParser builds by name; any other code falls through to the
    // generic "code" form, which keeps the raw byte.
    const std::string at = " " + std::to_string(o.x) + " " + std::to_string(o.y);
    if (o.code == 0)
        return "object egg" + at;
    if (o.code == 1)
        return "object hero" + at;
    if (o.code == 3)
        return "object monster" + at + " right";
    // Bit 3 set on code 3 means facing left, so 11 is a left-facing monster and 3 a right-facing
    // one.
    if (o.code == (3 | 8))
        return "object monster" + at + " left";
    if (o.code == 5)
        return "object brick" + at;
    // Masking out bits 3 and 4 matches every crumbling floor whatever its collapse time;
    // TextParser stores that time in those two bits. For example, 15 gives 5 | 64 | (2 << 3) = 85.
    if ((o.code & ~0x18) == (5 | (2 << 5)))
        return "object crumble" + at + " " + std::to_string(o.spotValue());
    return "object code" + at + " " + std::to_string(o.code);
}

// Grid rows with a legend, or hex rows when the values outnumber the pool.
void gridText(std::ostringstream& out, const std::vector<u8>& cells, u8 width, u8 height,
              const std::map<u8, char>& preferred) {
    // Every distinct cell value gets a legend entry, kept in ascending value order by the map.
    std::map<u8, char> legend;
    for (u8 v : cells)
        legend[v] = 0;
    std::string pool = kGridPool;
    // Preferred characters are assigned first and taken out of the pool, so no other value can
    // receive the same character.
    for (auto& [value, c] : legend) {
        const auto p = preferred.find(value);
        if (p != preferred.end()) {
            c = p->second;
            pool.erase(std::remove(pool.begin(), pool.end(), c), pool.end());
        }
    }
    size_t next = 0;
    bool fits = true;
    // The remaining values take pool characters in ascending value order. Once the pool runs out,
    // the whole grid switches to hex.
    for (auto& [value, c] : legend) {
        if (c != 0)
            continue;
        if (next == pool.size()) {
            fits = false;
            break;
        }
        c = pool[next++];
    }
    // An empty grid writes nothing at all. TextParser::grid also reads no lines when width times
    // height is 0, so the two stay in step.
    if (cells.empty())
        return;
    if (!fits) {
        out << "hex\n";
        static const char* hex = "0123456789ABCDEF";
        for (u8 y = 0; y < height; ++y) {
            for (u8 x = 0; x < width; ++x) {
                const u8 v = cells[y * width + x];
                // Two uppercase hex digits per cell, giving rows of exactly width * 2 characters,
                // the length hexRows demands.
                out << hex[v >> 4] << hex[v & 15];
            }
            out << "\n";
        }
        return;
    }
    // Written as character then value, the pairs TextParser::grid reads back.
    out << "legend";
    for (const auto& [value, c] : legend)
        out << " " << c << " " << static_cast<int>(value);
    out << "\n";
    for (u8 y = 0; y < height; ++y) {
        for (u8 x = 0; x < width; ++x)
            out << legend[cells[y * width + x]];
        out << "\n";
    }
}

// Parses the text source into the LevelFile it is given. It reads lines one at a time through
// nextLine, keeps the current line and its number for error messages, and records the first
// failure in error_.
class TextParser {
public:
    // Trailing carriage returns are stripped, so CRLF sources parse the same as LF ones.
    TextParser(const std::string& text, LevelFile& level) : lines_(text::splitAll(text, '\n')), level_(level) {
        for (std::string& line : lines_)
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        // A final line break would otherwise leave an empty last line; dropping it keeps line
        // counts matching the file.
        if (!lines_.empty() && lines_.back().empty())
            lines_.pop_back(); // after the last line break
    }

    bool run(std::string& error) {
        // Starts from an empty level, so values from an earlier parse into the same object never
        // survive.
        level_ = LevelFile();
        if (!parse()) {
            // lineNumber_ is the 1-based number of the last line read, which is where parsing
            // stopped.
            error = "line " + std::to_string(lineNumber_) + ": " + error_;
            return false;
        }
        return true;
    }

private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }

    bool number(const std::string& s, long min, long max, long& value, const char* what) {
        if (!parseNumber(s, min, max, value))
            return fail(std::string("bad ") + what + " '" + s + "' (" + std::to_string(min) + " to " +
                        std::to_string(max) + ")");
        return true;
    }

    // The rest of the line after the keyword, as a text value.
    bool textAfter(const std::string& line, const std::string& keyword, std::u16string& out) {
        return parseTextValue(text::trim(line.substr(keyword.size())), out, error_);
    }

    bool grid(std::vector<u8>& cells) {
        // Sized from the level's width and height, so size must already have been read. An empty
        // grid reads no lines.
        cells.assign(static_cast<size_t>(level_.width) * level_.height, 0);
        if (cells.empty())
            return true;
        if (!nextLine())
            return fail("a grid needs a legend or hex line");
        const std::vector<std::string> head = words(current_);
        if (head.size() == 1 && head[0] == "hex")
            return hexRows(cells);
        // The legend line needs an odd word count: the keyword, then character and value pairs.
        if (head.empty() || head[0] != "legend" || head.size() % 2 != 1)
            return fail("a grid starts with 'legend C VALUE ...' or 'hex'");
        std::map<char, u8> legend;
        for (size_t i = 1; i < head.size(); i += 2) {
            long value = 0;
            if (head[i].size() != 1)
                return fail("a legend character must be one character, not '" + head[i] + "'");
            if (!number(head[i + 1], 0, 255, value, "cell value"))
                return false;
            // One character may not map to two values. Two characters may share one value, which
            // still decodes fine.
            if (!legend.emplace(head[i][0], static_cast<u8>(value)).second)
                return fail(std::string("character '") + head[i] + "' appears twice in the legend");
        }
        for (u8 y = 0; y < level_.height; ++y) {
            if (!nextLine())
                return fail("the grid needs " + std::to_string(level_.height) + " rows");
            // Rows are read untrimmed from current_ and are not checked for comments. This is why
            // a row may begin with '#' or any other legend character.
            if (current_.size() != level_.width)
                return fail("a row must be " + std::to_string(level_.width) + " characters wide");
            for (u8 x = 0; x < level_.width; ++x) {
                const auto found = legend.find(current_[x]);
                if (found == legend.end())
                    return fail(std::string("character '") + current_[x] + "' is not in the legend");
                cells[y * level_.width + x] = found->second;
            }
        }
        return true;
    }

    bool hexRows(std::vector<u8>& cells) {
        for (u8 y = 0; y < level_.height; ++y) {
            if (!nextLine())
                return fail("the grid needs " + std::to_string(level_.height) + " rows");
            if (current_.size() != static_cast<size_t>(level_.width) * 2)
                return fail("a hex row must be " + std::to_string(level_.width * 2) + " digits");
            for (u8 x = 0; x < level_.width; ++x) {
                long value = 0;
                // The 0x prefix makes parseNumber read the two characters as hex.
                if (!parseNumber("0x" + current_.substr(x * 2, 2), 0, 255, value))
                    return fail("bad hex digits '" + current_.substr(x * 2, 2) + "'");
                cells[y * level_.width + x] = static_cast<u8>(value);
            }
        }
        return true;
    }

    bool nextLine() {
        if (next_ >= lines_.size())
            return false;
        current_ = lines_[next_++];
        // Counts from 1, because next_ has already been advanced past this line.
        lineNumber_ = static_cast<int>(next_);
        return true;
    }

    bool object(const std::vector<std::string>& w) {
        if (w.size() < 4)
            return fail("object KIND X Y [VALUE]");
        long x = 0, y = 0, value = 0;
        // Checked before the word count, so a bad position is reported even when the kind is
        // wrong.
        if (!number(w[2], 0, 255, x, "x") || !number(w[3], 0, 255, y, "y"))
            return false;
        Object o{static_cast<u8>(x), static_cast<u8>(y), 0};
        const std::string& kind = w[1];
        // monster, crumble and code take a fifth word; all other kinds take exactly four.
        const size_t extra = (kind == "monster" || kind == "crumble" || kind == "code") ? 5 : 4;
        if (w.size() != extra)
            return fail("wrong number of words for object " + kind);
        if (kind == "egg") {
            o.code = 0;
        } else if (kind == "hero") {
            o.code = 1;
        } else if (kind == "brick") {
            o.code = 5;
        } else if (kind == "monster") {
            if (w[4] != "right" && w[4] != "left")
                return fail("a monster faces right or left");
            o.code = w[4] == "right" ? 3 : (3 | 8);
        } else if (kind == "crumble") {
            if (!number(w[4], 5, 20, value, "collapse time") || value % 5 != 0)
                return fail("a crumbling floor takes 5, 10, 15 or 20");
            // Collapse times 5, 10, 15 and 20 become 0 to 3 in bits 3 and 4, on top of 5 | (2 <<
            // 5), the base that objectText's mask matches.
            o.code = static_cast<u8>(5 | (2 << 5) | (((value - 5) / 5) << 3));
        } else if (kind == "code") {
            if (!number(w[4], 0, 255, value, "code"))
                return false;
            o.code = static_cast<u8>(value);
        } else {
            return fail("unknown object kind '" + kind + "'");
        }
        level_.objects.push_back(o);
        return true;
    }

    bool item(const std::vector<std::string>& w) {
        if (w.size() != 3)
            return fail("item NAME COUNT");
        long code = -1, count = 0;
        // A name from itemName maps to its code, 1 to 10. Any other word must be a number from 0
        // to 255, which keeps codes without a name round-tripping.
        for (u8 c = 1; c <= 10; ++c)
            if (w[1] == itemName(c))
                code = c;
        if (code < 0 && !number(w[1], 0, 255, code, "item"))
            return false;
        if (!number(w[2], 0, 255, count, "item count"))
            return false;
        level_.items.push_back({static_cast<u8>(code), static_cast<u8>(count)});
        return true;
    }

    bool parse() {
        bool sawMagic = false, sawSize = false;
        while (nextLine()) {
            // Statements are trimmed and may be blank or start with '#'; grid rows are read
            // separately by grid and hexRows.
            const std::string line = text::trim(current_);
            if (line.empty() || line[0] == '#')
                continue;
            const std::vector<std::string> w = words(line);
            // Safe to index, because a trimmed non-empty line has at least one word.
            const std::string& key = w[0];
            // The first real line must be exactly piblevel; blank and comment lines before it are
            // skipped.
            if (!sawMagic) {
                if (line != "piblevel")
                    return fail("a level source starts with the line 'piblevel'");
                sawMagic = true;
                continue;
            }
            if (key == "header") {
                if (w.size() != 6)
                    return fail("header takes five numbers");
                for (size_t i = 0; i < 5; ++i) {
                    long v = 0;
                    // Each header word must fit a u32, from 0 to 0xFFFFFFFF, which fits the long
                    // range here.
                    if (!number(w[i + 1], 0, 0xFFFFFFFFL, v, "header word"))
                        return false;
                    level_.header[i] = static_cast<u32>(v);
                }
            } else if (key == "name") {
                if (!textAfter(line, key, level_.name))
                    return false;
            } else if (key == "label") {
                if (!textAfter(line, key, level_.label))
                    return false;
            } else if (key == "animations") {
                if (!textAfter(line, key, level_.animations))
                    return false;
            } else if (key == "size") {
                long width = 0, height = 0;
                if (w.size() != 3 || !number(w[1], 0, 255, width, "width") ||
                    !number(w[2], 0, 255, height, "height"))
                    return error_.empty() ? fail("size W H") : false;
                if (sawSize)
                    return fail("size given twice");
                sawSize = true;
                level_.width = static_cast<u8>(width);
                level_.height = static_cast<u8>(height);
                // A size with no later attributes statement still leaves a zero-filled attribute
                // grid of the right length for encode.
                level_.attributes.assign(static_cast<size_t>(width) * height, 0);
            } else if (key == "object") {
                if (!object(w))
                    return false;
            } else if (key == "item") {
                if (!item(w))
                    return false;
            } else if (key == "attributes") {
                // Grids take their length from the size, so a grid before size cannot be read.
                if (!sawSize)
                    return fail("size must come before the grids");
                if (!grid(level_.attributes))
                    return false;
            } else if (key == "layer") {
                if (!sawSize)
                    return fail("size must come before the grids");
                TileLayer layer;
                if (!textAfter(line, key, layer.tileset) || !grid(layer.tiles))
                    return false;
                level_.layers.push_back(std::move(layer));
            } else {
                return fail("unknown statement '" + key + "'");
            }
        }
        if (!sawMagic)
            return fail("a level source starts with the line 'piblevel'");
        if (!sawSize)
            return fail("the level has no size");
        // encode writes each of these counts as a single byte, so larger lists could not be
        // stored.
        if (level_.objects.size() > 255 || level_.items.size() > 255 || level_.layers.size() > 255)
            return fail("at most 255 objects, items and layers");
        return true;
    }

    std::vector<std::string> lines_;
    LevelFile& level_;
    size_t next_ = 0;
    int lineNumber_ = 0;
    std::string current_;
    std::string error_;
};

} // namespace

// Codes outside 1 to 10 get "", which toText takes as the cue to print the number instead.
const char* itemName(u8 code) { return code >= 1 && code <= 10 ? kItemNames[code - 1] : ""; }

// Writes the fields in the exact order decode reads them. Attributes and tiles go out with no
// length of their own, so each must hold width * height bytes.
std::string encode(const LevelFile& level) {
    Writer w;
    for (u32 word : level.header)
        w.u32v(word);
    w.text(level.name);
    w.text(level.label);
    w.u8v(level.width);
    w.u8v(level.height);
    w.u8v(static_cast<u8>(level.objects.size()));
    for (const Object& o : level.objects) {
        w.u8v(o.x);
        w.u8v(o.y);
        w.u8v(o.code);
    }
    w.u8v(static_cast<u8>(level.items.size()));
    for (const Item& i : level.items) {
        w.u8v(i.code);
        w.u8v(i.count);
    }
    w.bytes(level.attributes);
    w.text(level.animations);
    w.u8v(static_cast<u8>(level.layers.size()));
    for (const TileLayer& layer : level.layers) {
        w.text(layer.tileset);
        w.bytes(layer.tiles);
    }
    return w.out;
}

bool decode(const std::string& bytes, LevelFile& level, std::string& error) {
    // Filled apart from the caller's level, which is replaced only on success and left untouched
    // on failure.
    LevelFile out;
    Reader r{bytes, 0, {}};
    for (u32& word : out.header)
        word = r.u32v("the header");
    out.name = r.text("the name");
    out.label = r.text("the label");
    out.width = r.u8v("the size");
    out.height = r.u8v("the size");
    const size_t cells = static_cast<size_t>(out.width) * out.height;
    const u8 objects = r.u8v("the object count");
    // Each loop stops at the first read error, so a damaged count cannot drive a long run of
    // failed reads.
    for (u8 i = 0; i < objects && r.error.empty(); ++i)
        out.objects.push_back({r.u8v("the objects"), r.u8v("the objects"), r.u8v("the objects")});
    const u8 items = r.u8v("the item count");
    for (u8 i = 0; i < items && r.error.empty(); ++i)
        out.items.push_back({r.u8v("the items"), r.u8v("the items")});
    out.attributes = r.bytes(cells, "the attribute bytes");
    out.animations = r.text("the tile-animation name");
    const u8 layers = r.u8v("the layer count");
    for (u8 i = 0; i < layers && r.error.empty(); ++i) {
        TileLayer layer;
        layer.tileset = r.text("a tileset name");
        layer.tiles = r.bytes(cells, "the tile bytes");
        out.layers.push_back(std::move(layer));
    }
    // Bytes left over after the last layer are an error too, so decode only accepts input that is
    // exactly one level.
    if (r.error.empty() && r.pos != bytes.size())
        r.error = std::to_string(bytes.size() - r.pos) + " bytes after the last layer";
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    level = std::move(out);
    return true;
}

std::string pack(const std::string& bytes) {
    const u32 size = static_cast<u32>(bytes.size());
    // Spare room past the input size is left for the block's own header when the data is stored
    // raw.
    std::string block(bytes.size() + 16, '\0');
    // Empty input skips compression and goes straight to the stored form.
    u32 n = size == 0 ? 0 : qx::compression::compressLZ(bytes.data(), size, block.data(), false);
    // When compressLZ gives 0, the data is stored raw. The block length is then what
    // storeUncompressed returns plus a 4-byte header, or 8 bytes once the size reaches
    // ExtendedSizeThreshold.
    if (n == 0)
        n = qx::compression::storeUncompressed(bytes.data(), size, block.data()) +
            (size >= qx::compression::ExtendedSizeThreshold ? 8 : 4);
    // Rounds the length up to a multiple of 4 with zero padding. For example, 13 becomes 16, and
    // 16 stays 16.
    block.resize((n + 3) & ~3u);
    return block;
}

bool unpack(const std::string& block, std::string& bytes, std::string& error) {
    std::vector<u8> out;
    // 0xFFFFFFFF is passed as the output limit, so the size recorded in the block decides how much
    // is produced.
    const auto result = qx::compression::uncompressToBuffer(block.data(), block.size(), 0xFFFFFFFFu, out);
    if (result != qx::compression::Result::Ok) {
        error = std::string("not a compressed level: ") + qx::compression::describe(result);
        return false;
    }
    bytes.assign(out.begin(), out.end());
    return true;
}

bool parseText(const std::string& text, LevelFile& level, std::string& error) {
    return TextParser(text, level).run(error);
}

std::string toText(const LevelFile& level) {
    std::ostringstream out;
    out << "piblevel\n";
    // The header line is skipped when all five words are zero, the value TextParser leaves when no
    // header statement is given.
    if (level.header != std::array<u32, 5>{})
        out << "header " << level.header[0] << " " << level.header[1] << " " << level.header[2] << " "
            << level.header[3] << " " << level.header[4] << "\n";
    out << "name " << textValue(level.name) << "\n";
    out << "label " << textValue(level.label) << "\n";
    // Size is written before any grid, the order TextParser requires.
    out << "size " << static_cast<int>(level.width) << " " << static_cast<int>(level.height) << "\n";
    out << "animations " << textValue(level.animations) << "\n";
    for (const Object& o : level.objects)
        out << objectText(o) << "\n";
    for (const Item& i : level.items) {
        const char* name = itemName(i.code);
        // Codes without a name are printed as numbers, which TextParser::item accepts in place of
        // a name.
        out << "item " << (*name ? name : std::to_string(i.code)) << " " << static_cast<int>(i.count) << "\n";
    }
    out << "attributes\n";
    // The preferred characters keep common attribute values readable. Other values get pool
    // characters, or the whole grid falls back to hex.
    gridText(out, level.attributes, level.width, level.height, {{0, '.'}, {1, '#'}, {2, 'H'}, {3, '^'}});
    for (const TileLayer& layer : level.layers) {
        out << "layer " << textValue(layer.tileset) << "\n";
        gridText(out, layer.tiles, level.width, level.height, {{0, '.'}});
    }
    return out.str();
}

} // namespace tools::level
