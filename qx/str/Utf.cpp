/*
 * Converts between UTF-8 and UTF-16 around decodeUtf8, which reads one sequence and moves the
 * cursor only when it succeeds. The converters and counters loop on it until the end or the first
 * bad sequence. The functions that take a status use an ErrorStatusChain to return their fallback
 * at once when the status is already in error, and to record failures. appendUtf16 and appendUtf8
 * encode one code point each, while widen and narrow copy unit for byte without decoding.
 */
#include "qx/str/Utf.h"

namespace qx::str {

using code::ErrorStatus;
using code::ErrorStatusChain;

s32 decodeUtf8(const char*& cursor, const char* end, u32* codePoint) {
    const u8* p = reinterpret_cast<const u8*>(cursor);
    const u8* e = reinterpret_cast<const u8*>(end);
    if (p >= e)
        return kUtf8Truncated;

    const u8 lead = p[0];
    s32 length = 0;
    u32 cp = 0;
    // The high bits of the lead byte give the sequence length, and its low bits start the code
    // point. For example, 0xE2 matches 1110xxxx, so the length is 3 and the code point starts as
    // 0x02.
    if (lead < 0x80) {
        length = 1;
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        // Continuation bytes (10xxxxxx) and the bytes 0xF8 to 0xFF cannot start a sequence.
        return kUtf8BadLead;
    }

    for (s32 i = 1; i < length; ++i) {
        // Each byte is bounds-checked before it is read, so a sequence cut short by end is
        // reported as truncated.
        if (p + i >= e)
            return kUtf8Truncated;
        if ((p[i] & 0xC0) != 0x80)
            return kUtf8BadContinuation;
        // Each continuation byte adds 6 bits. E2 82 AC gives 0x02, then 0x82, then 0x20AC.
        cp = (cp << 6) | (p[i] & 0x3F);
    }

    // Range and surrogate checks come before the overlong check. So F4 90 80 80 (0x110000) is a
    // bad code point, and the leads 0xF5 to 0xF7 always fail here too.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return kUtf8BadCodePoint;
    // The shortest form is required, so C0 80, which decodes to 0 in 2 bytes, is refused.
    if ((cp < 0x80 && length > 1) || (cp < 0x800 && length > 2) || (cp < 0x10000 && length > 3))
        return kUtf8Overlong;

    // This is the only place the cursor moves, so every error result leaves the caller's position
    // unchanged.
    cursor += length;
    if (codePoint)
        *codePoint = cp;
    return kUtf8Ok;
}

namespace {

void appendUtf16(std::u16string& out, u32 cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The high surrogate is 0xD800 + ((cp - 0x10000) >> 10), folded into one constant. For
        // 0x1F600 that is 0xD7C0 + 0x7D = 0xD83D, and the low unit is 0xDC00 | 0x200 = 0xDE00.
        out.push_back(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    }
}

} // namespace

void utf8ToCodePointsUtf16(const char* begin, const char* end, std::u16string& out) {
    u32 cp = 0;
    // A failed decode does not move begin, so the loop has to stop there; units appended before
    // the bad sequence stay in out.
    while (begin < end && decodeUtf8(begin, end, &cp) == kUtf8Ok)
        appendUtf16(out, cp);
}

s32 countUtf8CodePoints(const char* begin, const char* end) {
    s32 count = 0;
    while (begin < end && decodeUtf8(begin, end) == kUtf8Ok)
        ++count;
    return count;
}

std::u16string widen(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<char16_t>(static_cast<u8>(c)));
    return out;
}

std::string narrow(const std::u16string& text, ErrorStatus* status) {
    ErrorStatusChain<std::string> chain(status, "", std::string());
    if (chain.isError())
        return chain.getFallback();
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        // Any unit above 0xFF discards the partial result and returns the empty fallback.
        if (u > 0xFF) {
            chain.setError();
            return chain.getFallback();
        }
        out.push_back(static_cast<char>(u));
    }
    return out;
}

std::u16string utf8ToUtf16(const std::string& text, ErrorStatus* status) {
    ErrorStatusChain<std::u16string> chain(status, "", std::u16string());
    if (chain.isError())
        return chain.getFallback();
    std::u16string out;
    const char* p = text.data();
    const char* end = p + text.size();
    u32 cp = 0;
    while (p < end) {
        if (decodeUtf8(p, end, &cp) != kUtf8Ok) {
            // Keep what was decoded before the bad sequence.
            chain.setError();
            break;
        }
        appendUtf16(out, cp);
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text, ErrorStatus* status) {
    ErrorStatusChain<std::string> chain(status, "", std::string());
    if (chain.isError())
        return chain.getFallback();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        u32 cp = text[i];
        // Only a high surrogate directly followed by a low one is joined. D83D DE00 gives 0x3D *
        // 0x400 + 0x200 + 0x10000 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = (cp - 0xD800) * 0x400 + (text[i + 1] - 0xDC00) + 0x10000;
            ++i;
        }
        appendUtf8(out, cp);
    }
    return out;
}

void appendUtf8(std::string& out, u32 cp) {
    // The thresholds pick the shortest form, which is the form decodeUtf8 demands. 0x20AC is below
    // 0x10000, so it becomes the three bytes E2 82 AC.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

u32 utf8Length(const std::string& text, ErrorStatus* status) {
    ErrorStatusChain<u32> chain(status, "", 0u);
    if (chain.isError())
        return chain.getFallback();
    u32 count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Counts code points, not bytes: "é" (C3 A9) counts as 1. On an invalid sequence, the
        // count so far is returned along with the recorded error.
        if (decodeUtf8(p, end) != kUtf8Ok) {
            chain.setError();
            break;
        }
        ++count;
    }
    return count;
}

} // namespace qx::str
