/*
 * Converts a configuration hive between a binary file and a line-based text form. A Hive holds one
 * value table per type and a tree of namespaces whose options each name a type and an index into
 * that type's table. encode and decode handle the signature, version, tables and then the
 * namespace tree in depth-first order. parseText builds the tree and tables from text lines, then
 * renumbers every value into the order toText writes them. Counts and name lengths are stored as
 * 16-bit little-endian fields, so the text path checks them against 65535 before anything is
 * encoded.
 */
#include "tools/formats/HiveFormat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>

#include "tools/formats/TextUtil.h"

namespace tools::hive {

// Reports the size of the vector that matches the table's type; an unknown type reports 0, so
// encode writes a zero count and no values for it.
size_t Table::count() const {
    switch (type) {
    case TYPE_STRING: return strings.size();
    case TYPE_REAL: return reals.size();
    case TYPE_INTEGER: return integers.size();
    case TYPE_BOOL: return bools.size();
    default: return 0;
    }
}

// Keeps tables sorted by type: it finds the first table whose type is not below the one asked for,
// returns it on an exact match, and otherwise inserts an empty table at that spot. With tables of
// types 1 and 3, asking for 2 inserts a new table between them.
Table& Hive::table(u16 type) {
    auto it = std::find_if(tables.begin(), tables.end(), [type](const Table& t) { return t.type >= type; });
    if (it != tables.end() && it->type == type)
        return *it;
    Table fresh;
    fresh.type = type;
    return *tables.insert(it, fresh);
}

// Unlike table(), this never adds a table, so callers must handle a null result.
const Table* Hive::findTable(u16 type) const {
    for (const Table& t : tables)
        if (t.type == type)
            return &t;
    return nullptr;
}

// These names are also the type words of the text form, because validType matches against them;
// renaming one changes the accepted syntax.
const char* typeName(u16 type) {
    switch (type) {
    case TYPE_STRING: return "string";
    case TYPE_REAL: return "real";
    case TYPE_INTEGER: return "integer";
    case TYPE_BOOL: return "bool";
    default: return "!!INVALID!!";
    }
}

// ---- binary -----------------------------------------------------------------

namespace {

// Names and string values are a 16-bit length followed by the raw bytes. parseText rejects
// anything longer than 65535 bytes before encoding reaches this cast.
void putName(text::ByteWriter& w, const std::string& name) {
    w.u16le(static_cast<u16>(name.size()));
    w.bytes(name);
}

// The record is the name, the child count, each child in full, the option count, and then each
// option's name, type and index; children come before options.
void putNamespace(text::ByteWriter& w, const Namespace& ns) {
    putName(w, ns.name);
    w.u16le(static_cast<u16>(ns.children.size()));
    for (const Namespace& child : ns.children)
        putNamespace(w, child);
    w.u16le(static_cast<u16>(ns.options.size()));
    for (const Option& option : ns.options) {
        putName(w, option.name);
        w.u16le(option.type);
        w.u16le(option.index);
    }
}

bool getName(text::ByteReader& r, std::string& out) {
    u16 length = 0;
    return r.u16le(length) && r.bytes(length, out);
}

// The depth cap stops deeply nested records from recursing without bound; past 1000 levels
// decoding fails.
bool getNamespace(text::ByteReader& r, Namespace& ns, int depth, std::string& error) {
    if (depth > 1000) {
        error = "namespaces nested too deeply";
        return false;
    }
    u16 children = 0, options = 0;
    if (!getName(r, ns.name) || !r.u16le(children)) {
        error = "file ends inside a namespace record";
        return false;
    }
    ns.children.resize(children);
    for (Namespace& child : ns.children)
        if (!getNamespace(r, child, depth + 1, error))
            return false;
    if (!r.u16le(options)) {
        error = "file ends inside a namespace record";
        return false;
    }
    ns.options.resize(options);
    for (Option& option : ns.options) {
        if (!getName(r, option.name) || !r.u16le(option.type) || !r.u16le(option.index)) {
            error = "file ends inside an option record";
            return false;
        }
    }
    return true;
}

} // namespace

// Layout: the 5-byte signature with its trailing NUL, the version, the table count, then for each
// table its type, count and values, and finally the root namespace. Integers are written as their
// 32-bit pattern and bools as one byte each.
std::string encode(const Hive& hive) {
    text::ByteWriter w;
    w.bytes(std::string("BCFG\0", 5));
    w.u16le(hive.version);
    w.u16le(static_cast<u16>(hive.tables.size()));
    for (const Table& table : hive.tables) {
        w.u16le(table.type);
        w.u16le(static_cast<u16>(table.count()));
        switch (table.type) {
        case TYPE_STRING:
            for (const std::string& s : table.strings)
                putName(w, s);
            break;
        case TYPE_REAL:
            for (f32 v : table.reals)
                w.f32le(v);
            break;
        case TYPE_INTEGER:
            for (s32 v : table.integers)
                w.u32le(static_cast<u32>(v));
            break;
        case TYPE_BOOL:
            for (u8 v : table.bools)
                w.u8(v);
            break;
        default: break;
        }
    }
    putNamespace(w, hive.root);
    return w.out;
}

bool decode(const std::string& bytes, Hive& out, std::string& error) {
    // out is reset first, so after a failure it holds only what this call managed to read.
    out = Hive();
    text::ByteReader r(bytes);
    std::string signature;
    if (!r.bytes(5, signature) || signature != std::string("BCFG\0", 5)) {
        error = "not a hive file (no \"BCFG\" signature)";
        return false;
    }
    u16 tableCount = 0;
    if (!r.u16le(out.version) || !r.u16le(tableCount)) {
        error = "file ends inside the header";
        return false;
    }
    // Only version 1 is accepted, and at most four tables, one for each value type.
    if (out.version != 1) {
        error = "unsupported version " + std::to_string(out.version);
        return false;
    }
    if (tableCount > 4) {
        error = "too many value tables (" + std::to_string(tableCount) + ")";
        return false;
    }
    for (u16 t = 0; t < tableCount; ++t) {
        Table table;
        u16 count = 0;
        if (!r.u16le(table.type) || !r.u16le(count)) {
            error = "file ends inside a value table";
            return false;
        }
        // Any type that passes this check and is not string, real or integer is read by the
        // default case below, one byte per value, into bools.
        if (table.type > TYPE_BOOL) {
            error = "unknown value type " + std::to_string(table.type);
            return false;
        }
        if (out.findTable(table.type)) {
            error = std::string("second ") + typeName(table.type) + " table";
            return false;
        }
        bool ok = true;
        // The loop stops at the first failed read. The value pushed on that step is dropped
        // together with the table when ok is false.
        for (u16 i = 0; ok && i < count; ++i) {
            switch (table.type) {
            case TYPE_STRING: {
                std::string s;
                ok = getName(r, s);
                table.strings.push_back(s);
                break;
            }
            case TYPE_REAL: {
                f32 v = 0;
                ok = r.f32le(v);
                table.reals.push_back(v);
                break;
            }
            case TYPE_INTEGER: {
                u32 v = 0;
                ok = r.u32le(v);
                table.integers.push_back(static_cast<s32>(v));
                break;
            }
            default: {
                u8 v = 0;
                ok = r.u8(v);
                table.bools.push_back(v);
                break;
            }
            }
        }
        if (!ok) {
            error = "file ends inside a value table";
            return false;
        }
        out.tables.push_back(std::move(table));
    }
    // The namespace tree follows the last table; bytes after it are not examined.
    return getNamespace(r, out.root, 0, error);
}

// ---- text -------------------------------------------------------------------

namespace {

// Maps a type word to its code by comparing the word with typeName for each code from TYPE_STRING
// to TYPE_BOOL.
bool validType(const std::string& word, u16& type) {
    for (u16 t = TYPE_STRING; t <= TYPE_BOOL; ++t)
        if (word == typeName(t)) {
            type = t;
            return true;
        }
    return false;
}

Namespace* findChild(Namespace& ns, const std::string& name) {
    for (Namespace& child : ns.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

// The namespace named by the components [1, count) of path, made when missing.
Namespace& namespaceAt(Hive& hive, const std::vector<std::string>& path, size_t count) {
    // Component 0 is the root's name, which the caller has already checked. For the path r.b.c
    // with count 2, this returns the child b of the root, creating it if it is missing.
    Namespace* ns = &hive.root;
    for (size_t i = 1; i < count; ++i) {
        Namespace* child = findChild(*ns, path[i]);
        if (!child) {
            ns->children.push_back(Namespace{path[i], {}, {}});
            child = &ns->children.back();
        }
        ns = child;
    }
    return *ns;
}

// Appends one value to the type's table and returns its position through index. The index is taken
// before the push, so it names the new element. Because counts are 16-bit, a table that already
// holds 65535 values is refused.
bool parseValue(Hive& hive, u16 type, const std::string& text, u16& index, std::string& error) {
    Table& table = hive.table(type);
    if (table.count() >= 0xFFFF) {
        error = std::string("more than 65535 ") + typeName(type) + " values";
        return false;
    }
    index = static_cast<u16>(table.count());
    switch (type) {
    case TYPE_STRING: {
        std::string value;
        size_t used = 0;
        // unquote reports in used how many characters it consumed; anything other than whitespace
        // after the closing quote is rejected.
        if (!text::unquote(text, value, used, error))
            return false;
        if (!text::trim(text.substr(used)).empty()) {
            error = "unexpected text after the string";
            return false;
        }
        if (value.size() > 0xFFFF) {
            error = "string longer than 65535 bytes";
            return false;
        }
        table.strings.push_back(value);
        return true;
    }
    case TYPE_REAL: {
        f32 value = 0;
        // The whole text must be consumed, so a value like "1.5x" fails rather than being read as
        // 1.5.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) {
            error = "not a real number: " + text;
            return false;
        }
        table.reals.push_back(value);
        return true;
    }
    case TYPE_INTEGER: {
        s32 value = 0;
        const char* begin = text.data();
        // from_chars does not accept a leading '+', so it is skipped here. Out-of-range text such
        // as 3000000000 fails through result_out_of_range.
        if (!text.empty() && text[0] == '+')
            ++begin;
        auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
            error = "not a 32-bit integer: " + text;
            return false;
        }
        table.integers.push_back(value);
        return true;
    }
    default:
        // Only the exact lowercase words are accepted, stored as 1 and 0.
        if (text != "true" && text != "false") {
            error = "not true or false: " + text;
            return false;
        }
        table.bools.push_back(text == "true" ? 1 : 0);
        return true;
    }
}

// Recursively checks every name and count that the binary form stores in 16 bits; value counts are
// checked earlier, in parseValue.
bool checkLimits(const Namespace& ns, std::string& error) {
    if (ns.name.size() > 0xFFFF || ns.children.size() > 0xFFFF || ns.options.size() > 0xFFFF) {
        error = "namespace " + ns.name + " is too large for the file format";
        return false;
    }
    for (const Option& option : ns.options)
        if (option.name.size() > 0xFFFF) {
            error = "option name longer than 65535 bytes";
            return false;
        }
    for (const Namespace& child : ns.children)
        if (!checkLimits(child, error))
            return false;
    return true;
}

// Renumbers the values in the order the dump writes the options (each
// namespace's options, then its children), so text -> hive -> text -> hive
// gives the same bytes.
void renumber(const Hive& source, Namespace& ns, Hive& target) {
    // Copies each option's value from source into target and points the option at its new index.
    // If the text declares integer r.c.y before integer r.x, they are parsed as indices 0 and 1.
    // Because the dump writes r's own options before its children, r.x becomes 0 and r.c.y becomes
    // 1.
    for (Option& option : ns.options) {
        const Table* from = source.findTable(option.type);
        Table& to = target.table(option.type);
        const u16 index = static_cast<u16>(to.count());
        switch (option.type) {
        case TYPE_STRING: to.strings.push_back(from->strings[option.index]); break;
        case TYPE_REAL: to.reals.push_back(from->reals[option.index]); break;
        case TYPE_INTEGER: to.integers.push_back(from->integers[option.index]); break;
        default: to.bools.push_back(from->bools[option.index]); break;
        }
        option.index = index;
    }
    for (Namespace& child : ns.children)
        renumber(source, child, target);
}

} // namespace

// Blank lines and lines starting with '#' are skipped. "namespace PATH" declares a namespace,
// which may be empty, and "TYPE PATH = VALUE" adds an option. The first path fixes the root name,
// and every later path must start with it. Each error message is prefixed with its line number.
bool parseText(const std::string& source, Hive& out, std::string& error) {
    out = Hive();
    bool haveRoot = false;
    std::istringstream lines(source);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++lineNumber;
        const std::string line = text::trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // The first word runs up to the first space or tab; the rest is trimmed.
        const size_t space = line.find_first_of(" \t");
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : text::trim(line.substr(space));

        std::string pathText = rest;
        std::string valueText;
        u16 type = 0;
        const bool isNamespace = word == "namespace";
        if (!isNamespace) {
            if (!validType(word, type))
                return fail("expected a type (string, real, integer, bool) or \"namespace\", found \"" + word + "\"");
            // The split is at the first '=', so a path cannot contain '=' while a quoted string
            // value can.
            const size_t equals = rest.find('=');
            if (equals == std::string::npos)
                return fail("expected '=' after the option's path");
            pathText = text::trim(rest.substr(0, equals));
            valueText = text::trim(rest.substr(equals + 1));
        }
        // Empty components, as in r..x or a trailing dot, and components containing blanks are
        // rejected.
        std::vector<std::string> path = text::splitAll(pathText, '.');
        for (const std::string& component : path)
            if (component.empty() || component.find_first_of(" \t") != std::string::npos)
                return fail("bad path \"" + pathText + "\"");
        if (path.empty())
            return fail("missing path");
        if (!haveRoot) {
            out.root.name = path[0];
            haveRoot = true;
        } else if (path[0] != out.root.name) {
            return fail("every path must start with the root namespace \"" + out.root.name + "\"");
        }
        if (isNamespace) {
            namespaceAt(out, path, path.size());
            continue;
        }
        // An option needs at least the root and a name: "integer r.x" is valid, while "integer x"
        // fails.
        if (path.size() < 2)
            return fail("an option's path needs a namespace and a name");
        Namespace& ns = namespaceAt(out, path, path.size() - 1);
        const std::string& name = path.back();
        // Only a clash of both name and type is a duplicate, so one name may appear once for each
        // type.
        for (const Option& option : ns.options)
            if (option.name == name && option.type == type)
                return fail("duplicate " + std::string(typeName(type)) + " option \"" + pathText + "\"");
        u16 index = 0;
        std::string valueError;
        if (!parseValue(out, type, valueText, index, valueError))
            return fail(valueError);
        ns.options.push_back(Option{name, type, index});
    }
    if (!haveRoot) {
        error = "no root namespace: the file declares nothing";
        return false;
    }
    // Limits are checked only after all lines are read, once each namespace's final size is known.
    if (!checkLimits(out.root, error))
        return false;
    // The tree is copied so that its option indices can be rewritten while out still holds the
    // original tables for lookups.
    Hive ordered;
    ordered.root = out.root;
    renumber(out, ordered.root, ordered);
    out = std::move(ordered);
    return true;
}

