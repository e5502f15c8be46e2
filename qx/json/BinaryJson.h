#pragma once
// JSON save container: a caller-chosen signature and version, the compact
// JSON text (LZ-compressed when 129 bytes or longer), every byte inverted,
// and a CRC-32 check value. Plus makers of JSON values from engine types and
// typed readers of object members that report through an ErrorStatus.
//
// Nothing here throws: JsonCpp's exceptions are caught at this boundary and
// turn into false or the reader's fallback.
#include <json/json.h>

#include <string>

#include "qx/code/ErrorStatus.h"
#include "qx/code/Types.h"
#include "qx/fs/File.h"

namespace qx::json {

// Largest text a container may hold, and largest compressed payload.
constexpr u32 MAX_TEXT_SIZE = 0x300000;
constexpr u32 MAX_COMPRESSED_SIZE = 0x100000;
// Texts shorter than this are stored without compression.
constexpr u32 COMPRESSION_THRESHOLD = 129;

// Writes the container at the file's current position; nothing when the
// file is not open.
void saveBinaryJson(const Json::Value& value, const fs::FilePtr& file, const void* signature,
                    s32 signatureSize, u32 version);

// Reads and checks a container from the file's current position and parses
// its text into out. False on any mismatch, limit, read or parse failure.
bool loadBinaryJson(Json::Value* out, const fs::FilePtr& file, const void* signature, s32 signatureSize,
                    u32 version);

Json::Value toJson(u32 value);
Json::Value toJson(s32 value);
Json::Value toJson(bool value);
Json::Value toJson(f32 value);
Json::Value toJson(const std::string& value);
Json::Value toJson(const char* value);  // as a string, never as a bool
Json::Value toJson(const std::u16string& value);  // its UTF-8 form
// 64-bit numbers travel as decimal strings.
Json::Value toJson(u64 value);
Json::Value toJson(s64 value);

// Typed members of an object. A missing, null or ill-typed member (or an
// object that is not one) sets the error on the parent chain and gives the
// fallback: 0, 0.0, false, "" or an empty wide string.
u32 readU32(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
s32 readS32(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
f32 readF32(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
bool readBool(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
std::string readString(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
std::u16string readWString(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
u64 readU64(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
s64 readS64(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);
// The member when it is an object with at least one member; otherwise the
// member itself (a null value when missing) with the error set.
const Json::Value& readObject(const Json::Value& object, const std::string& name, code::ErrorStatus* parent);

// The same for a value the caller already holds.
std::string readString(const Json::Value& value, code::ErrorStatus* parent);
u64 readU64(const Json::Value& value, code::ErrorStatus* parent);

} // namespace qx::json
