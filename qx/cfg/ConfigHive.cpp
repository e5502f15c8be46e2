/*
 * Loads a binary config file into a ConfigHive. The file holds a header, up to four typed value
 * tables (strings, reals, integers and bools), then a tree of namespaces whose options point into
 * those tables by type and index. A dotted path is walked through that tree to an option's index,
 * the handle, and the getters turn handles into values, with neutral defaults for any handle out
 * of range. Every hive is also counted in a global set for liveCount.
 */
#include "qx/cfg/ConfigHive.h"

#include <cstring>
#include <set>

#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/streams/BinaryStream.h"

namespace qx::cfg {

namespace {

// The set of live hives: made with the first hive, freed with the last.
std::set<const ConfigHive*>* gLiveHives = nullptr;

// A string is a u16 length followed by that many bytes with no terminator, so it holds at most
// 65535 bytes.
bool readText(streams::BIStream& in, std::string& out) {
    u16 length = 0;
    in >> length;
    // The length is checked before use, so a short file never sizes the string from a value that
    // was not read.
    if (!in.isGood())
        return false;
    out.assign(length, '\0');
    if (length > 0)
        in.readBytes(out.data(), length);
    return in.isGood();
}

} // namespace

ConfigHive::ConfigHive() {
    // The set is made lazily, so liveCount is 0 before any hive exists.
    if (!gLiveHives)
        gLiveHives = new std::set<const ConfigHive*>();
    gLiveHives->insert(this);
}

ConfigHive::~ConfigHive() {
    gLiveHives->erase(this);
    // Freed with the last hive; the next hive made creates a fresh set.
    if (gLiveHives->empty()) {
        delete gLiveHives;
        gLiveHives = nullptr;
    }
}

size_t ConfigHive::liveCount() { return gLiveHives ? gLiveHives->size() : 0; }

ConfigHivePtr ConfigHive::createEmpty() { return ConfigHivePtr(new ConfigHive()); }

ConfigHivePtr ConfigHive::load(const std::string& path) {
    // A file that cannot be opened from the data file system is reported as missing and yields
    // null.
    streams::BIFStream in(path, fs::DATA_FILE_SYSTEM);
    // Every multi-byte field in the file is little-endian.
    in.setLittleEndian(true);
    if (!in.isGood()) {
        fs::reportMissingDataFile(path);
        return nullptr;
    }

    char signature[5] = {};
    in.readBytes(signature, 5);
    u16 version = 0, tableCount = 0;
    in >> version >> tableCount;
    // All five bytes are compared, including the zero byte, so the file must start with BCFG
    // followed by a 0. A malformed header yields null without a missing-file report.
    if (!in.isGood() || std::memcmp(signature, "BCFG\0", 5) != 0 || version != 1 || tableCount > 4)
        return nullptr;

    ConfigHivePtr hive(new ConfigHive());
    // Each table type may appear at most once; tables may come in any order, and an absent one
    // leaves its value list empty.
    bool seen[4] = {};
    for (u16 t = 0; t < tableCount; ++t) {
        u16 type = 0, count = 0;
        in >> type >> count;
        // Only types 0 to 3 are allowed; any type other than string, real or integer is read as a
        // bool in the switch below.
        if (!in.isGood() || type >= 4 || seen[type])
            return nullptr;
        seen[type] = true;
        for (u16 i = 0; i < count; ++i) {
            switch (type) {
            case TYPE_STRING: {
                std::string text;
                if (!readText(in, text))
                    return nullptr;
                hive->strings_.push_back(std::move(text));
                break;
            }
            case TYPE_REAL: {
                f32 value = 0.0f;
                in >> value;
                hive->reals_.push_back(value);
                break;
            }
            case TYPE_INTEGER: {
                s32 value = 0;
                in >> value;
                hive->integers_.push_back(value);
                break;
            }
            default: {
                // A bool takes one byte, and any nonzero byte reads as true.
                u8 value = 0;
                in >> value;
                hive->bools_.push_back(value != 0);
                break;
            }
            }
            // Checked after every value, so a truncated table makes the whole load fail.
            if (!in.isGood())
                return nullptr;
        }
    }

    // Namespace records, depth first, without recursion: a record's name and
    // child count, its children, then its options.
    auto readHeader = [&](u16& childCount) -> bool {
        // Appends the namespace at the next index, so indices follow file order; the child count
        // is handed back to the caller, not stored.
        Namespace ns;
        if (!readText(in, ns.name))
            return false;
        in >> childCount;
        if (!in.isGood())
            return false;
        hive->namespaces_.push_back(std::move(ns));
        return true;
    };
    // A namespace whose header has been read but whose children or options are not done yet;
    // childrenLeft counts the children still to read.
    struct Open {
        u32 index;
        u16 childrenLeft;
    };
    std::vector<Open> open;
    u16 rootChildren = 0;
    if (!readHeader(rootChildren))
        return nullptr;
    // The root always sits at index 0, which findHandle relies on.
    open.push_back({0, rootChildren});
    while (!open.empty()) {
        // For a root with one childless child, the file reads: root header, child header, child
        // options, root options.
        if (open.back().childrenLeft > 0) {
            --open.back().childrenLeft;
            const u32 parent = open.back().index;
            u16 childCount = 0;
            if (!readHeader(childCount))
                return nullptr;
            const u32 child = static_cast<u32>(hive->namespaces_.size() - 1);
            hive->namespaces_[parent].children.push_back(child);
            open.push_back({child, childCount});
            continue;
        }
        // Once all children are read, the namespace's options follow, then it is closed and its
        // parent continues.
        u16 optionCount = 0;
        in >> optionCount;
        if (!in.isGood())
            return nullptr;
        std::vector<Option>& options = hive->namespaces_[open.back().index].options;
        for (u16 i = 0; i < optionCount; ++i) {
            Option option;
            if (!readText(in, option.name))
                return nullptr;
            in >> option.type >> option.index;
            // An option's type and index are stored as read; the getters return defaults for
            // handles outside their table.
            if (!in.isGood())
                return nullptr;
            options.push_back(std::move(option));
        }
        open.pop_back();
    }
    return hive;
}

// The first part of the path must be the root's name, each later part but the last names a child,
// and the last names an option of the given type. For root "game", "game.audio.volume" walks to
// audio and looks there for volume. A path without a dot, or anything not found, gives -1.
s32 ConfigHive::findHandle(const std::string& path, u16 type) const {
    if (path.empty() || namespaces_.empty())
        return -1;
    const size_t firstDot = path.find('.');
    if (firstDot == std::string::npos)
        return -1;
    // The two checks together make the first part equal the root name exactly, not just start with
    // it.
    if (path.compare(0, firstDot, namespaces_[0].name) != 0 || namespaces_[0].name.size() != firstDot)
        return -1;
    const size_t lastDot = path.rfind('.');
    const Namespace* current = &namespaces_[0];
    size_t start = firstDot + 1;
    // With a single dot, lastDot equals firstDot and start is already past it, so the loop is
    // skipped and the option is looked for on the root.
    while (start <= lastDot) {
        const size_t dot = path.find('.', start);
        // Two dots in a row give an empty part, which matches only a child with an empty name.
        const std::string component = path.substr(start, dot - start);
        const Namespace* next = nullptr;
        // Children are searched in file order, so with repeated names the first one wins.
        for (u32 child : current->children) {
            if (namespaces_[child].name == component) {
                next = &namespaces_[child];
                break;
            }
        }
        if (!next)
            return -1;
        current = next;
        start = dot + 1;
    }
    const std::string name = path.substr(lastDot + 1);
    // Both type and name must match, so options of the same name but different types can exist
    // side by side.
    for (const Option& option : current->options)
        if (option.type == type && option.name == name)
            return option.index;
    return -1;
}

StringHandle ConfigHive::getStringHandle(const std::string& path) const { return findHandle(path, TYPE_STRING); }
RealHandle ConfigHive::getRealHandle(const std::string& path) const { return findHandle(path, TYPE_REAL); }
IntegerHandle ConfigHive::getIntegerHandle(const std::string& path) const { return findHandle(path, TYPE_INTEGER); }
BoolHandle ConfigHive::getBoolHandle(const std::string& path) const { return findHandle(path, TYPE_BOOL); }

// Out-of-range handles, including -1 from a failed lookup, give "" instead of failing; otherwise
// the pointer points into the hive's own string.
const char* ConfigHive::getString(StringHandle handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= strings_.size())
        return "";
    return strings_[handle].c_str();
}

// Same guard as getString: a failed lookup gives 0.0f here, and 0 and false in the two getters
// below.
f32 ConfigHive::getReal(RealHandle handle) const {
    return handle < 0 || static_cast<size_t>(handle) >= reals_.size() ? 0.0f : reals_[handle];
}

s32 ConfigHive::getInteger(IntegerHandle handle) const {
    return handle < 0 || static_cast<size_t>(handle) >= integers_.size() ? 0 : integers_[handle];
}

bool ConfigHive::getBool(BoolHandle handle) const {
    return handle < 0 || static_cast<size_t>(handle) >= bools_.size() ? false : bools_[handle];
}

// Only integers and reals have lookups straight from a path.
s32 ConfigHive::getInteger(const std::string& path) const { return getInteger(getIntegerHandle(path)); }
f32 ConfigHive::getReal(const std::string& path) const { return getReal(getRealHandle(path)); }

// A type outside the four gives a marker string rather than null.
const char* ConfigHive::typeName(s16 type) {
    switch (type) {
    case TYPE_STRING: return "string";
    case TYPE_REAL: return "real";
    case TYPE_INTEGER: return "integer";
    case TYPE_BOOL: return "bool";
    default: return "!!INVALID!!";
    }
}

} // namespace qx::cfg