namespace {

// valid is false when the option's table is missing or its index is out of range; the caller then
// writes a comment line instead of the value. Reals use to_chars' shortest form, which reads back
// to the same f32.
std::string valueText(const Hive& hive, const Option& option, bool& valid) {
    valid = false;
    const Table* table = hive.findTable(option.type);
    if (!table || option.index >= table->count())
        return "";
    valid = true;
    switch (option.type) {
    case TYPE_STRING: return text::quote(table->strings[option.index]);
    case TYPE_REAL: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, table->reals[option.index]);
        return std::string(buffer, result.ptr);
    }
    case TYPE_INTEGER: return std::to_string(table->integers[option.index]);
    case TYPE_BOOL: return table->bools[option.index] ? "true" : "false";
    default: valid = false; return "";
    }
}

// A namespace with no children and no options gets an explicit namespace line, since no option
// path would recreate it. Other namespaces are implied by the paths below them. Options are
// written before children, matching the order renumber assigns.
void writeNamespace(const Hive& hive, const Namespace& ns, const std::string& path, std::string& out) {
    if (ns.children.empty() && ns.options.empty())
        out += "namespace " + path + "\n";
    for (const Option& option : ns.options) {
        bool valid = false;
        const std::string value = valueText(hive, option, valid);
        if (valid)
            out += std::string(typeName(option.type)) + " " + path + "." + option.name + " = " + value + "\n";
        else
            out += "# " + std::string(typeName(option.type)) + " " + path + "." + option.name +
                   ": index " + std::to_string(option.index) + " lies outside its table\n";
    }
    for (const Namespace& child : ns.children)
        writeNamespace(hive, child, path + "." + child.name, out);
}

} // namespace

// The output is accepted by parseText: out-of-range options come out as '#' lines, which parseText
// skips.
std::string toText(const Hive& hive) {
    std::string out;
    writeNamespace(hive, hive.root, hive.root.name, out);
    return out;
}

} // namespace tools::hive
