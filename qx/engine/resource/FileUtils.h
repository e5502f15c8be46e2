#pragma once
// Engine resources are addressed by AssetID (hash of the name, hash of the
// dotted namespace) rather than by path. FileUtils resolves an identifier and
// a type to a file on the data file system: the folder comes from the
// namespace map of "namespace.txt", the name is the identifier as 16 hex
// digits plus the type's extension, with localised copies below "lang/<code>/"
// and then "lang/en/".
#include <array>
#include <map>
#include <string>

#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::engine {

enum class FileType : s32 {
    SceneObject = 0,  // ".eso"
    Texture = 1,      // ".etx"
    Animation = 2,    // ".ean"
    Material = 3,     // ".ema"
    Scene = 4,        // ".esc"
    Elr = 5,          // ".elr"
    Eft = 6,          // ".eft"
    Epl = 7,          // ".epl"
    Shader = 8,       // ".fxo"
};

// The extension with its dot; "" for a value outside the table.
const char* getFileTypeExtension(FileType type);

class AssetID {
public:
    AssetID() = default;
    AssetID(u32 nameHash, u32 namespaceHash) : nameHash(nameHash), namespaceHash(namespaceHash) {}
    // Hashes the name (table 0) and the dotted namespace (table 1).
    AssetID(const std::string& name, const std::string& dottedNamespace);

    // Reads the two u32 values (little-endian, name first); true only when both arrived whole.
    bool load(const fs::FilePtr& file);
    // Name hash then namespace hash, 8 upper-case hex digits each.
    std::string toString() const;

    bool operator==(const AssetID& other) const = default;
    bool operator<(const AssetID& other) const {
        return nameHash != other.nameHash ? nameHash < other.nameHash : namespaceHash < other.namespaceHash;
    }

    u32 nameHash = 0;
    u32 namespaceHash = 0;
};

class FileUtils {
public:
    static constexpr s32 NAME_TABLE = 0;       // reflected polynomial 0xEDB88320
    static constexpr s32 NAMESPACE_TABLE = 1;  // reflected polynomial 0x12477CDF

    // Creates the one instance when none exists; false only when that fails.
    static bool createInstance();
    static void destroyInstance();
    // The instance, or null before createInstance.
    static FileUtils* getInstance();

    // CRC-style hash over the text from its last character to its first, no
    // final complement. Works without an instance.
    static u32 hash(const std::string& text, s32 table);

    // Fills the namespace map from outputRoot + "namespace.txt" when it exists.
    void loadNamespaces();
    std::string getFileName(const AssetID& id, FileType type) const;
    // The file in its namespace folder exists (no language fallback).
    bool exists(const AssetID& id, FileType type);
    // Opens the file, else its copy for the system language, else the English
    // copy; empty when none exists.
    fs::FilePtr getFile(const AssetID& id, FileType type);
    // The folder of a namespace hash ("" when not in the map).
    std::string getNamespaceDirectory(u32 namespaceHash);

    const std::string& getOutputRoot() const { return outputRoot_; }

private:
    FileUtils() = default;
    std::string localisedPath(const AssetID& id, FileType type, const std::string& language);

    std::map<u32, std::string> namespaceDirectories_;
    std::string outputRoot_;
};

} // namespace qx::engine
