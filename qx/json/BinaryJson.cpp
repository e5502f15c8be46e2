/*
 * Writes and reads the save container and converts between engine values and JsonCpp values.
 * saveBinaryJson turns a value into compact text, compresses it when it is long enough, inverts
 * every byte and frames it with signature, version, flag, size and a CRC check value.
 * loadBinaryJson reads the same fields in the same order, rejecting each mismatch before the next
 * allocation or step. The readers share readMember, which looks up a member, type-checks it and
 * converts it, or sets the parent's error and returns the fallback.
 */
#include "qx/json/BinaryJson.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "qx/compression/Compression.h"
#include "qx/fs/FileFunctions.h"
#include "qx/math/hash/CRC32.h"
#include "qx/str/Parse.h"
#include "qx/str/Utf.h"

// The container's text is JsonCpp's compact writer output, which the newer
// stream writers do not reproduce byte for byte.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qx::json {

using code::ErrorStatus;
using code::ErrorStatusChain;

namespace {

// Open means a non-null handle whose data pointer is set; every entry point checks this before any
// read or write.
bool isOpen(const fs::FilePtr& file) { return file && file->data != nullptr; }

// The CRC runs over the payload bytes and then the signature, so a container read back under
// another signature fails the check even when its payload is intact.
u32 checkValue(const std::vector<u8>& payload, const void* signature, s32 signatureSize) {
    math::hash::CRC32 crc;
    crc.update(payload.data(), static_cast<s32>(payload.size()));
    crc.update(static_cast<const u8*>(signature), signatureSize);
    return crc.getRegister();
}

// Inverting twice restores the bytes, so the same routine both encodes and decodes.
void invert(std::vector<u8>& bytes) {
    for (u8& b : bytes)
        b = static_cast<u8>(~b);
}

} // namespace

void saveBinaryJson(const Json::Value& value, const fs::FilePtr& file, const void* signature,
                    s32 signatureSize, u32 version) {
    // Bad arguments write nothing at all, so the file position stays where it was.
    if (!isOpen(file) || !signature || signatureSize <= 0)
        return;
    try {
        const std::string text = Json::FastWriter().write(value);
        const u32 length = static_cast<u32>(text.size());

        std::vector<u8> payload;
        u8 compressed = 0;
        // Below the threshold the text is stored as is, so short documents skip the compressor.
        if (length >= COMPRESSION_THRESHOLD) {
            // The scratch buffer is 1.2 times the text plus 1024 bytes; for 1000 bytes of text
            // that gives 2224.
            std::vector<u8> work(static_cast<size_t>(length * 1.2 + 1024));
            const u32 size = compression::compressLZ(text.data(), length, work.data(), true);
            // A zero size from the compressor means failure; compressed stays 0 and the plain text
            // is stored instead.
            if (size != 0) {
                // The encoder pads its block with zeros to a multiple of 4
                // bytes; the stored payload keeps that padding.
                work.resize((size_t(size) + 3) & ~size_t(3));
                payload = std::move(work);
                compressed = 1;
            }
        }
        // Covers both short texts and texts the compressor refused.
        if (!compressed)
            payload.assign(text.begin(), text.end());

        // Field order is signature, version, one flag byte, payload size, inverted payload, check
        // value; loadBinaryJson reads them back in exactly this order.
        fs::write(file, signature, signatureSize);
        fs::writeU32(file, version);
        fs::write(file, &compressed, 1);
        fs::writeU32(file, static_cast<u32>(payload.size()));
        invert(payload);
        fs::write(file, payload.data(), static_cast<s32>(payload.size()));
        // The check is computed after inversion, so it covers the bytes as they lie in the file.
        fs::writeU32(file, checkValue(payload, signature, signatureSize));
    } catch (const std::exception&) {
        // Out of memory while writing: the container stays short and fails
        // its check when read back.
    }
}

