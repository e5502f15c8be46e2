#pragma once
// The configuration hive (".bcfg") as plain data, its binary encoding and its
// readable text form. Used by the hive tool and as the tests' fixture writer.
//
// Text form, one statement a line ('#' starts a comment line):
//   TYPE root.ns.sub.name = VALUE     an option; TYPE is string, real,
//                                     integer or bool
//   namespace root.ns.empty           a namespace that holds nothing
// Every path starts with the root namespace's name; the part after the last
// '.' is the option's name. Strings are written in double quotes with the
// escapes \\ \" \n \r \t and \xHH; reals as decimal numbers; integers as
// decimal s32; bools as true or false. Namespaces and options keep the order
// in which they first appear.
#include <string>
#include <vector>

#include "qx/code/Types.h"

namespace tools::hive {

constexpr u16 TYPE_STRING = 0;
constexpr u16 TYPE_REAL = 1;
constexpr u16 TYPE_INTEGER = 2;
constexpr u16 TYPE_BOOL = 3;

struct Option {
    std::string name;
    u16 type = TYPE_STRING;
    u16 index = 0;  // into the value table of that type
};

struct Namespace {
    std::string name;
    std::vector<Namespace> children;
    std::vector<Option> options;
};

// One value table. Only the list of its type is written.
struct Table {
    u16 type = TYPE_STRING;
    std::vector<std::string> strings;
    std::vector<f32> reals;
    std::vector<s32> integers;
    std::vector<u8> bools;  // stored bytes: 0 false, anything else true

    size_t count() const;
};

struct Hive {
    u16 version = 1;
    std::vector<Table> tables;  // written in this order; a type may repeat here
    Namespace root;

    // The table of a type, made (in type order) when missing.
    Table& table(u16 type);
    const Table* findTable(u16 type) const;
};

// Binary form of the hive exactly as given (version, table order and
// indices included), so tests can also write damaged files.
std::string encode(const Hive& hive);

// Reads a hive file; false with a message when it is malformed.
bool decode(const std::string& bytes, Hive& out, std::string& error);

// Compiles the text form; false with "line N: message" on the first error.
bool parseText(const std::string& text, Hive& out, std::string& error);

// Writes the text form. Options whose index lies outside their table are
// written as comments.
std::string toText(const Hive& hive);

const char* typeName(u16 type);

} // namespace tools::hive
