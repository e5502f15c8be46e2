#pragma once
// Fills placeholders of a (localised) UTF-16 text with values in the order they
// are given, so that translators can move the placeholders freely.
//
// Plain mode: each value replaces the first "$VAR$" left in the text.
// Numbered mode: the n-th value replaces every "$VARn$" (n from 1).
#include <string>

#include "qx/code/Types.h"

namespace qx::str {

class StringFormatter {
public:
    StringFormatter(const std::u16string& format, bool numbered);
    virtual ~StringFormatter() = default;

    StringFormatter& operator<<(const std::u16string& value);
    StringFormatter& operator<<(const char16_t* value);
    // 8-bit texts are decoded as UTF-8.
    StringFormatter& operator<<(const std::string& value);
    StringFormatter& operator<<(const char* value);
    StringFormatter& operator<<(s32 value);
    StringFormatter& operator<<(u32 value);
    StringFormatter& operator<<(s16 value);
    StringFormatter& operator<<(u16 value);
    // One byte widened to one unit.
    StringFormatter& operator<<(char value);
    // The address in hexadecimal.
    StringFormatter& operator<<(const void* value);

    std::u16string getResult() const { return result_; }
    // Number of values passed so far.
    s32 getCount() const { return count_; }

private:
    void fill(const std::u16string& text);

    bool numbered_;
    std::u16string format_;
    std::u16string result_;
    s32 count_ = 0;
};

} // namespace qx::str
