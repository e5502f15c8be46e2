/*
 * Maps asset identifiers to files on the data file system. Names and namespaces are hashed with
 * two byte tables built at compile time. loadNamespaces fills a map from namespace hash to folder,
 * and getFile joins the output root, that folder, the identifier's hex name and the type's
 * extension. When that file is missing, getFile tries copies under the system language and then
 * English. One instance is kept in a file-local pointer.
 */
#include "qx/engine/resource/FileUtils.h"

#include <cstdio>

#include "qx/code/TextList.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MissingFiles.h"
#include "qx/str/StringUtils.h"
#include "qx/system/System.h"

namespace qx::engine {

namespace {

using Table = std::array<u32, 256>;

// Builds a reflected CRC table: each byte value is shifted right eight times, XOR-ing in the
// polynomial whenever the bit shifted out is 1.
constexpr Table makeTable(u32 polynomial) {
    Table table{};
    for (u32 i = 0; i < 256; ++i) {
        u32 value = i;
        for (int step = 0; step < 8; ++step)
            value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

// Table 0 hashes names, table 1 (the complement polynomial) namespaces.
constexpr Table TABLES[2] = {makeTable(0xEDB88320u), makeTable(0x12477CDFu)};

FileUtils* instance = nullptr;

} // namespace

const char* getFileTypeExtension(FileType type) {
    switch (type) {
    case FileType::SceneObject: return ".eso";
    case FileType::Texture: return ".etx";
    case FileType::Animation: return ".ean";
    case FileType::Material: return ".ema";
    case FileType::Scene: return ".esc";
    case FileType::Elr: return ".elr";
    case FileType::Eft: return ".eft";
    case FileType::Epl: return ".epl";
    case FileType::Shader: return ".fxo";
    }
    return "";
}

AssetID::AssetID(const std::string& name, const std::string& dottedNamespace)
    : nameHash(FileUtils::hash(name, FileUtils::NAME_TABLE)),
      namespaceHash(FileUtils::hash(dottedNamespace, FileUtils::NAMESPACE_TABLE)) {}

bool AssetID::load(const fs::FilePtr& file) {
    u32 name = 0, space = 0;
    // Both values go into locals first, so a short read leaves the identifier unchanged.
    if (!fs::readU32(file, &name) || !fs::readU32(file, &space))
        return false;
    nameHash = name;
    namespaceHash = space;
    return true;
}

std::string AssetID::toString() const {
    char text[17];
    // Sixteen hex digits plus the terminator fill the 17 bytes. Example: name 0x1A2B3C4D and
    // namespace 0x5 give 1A2B3C4D00000005.
    std::snprintf(text, sizeof(text), "%08X%08X", nameHash, namespaceHash);
    return text;
}

bool FileUtils::createInstance() {
    if (!instance)
        instance = new FileUtils();
    return instance != nullptr;
}

void FileUtils::destroyInstance() {
    delete instance;
    instance = nullptr;
}

FileUtils* FileUtils::getInstance() { return instance; }

u32 FileUtils::hash(const std::string& text, s32 table) {
    // Any table value other than NAMESPACE_TABLE selects the name table; an empty text hashes to
    // 0.
    const Table& t = TABLES[table == NAMESPACE_TABLE ? 1 : 0];
    u32 h = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it)
        h = (h >> 8) ^ t[(static_cast<u8>(*it) ^ h) & 0xFF];
    return h;
}

void FileUtils::loadNamespaces() {
    const std::string path = outputRoot_ + "namespace.txt";
    if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM))
        return;
    code::TextList list(path, true);
    for (s32 i = 0; i < list.getCount(); ++i) {
        const std::string entry = list.getEntry(i);
        std::string folder = entry;
        str::replaceAll(folder, ".", "/");
        // The key is the hash of the dotted entry, and the folder is the same entry with slashes.
        // Example: gui.menus maps to gui/menus/.
        namespaceDirectories_[hash(entry, NAMESPACE_TABLE)] = folder + "/";
    }
}

std::string FileUtils::getFileName(const AssetID& id, FileType type) const {
    return id.toString() + getFileTypeExtension(type);
}

std::string FileUtils::getNamespaceDirectory(u32 namespaceHash) {
    // operator[] adds an empty entry for an unknown hash and returns "", which puts the file
    // directly under the output root.
    return namespaceDirectories_[namespaceHash];
}

bool FileUtils::exists(const AssetID& id, FileType type) {
    return fs::fileExists(outputRoot_ + getNamespaceDirectory(id.namespaceHash) + getFileName(id, type),
                          fs::DATA_FILE_SYSTEM);
}

std::string FileUtils::localisedPath(const AssetID& id, FileType type, const std::string& language) {
    // Example: language de and folder gui/menus/ give lang/de/gui/menus/, whose dotted form
    // lang.de.gui.menus (trailing dots cut) is hashed as the namespace; the name hash stays the
    // same.
    const std::string folder = "lang/" + language + "/" + getNamespaceDirectory(id.namespaceHash);
    std::string dotted = folder;
    str::replaceAll(dotted, "/", ".");
    while (!dotted.empty() && dotted.back() == '.')
        dotted.pop_back();
    const AssetID localised(id.nameHash, hash(dotted, NAMESPACE_TABLE));
    return outputRoot_ + folder + getFileName(localised, type);
}

fs::FilePtr FileUtils::getFile(const AssetID& id, FileType type) {
    std::string path = outputRoot_ + getNamespaceDirectory(id.namespaceHash) + getFileName(id, type);
    if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
        path = localisedPath(id, type, system::getSystemLanguage());
        if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
            path = localisedPath(id, type, "en");
            if (!fs::fileExists(path, fs::DATA_FILE_SYSTEM)) {
                // The path reported is the unlocalised one, not either language copy.
                fs::reportMissingDataFile(outputRoot_ + getNamespaceDirectory(id.namespaceHash) +
                                          getFileName(id, type));
                return {};
            }
        }
    }
    return fs::open(path, fs::MODE_READ, fs::DATA_FILE_SYSTEM);
}

} // namespace qx::engine
