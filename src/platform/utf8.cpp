// UTF-8 character walking that tolerates malformed text.
#include "platform/utf8.h"

#include <algorithm>

namespace platform {

namespace {

// Bytes taken by the character at i; a stray byte stands alone.
size_t charLength(std::string_view s, size_t i) {
    // A length of 0 becomes 1, so loops that step by this value move past a malformed byte instead
    // of standing still.
    return std::max<size_t>(1, utf8SequenceLength(s.substr(i)));
}

}  // namespace

size_t utf8SequenceLength(std::string_view text) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) return 0;
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    // Some lead bytes narrow the second byte's range: E0 80 and F0 80 would begin overlong forms,
    // ED A0 a surrogate, and F4 90 a value past U+10FFFF.
    unsigned lo2 = 0x80, hi2 = 0xBF;
    size_t len = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo2 = 0xA0;
        if (lead == 0xED) hi2 = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo2 = 0x90;
        if (lead == 0xF4) hi2 = 0x8F;
    } else {
        return 0;
    }
    // The size is tested first, since b(1) would read past the end of a cut-off sequence.
    if (text.size() < len || b(1) < lo2 || b(1) > hi2) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    return len;
}

size_t utf8Length(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); i += charLength(text, i)) ++count;
    return count;
}

bool utf8Valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t len = charLength(text, i);
        // A length of 1 means either ASCII or a stray byte; the high bit tells them apart.
        if (len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        i += len;
    }
    return true;
}

std::string utf8Shorten(std::string_view text, size_t n, std::string_view dots) {
    size_t end = 0;
    // end stays on a character boundary: with n = 2, "aéb" is cut after byte 3.
    for (size_t kept = 0; kept < n && end < text.size(); ++kept) end += charLength(text, end);
    if (end >= text.size()) return std::string(text);
    std::string out(text.substr(0, end));
    out += dots;
    return out;
}

}  // namespace platform
