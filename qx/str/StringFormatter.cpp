/*
 * Fills placeholders in a UTF-16 text one value at a time: each operator<< turns its argument into
 * UTF-16 text and hands it to fill, which counts the value and edits result_ in place. result_
 * starts as a copy of the format, so getResult shows any placeholders not yet filled. Values must
 * be streamed in placeholder order, because the count alone decides which placeholder a value
 * fills.
 */
#include "qx/str/StringFormatter.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "qx/str/StringUtils.h"
#include "qx/str/Utf.h"

namespace qx::str {

namespace {

constexpr std::u16string_view kPlaceholder = u"$VAR$";

// Digits are ASCII, so widening byte by byte gives the same text as decoding UTF-8. Every integer
// overload passes through s64, which holds all values of s32, u32, s16 and u16.
std::u16string decimal(s64 value) {
    return widen(std::to_string(value));
}

} // namespace

StringFormatter::StringFormatter(const std::u16string& format, bool numbered)
    : numbered_(numbered), format_(format), result_(format) {}

void StringFormatter::fill(const std::u16string& text) {
    // The count goes up before the placeholder is built, so the first value fills "$VAR1$".
    ++count_;
    if (numbered_) {
        std::u16string placeholder = u"$VAR" + decimal(count_) + u"$";
        replaceAll(result_, placeholder, text);
        return;
    }
    // Always from the start, so a value that itself holds "$VAR$" is filled
    // by the next value.
    const std::size_t pos = result_.find(kPlaceholder);
    if (pos != std::u16string::npos)
        result_.replace(pos, kPlaceholder.size(), text);
}

StringFormatter& StringFormatter::operator<<(const std::u16string& value) {
    fill(value);
    return *this;
}

StringFormatter& StringFormatter::operator<<(const char16_t* value) {
    fill(value ? std::u16string(value) : std::u16string());
    return *this;
}

StringFormatter& StringFormatter::operator<<(const std::string& value) {
    fill(utf8ToUtf16(value, nullptr));
    return *this;
}

StringFormatter& StringFormatter::operator<<(const char* value) {
    fill(value ? utf8ToUtf16(value, nullptr) : std::u16string());
    return *this;
}

StringFormatter& StringFormatter::operator<<(s32 value) {
    fill(decimal(value));
    return *this;
}

StringFormatter& StringFormatter::operator<<(u32 value) {
    fill(decimal(value));
    return *this;
}

StringFormatter& StringFormatter::operator<<(s16 value) {
    fill(decimal(value));
    return *this;
}

StringFormatter& StringFormatter::operator<<(u16 value) {
    fill(decimal(value));
    return *this;
}

StringFormatter& StringFormatter::operator<<(char value) {
    // The byte goes through u8 first, so 0xE9 becomes the unit 0x00E9 and is not sign-extended.
    fill(std::u16string(1, static_cast<char16_t>(static_cast<u8>(value))));
    return *this;
}

StringFormatter& StringFormatter::operator<<(const void* value) {
    char buf[32];
    // Prints two uppercase hex digits per pointer byte, zero-padded, so 8-byte pointers give 16
    // digits; the 32-byte buffer has room for those digits and the terminator.
    std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
    fill(widen(buf));
    return *this;
}

} // namespace qx::str
