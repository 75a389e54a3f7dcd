// Text helpers shared by the game.
#include "common/text_helpers.h"

namespace text_helpers {

namespace {

// These are stateless string routines for trimming, splitting, testing a first byte and form
// encoding. They work byte by byte without a locale, so a multi-byte UTF-8 character is handled as
// its separate bytes. Where the text is optional, a missing one is answered before anything is
// read.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string trim(std::string_view text) {
    // b and e close in on a half-open range, so a text of blanks ends as an empty range instead of
    // being read out of bounds.
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::vector<std::string> split(std::optional<std::string_view> text, char separator) {
    std::vector<std::string> pieces;
    if (!text) return pieces;
    std::string current;
    for (char c : *text) {
        if (c == separator || c == '|') {
            if (!current.empty()) pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next piece.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

bool startsWithSpecialCharacter(std::optional<std::string_view> text) {
    if (!text || text->empty()) return false;
    // Plain char may be signed, which would make bytes 194 and 226 negative and their comparisons
    // fail.
    auto b = static_cast<unsigned char>(text->front());
    return (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 96) || (b >= 123 && b <= 126) ||
           b == 194 || b == 226;
}

std::optional<std::string> encodeUrl(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is enough except for line feeds, which take six; the string then
    // grows by itself.
    out.reserve(text->size() * 3);
    auto percent = [&](unsigned char b) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 0xF];
    };
    for (char c : *text) {
        if (c == '\n') {
            percent('\r');
            percent('\n');
        } else if (c == '~' || c == '#') {
            // dropped
        } else if (c == ' ') {
            // A literal "+" is encoded, so every "+" in the output stands for spaces: runs collapse to one,
            // even across the dropped characters.
            if (out.empty() || out.back() != '+') out += '+';
        } else if (isAsciiAlnum(c)) {
            out += c;
        } else {
            percent(static_cast<unsigned char>(c));
        }
    }
    return out;
}

}  // namespace text_helpers
