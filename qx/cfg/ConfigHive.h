#pragma once
// The typed configuration tree read from a ".bcfg" hive: values asked by a
// dotted path of namespaces and an option name ("pib.game.speed"). Paths are
// turned into typed handles; a handle of -1 (or any other out-of-range one)
// reads as "", 0.0, 0 or false.
#include <memory>
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace qx::cfg {

class ConfigHive;
using ConfigHivePtr = std::shared_ptr<ConfigHive>;

// Indices into one value table each; -1 when the option was not found.
using StringHandle = s32;
using RealHandle = s32;
using IntegerHandle = s32;
using BoolHandle = s32;

class ConfigHive {
public:
    // Option types as stored in the file.
    static constexpr u16 TYPE_STRING = 0;
    static constexpr u16 TYPE_REAL = 1;
    static constexpr u16 TYPE_INTEGER = 2;
    static constexpr u16 TYPE_BOOL = 3;

    // Reads the hive from the data file system; empty on any error.
    static ConfigHivePtr load(const std::string& path);
    // A hive that holds no option: every lookup gives -1 and so the default.
    static ConfigHivePtr createEmpty();

    ~ConfigHive();
    ConfigHive(const ConfigHive&) = delete;
    ConfigHive& operator=(const ConfigHive&) = delete;

    StringHandle getStringHandle(const std::string& path) const;
    RealHandle getRealHandle(const std::string& path) const;
    IntegerHandle getIntegerHandle(const std::string& path) const;
    BoolHandle getBoolHandle(const std::string& path) const;

    // Zero-terminated text; "" for a handle out of range.
    const char* getString(StringHandle handle) const;
    f32 getReal(RealHandle handle) const;
    s32 getInteger(IntegerHandle handle) const;
    bool getBool(BoolHandle handle) const;

    // Lookup and value in one; a missing option reads as 0.
    s32 getInteger(const std::string& path) const;
    f32 getReal(const std::string& path) const;

    static const char* typeName(s16 type);

    // Number of hives alive (each registers while it lives).
    static size_t liveCount();

private:
    struct Option {
        std::string name;
        u16 type = 0;
        u16 index = 0;
    };
    struct Namespace {
        std::string name;
        std::vector<u32> children;  // indices into namespaces_
        std::vector<Option> options;
    };

    ConfigHive();
    s32 findHandle(const std::string& path, u16 type) const;

    std::vector<std::string> strings_;
    std::vector<f32> reals_;
    std::vector<s32> integers_;
    std::vector<bool> bools_;
    // Every namespace of the tree, the root first; children refer by index,
    // so neither reading nor freeing a deep tree recurses.
    std::vector<Namespace> namespaces_;
};

} // namespace qx::cfg
