// UTF-8 character walking that tolerates malformed text.
#include "platform/utf8.h"

namespace platform {

namespace {

bool inRange(std::string_view s, size_t i, unsigned lo, unsigned hi) {
    if (i >= s.size()) return false;
    auto b = static_cast<unsigned char>(s[i]);
    return b >= lo && b <= hi;
}

// Bytes taken by the character at i: the length of the well-formed sequence that starts there (no
// overlong forms, surrogates or values past U+10FFFF), or 1 for a stray byte.
size_t charLength(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    unsigned lo2 = 0x80, hi2 = 0xBF;
    size_t len = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo2 = 0xA0;
        if (b == 0xED) hi2 = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo2 = 0x90;
        if (b == 0xF4) hi2 = 0x8F;
    } else {
        return 1;
    }
    if (!inRange(s, i + 1, lo2, hi2)) return 1;
    for (size_t k = 2; k < len; ++k)
        if (!inRange(s, i + k, 0x80, 0xBF)) return 1;
    return len;
}

}  // namespace

size_t utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += charLength(text, i)) ++count;
    return count;
}

bool utf8Valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t len = charLength(text, i);
        if (len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        i += len;
    }
    return true;
}

std::string utf8Shorten(std::string_view text, size_t n, std::string_view dots) {
    size_t end = 0;
    for (size_t kept = 0; kept < n && end < text.size(); ++kept) end += charLength(text, end);
    if (end >= text.size()) return std::string(text);
    std::string out(text.substr(0, end));
    out += dots;
    return out;
}

}  // namespace platform