bool loadBinaryJson(Json::Value* out, const fs::FilePtr& file, const void* signature, s32 signatureSize,
                    u32 version) {
    // A null out, a closed file or an empty signature fails before anything is read.
    if (!out || !isOpen(file) || !signature || signatureSize <= 0)
        return false;
    try {
        // The stored signature must match byte for byte; a short read counts as a mismatch.
        std::vector<u8> stored(static_cast<size_t>(signatureSize));
        if (fs::read(file, stored.data(), signatureSize) != signatureSize ||
            std::memcmp(stored.data(), signature, static_cast<size_t>(signatureSize)) != 0)
            return false;

        u32 fileVersion = 0;
        // Only the exact version is accepted, with no range of older versions.
        if (!fs::readU32(file, &fileVersion) || fileVersion != version)
            return false;
        u8 flag = 0;
        if (fs::read(file, &flag, 1) != 1)
            return false;
        // Any nonzero flag byte counts as compressed.
        const bool compressed = flag != 0;
        u32 size = 0;
        // An empty payload is refused along with a failed read.
        if (!fs::readU32(file, &size) || size == 0)
            return false;
        // Checked before anything is allocated, so a damaged size field
        // cannot make the loader reserve gigabytes.
        if (size > (compressed ? MAX_COMPRESSED_SIZE : MAX_TEXT_SIZE))
            return false;

        std::vector<u8> payload(size);
        if (fs::read(file, payload.data(), static_cast<s32>(size)) != static_cast<s32>(size))
            return false;
        u32 check = 0;
        // The check is compared before inversion, matching how saveBinaryJson computed it.
        if (!fs::readU32(file, &check) || check != checkValue(payload, signature, signatureSize))
            return false;
        invert(payload);

        std::vector<u8> text;
        if (compressed) {
            compression::BlockHeader header;
            // A compressed payload must hold at least 4 bytes and a valid block header before its
            // expanded size can be trusted.
            if (size < 4 || compression::readHeader(payload.data(), size, header) != compression::Result::Ok)
                return false;
            // The expanded size must stay under the text limit and under what the header and
            // payload size allow, before the text buffer is sized from it.
            if (header.size > MAX_TEXT_SIZE || header.size > compression::maxExpandedSize(header, size))
                return false;
            text.resize(header.size);
            if (compression::uncompressLZ(payload.data(), size, text.data(), text.size()) !=
                compression::Result::Ok)
                return false;
        } else {
            // The inverted payload already is the text, so it is moved rather than copied.
            text = std::move(payload);
        }

        Json::CharReaderBuilder builder;
        // Far deeper than any save nests, and shallow enough that the
        // parser's recursion cannot run out of stack before it refuses.
        builder["stackLimit"] = 256;
        // Comments are not kept, since saved text has none to keep.
        builder["collectComments"] = false;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char* begin = reinterpret_cast<const char*>(text.data());
        // The text is not zero-terminated, so the parse is bounded by begin and end; a syntax
        // error gives false through parse's own result.
        return reader->parse(begin, begin + text.size(), out, nullptr);
    } catch (const std::exception&) {
        // JsonCpp refuses documents nested too deeply by throwing.
        return false;
    }
}

// ---- makers -----------------------------------------------------------------

Json::Value toJson(u32 value) { return Json::Value(static_cast<Json::UInt>(value)); }
// Each maker wraps the value in the JsonCpp type of matching width and sign; f32 widens to double.
Json::Value toJson(s32 value) { return Json::Value(static_cast<Json::Int>(value)); }
Json::Value toJson(bool value) { return Json::Value(value); }
Json::Value toJson(f32 value) { return Json::Value(static_cast<double>(value)); }
Json::Value toJson(const std::string& value) { return Json::Value(value); }
// A null pointer becomes an empty string rather than a null or bool value.
Json::Value toJson(const char* value) { return Json::Value(std::string(value ? value : "")); }
// The conversion is given no error status, so its failures are not reported here.
Json::Value toJson(const std::u16string& value) { return Json::Value(str::utf16ToUtf8(value, nullptr)); }
// 64-bit integers become decimal strings, the only form readU64 and readS64 accept back.
Json::Value toJson(u64 value) { return Json::Value(std::to_string(value)); }
Json::Value toJson(s64 value) { return Json::Value(std::to_string(value)); }

// ---- readers ----------------------------------------------------------------

