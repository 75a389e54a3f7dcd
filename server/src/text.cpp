// Checking and cleaning the texts that clients send.
#include "text.h"

#include <charconv>
#include <vector>

namespace service {

namespace {

// Turns raw client text into values the service can use, or refuses it. Query strings are split
// into pairs and percent-decoded without looking at their encoding, so decoded text still needs
// the UTF-8 check that names and free-text fields go through. Names are judged and never altered,
// while fields are repaired by blanking, trimming and cutting. The functions share no state; the
// one order that matters is that UTF-8 is validated before code points are taken apart, because
// that step reads continuation bytes unchecked.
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
            // Both digits must lie inside the text: "%4" gives nothing, while in "%41" the digits
            // 4 and 1 make 4 * 16 + 1 = 65, the letter A.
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

bool isAsciiPunctuation(unsigned char c) {
    // The gaps between the four ranges are the digits, the capitals and the small letters. Space
    // and bytes from 0x80 up are not matched, so a name may hold spaces and non-ASCII letters.
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Cuts at a character boundary so the result stays valid UTF-8.
std::string cutUtf8(std::string s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[end] is the first byte dropped. While it is a continuation byte the cut would split a
    // character, so it moves back: "aé" (61 C3 A9) cut at 2 steps back to 1 and leaves "a".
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
        // Pairs are split before decoding, so an escaped %26 or %3D stays part of its key or
        // value.
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        auto key = decode(pair.substr(0, eq));
        // A pair without "=" becomes a key with an empty value.
        auto value = decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!key || !value) return std::nullopt;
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
        // i + n is the index of the sequence's last byte, so a character cut off by the end of the
        // text is refused before it is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point that needs n continuation bytes. Anything lower is an overlong form:
        // C0 AF decodes to 0x2F, below 0x80, and is refused. Surrogates and values past 0x10FFFF
        // are refused too.
        static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

std::string trimSpaces(std::string_view s) {
    // Text of blanks alone brings b up to e, which gives an empty string.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

namespace {

// C1 controls and the marks that turn the direction of text: they let a name show as something else.
bool isHiddenControl(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// Characters that draw nothing: spaces of every width, joiners and fillers. Joiners belong inside some
// scripts and emoji, so they may stand in a name, but a name of these alone shows as empty.
bool isBlank(uint32_t cp) {
    return cp == ' ' || cp == '\t' || cp == 0xA0 || cp == 0xAD || cp == 0x034F || cp == 0x115F ||
           cp == 0x1160 || cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200D) || cp == 0x202F ||
           cp == 0x205F || (cp >= 0x2060 && cp <= 0x2064) || cp == 0x2800 || cp == 0x3000 || cp == 0x3164 ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xE0000 && cp <= 0xE0FFF);
}

// The code points of valid UTF-8.
std::vector<uint32_t> codePoints(std::string_view s) {
    // The input must have passed isValidUtf8: lead bytes are not checked and s[i + k] has no
    // bounds test. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n + 1;
    }
    return out;
}

}  // namespace

NameFault checkName(std::string_view name) {
    if (name.empty()) return NameFault::Empty;
    // Counts bytes, not characters: ten two-byte letters fill the limit.
    if (name.size() > 20) return NameFault::TooLong;
    for (unsigned char c : name) {
        if (isAsciiPunctuation(c)) return NameFault::Punctuation;
        if (isControl(c)) return NameFault::Control;
    }
    if (!isValidUtf8(name)) return NameFault::BadUtf8;
    bool visible = false;
    for (uint32_t cp : codePoints(name)) {
        // C1 controls take two bytes in UTF-8, so the byte loop above cannot recognise them; they
        // show up only as code points.
        if (isHiddenControl(cp)) return NameFault::Control;
        visible = visible || !isBlank(cp);
    }
    return visible ? NameFault::None : NameFault::Empty;
}

std::optional<std::string> cleanField(std::string_view raw, std::string_view fallback) {
    if (!isValidUtf8(raw)) return std::nullopt;
    std::string out;
    for (unsigned char c : raw) {
        // These are all single ASCII bytes, which never occur inside a multi-byte character, so
        // replacing them keeps the UTF-8 valid.
        if (c == '*' || c == '~' || c == '#' || c == '|' || isControl(c)) c = ' ';
        out += static_cast<char>(c);
    }
    // The first trim keeps leading blanks from using up the 40 bytes; the second removes a blank
    // that the cut may have left at the end.
    out = trimSpaces(cutUtf8(trimSpaces(out), 40));
    return out.empty() ? std::string(fallback) : out;
}

std::optional<int64_t> parseWholeNumber(std::string_view s, int64_t max) {
    // Eighteen digits always fit in int64_t, so the conversion cannot overflow and its result code
    // need not be read. Leading zeros count towards the 18.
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

std::string lowerAscii(std::string_view s) {
    // Bytes outside A to Z stay as they are, so UTF-8 text keeps its length and validity.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace service
