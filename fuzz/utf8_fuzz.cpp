// The UTF-8 readers and the conversions between UTF-8 and UTF-16.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "qx/str/Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace str = qx::str;
    const std::string text = qx::fuzz::asText(data, size);
    const char* cursor = text.data();
    const char* end = cursor + text.size();
    while (cursor < end) {
        u32 codePoint = 0;
        const char* before = cursor;
        str::decodeUtf8(cursor, end, &codePoint);
        if (cursor == before) ++cursor;  // skip an invalid byte
    }
    str::countUtf8CodePoints(text.data(), end);
    str::utf8Length(text);
    const std::u16string wide = str::utf8ToUtf16(text);
    str::utf16ToUtf8(wide);
    // The input read as UTF-16 units, lone surrogates included.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    str::utf16ToUtf8(units);
    str::narrow(units);
    return 0;
}
