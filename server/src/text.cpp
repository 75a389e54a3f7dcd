// Checking and cleaning the texts that clients send.
#include "text.h"

#include <charconv>

namespace service {

namespace {

// Turns raw client text into checked values, or reports that it cannot. parseQuery splits a query
// and percent-decodes its parts but does not check their encoding; checkName and cleanField do
// that through isValidUtf8. Names are refused when they break a rule, while other fields are
// repaired where possible. The functions share no state and can be called from several threads.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must exist: "%41" passes with i + 2 = 2 and size 3, giving 4 * 16 + 1 =
            // 65, "A", while "%4" is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Bytes from 0x80 up never match, so the parts of multi-byte characters pass.
bool isAsciiPunctuation(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Cuts at a character boundary so the result stays valid UTF-8.
std::string cutUtf8(std::string s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[end] is the first byte dropped; while it is a continuation byte the cut moves back. With
    // 39 ASCII letters and a two-byte character, a limit of 40 cuts at 39.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
    return s;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parseQuery(std::string_view query) {
    std::map<std::string, std::string> out;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its key or
        // value.
        auto key = decode(pair.substr(0, eq));
        auto value = decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value) return std::nullopt;
        // emplace does not overwrite, so the first of several equal keys wins.
        out.emplace(std::move(*key), std::move(*value));
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the index of the character's last byte, which must lie inside the text.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point for each count of continuation bytes; C0 80 decodes to 0, below
        // 0x80, and is refused as overlong. Surrogates and values past 10FFFF are refused too.
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string trimSpaces(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

NameFault checkName(std::string_view name) {
    if (name.empty()) return NameFault::Empty;
    // Counts bytes, not characters: ten two-byte letters fill the limit.
    if (name.size() > 20) return NameFault::TooLong;
    for (unsigned char c : name) {
        if (isAsciiPunctuation(c)) return NameFault::Punctuation;
        if (isControl(c)) return NameFault::Control;
    }
    if (!isValidUtf8(name)) return NameFault::BadUtf8;
    return NameFault::None;
}

// Nothing is returned only for bad UTF-8; a field left blank after cleaning becomes the fallback.
std::optional<std::string> cleanField(std::string_view raw, std::string_view fallback) {
    if (!isValidUtf8(raw)) return std::nullopt;
    std::string out;
    for (unsigned char c : raw) {
        if (c == '*' || c == '~' || c == '#' || c == '|' || isControl(c)) c = ' ';
        out += static_cast<char>(c);
    }
    // The first trim keeps leading spaces from using up the 40 bytes, and the second removes a
    // space left at the cut.
    out = trimSpaces(cutUtf8(trimSpaces(out), 40));
    return out.empty() ? std::string(fallback) : out;
}

std::optional<int64_t> parseWholeNumber(std::string_view s, int64_t max) {
    // Eighteen digits always fit in int64_t, so the conversion below cannot overflow. Leading
    // zeros count as digits.
    if (s.empty() || s.size() > 18) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    if (v > max) return std::nullopt;
    return v;
}

bool isHex(std::string_view s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (hexValue(c) < 0) return false;
    return true;
}

// Bytes outside A to Z stay as they are, so UTF-8 text is not damaged.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace service