namespace {

// Runs take(member) on the named member of an object when accept(member)
// holds; else reports the error and gives the fallback.
template <typename T, typename Accept, typename Take>
T readMember(const Json::Value& object, const std::string& name, ErrorStatus* parent, const T& fallback,
             Accept accept, Take take) {
    // When the chain already reports an error, the fallback is returned without looking at the
    // member.
    ErrorStatusChain<T> chain(parent, "", fallback);
    if (chain.isError())
        return chain.getFallback();
    try {
        if (object.isObject()) {
            // JsonCpp's const operator[] yields a null value for a missing key, which the isNull
            // test then rejects.
            const Json::Value& member = object[name];
            if (!member.isNull() && accept(member))
                return take(member, &chain);
        }
    } catch (const std::exception&) {
    }
    // Reached by a missing or null member, a failed accept, a non-object or any JsonCpp exception.
    chain.setError();
    return chain.getFallback();
}

bool isString(const Json::Value& v) { return v.isString(); }

// Converts into a local status first, so a bad UTF-8 sequence sets the chain's error and returns
// an empty string instead of a partial text.
std::u16string wideOf(const Json::Value& v, ErrorStatus* chain) {
    ErrorStatus local;
    std::u16string text = str::utf8ToUtf16(v.asString(), &local);
    if (local.isError()) {
        chain->setError();
        return std::u16string();
    }
    return text;
}

} // namespace

// Accepts any value JsonCpp can convert to an unsigned int, so a non-negative integral double also
// passes.
u32 readU32(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<u32>(
        object, name, parent, 0u, [](const Json::Value& v) { return v.isConvertibleTo(Json::uintValue); },
        [](const Json::Value& v, ErrorStatus*) { return static_cast<u32>(v.asUInt()); });
}

s32 readS32(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<s32>(
        object, name, parent, 0, [](const Json::Value& v) { return v.isConvertibleTo(Json::intValue); },
        [](const Json::Value& v, ErrorStatus*) { return static_cast<s32>(v.asInt()); });
}

// Integers are accepted too, since they convert to realValue.
f32 readF32(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<f32>(
        object, name, parent, 0.0f, [](const Json::Value& v) { return v.isConvertibleTo(Json::realValue); },
        [](const Json::Value& v, ErrorStatus*) { return v.asFloat(); });
}

// Only a real bool passes; 0 and 1 are refused.
bool readBool(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<bool>(
        object, name, parent, false, [](const Json::Value& v) { return v.isBool(); },
        [](const Json::Value& v, ErrorStatus*) { return v.asBool(); });
}

std::string readString(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<std::string>(object, name, parent, std::string(), isString,
                                   [](const Json::Value& v, ErrorStatus*) { return v.asString(); });
}

std::u16string readWString(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<std::u16string>(object, name, parent, std::u16string(), isString, wideOf);
}

// The member must be a string; the parser sets the chain's error on text it cannot read.
u64 readU64(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<u64>(object, name, parent, u64(0), isString, [](const Json::Value& v, ErrorStatus* s) {
        return str::parseU64(v.asString(), s);
    });
}

s64 readS64(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    return readMember<s64>(object, name, parent, s64(0), isString, [](const Json::Value& v, ErrorStatus* s) {
        return str::parseS64(v.asString(), s);
    });
}

// kNull is static so the returned reference outlives the call when object is not an object.
const Json::Value& readObject(const Json::Value& object, const std::string& name, ErrorStatus* parent) {
    static const Json::Value kNull;
    const Json::Value* member = &kNull;
    try {
        if (object.isObject())
            member = &object[name];
    } catch (const std::exception&) {
    }
    // The fallback is the member itself, so the early-error path and the normal path return the
    // same reference.
    ErrorStatusChain<const Json::Value&> chain(parent, "", *member);
    if (chain.isError())
        return chain.getFallback();
    // An empty object counts as an error, yet it is still returned.
    if (!member->isObject() || member->empty())
        chain.setError();
    return *member;
}

std::string readString(const Json::Value& value, ErrorStatus* parent) {
    ErrorStatusChain<std::string> chain(parent, "", std::string());
    if (chain.isError())
        return chain.getFallback();
    if (!value.isString()) {
        chain.setError();
        return chain.getFallback();
    }
    return value.asString();
}

u64 readU64(const Json::Value& value, ErrorStatus* parent) {
    // Same rules as the member form: the value must be a decimal string.
    ErrorStatusChain<u64> chain(parent, "", 0);
    if (chain.isError())
        return chain.getFallback();
    if (!value.isString()) {
        chain.setError();
        return chain.getFallback();
    }
    return str::parseU64(value.asString(), &chain);
}

} // namespace qx::json
