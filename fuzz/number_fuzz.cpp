// The number readers: every typed parser and the XML reader's locale-free
// real scanner, on the same text.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "qx/str/Parse.h"
#include "qx/xml/XmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace str = qx::str;
    const std::string text = qx::fuzz::asText(data, size);
    str::parseBool(text);
    str::parseLong(text);
    str::parseULong(text);
    str::parseS64(text);
    str::parseU64(text);
    str::parseFloat(text);
    str::parseReal(text);
    str::parseRange(text);
    str::parseS32(text);
    str::parseS16(text);
    str::parseS8(text);
    str::parseU32(text);
    str::parseU16(text);
    str::parseU8(text);
    f32 value = 0;
    for (const char* at = text.c_str(); *at;) {  // stops at an embedded zero
        const char* next = qx::xml::scanReal(at, &value);
        at = next > at ? next : at + 1;
    }
    return 0;
}
