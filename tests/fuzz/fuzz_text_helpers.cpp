// The UTF-8 and string helpers over arbitrary bytes: the first byte picks the counts and the separator, the
// rest is the text. Each helper is held to what it promises, and the character walkers to one another.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ui/bitmap_text.h"
#include "ui/onscreen_keyboard.h"
#include "common/text_helpers.h"
#include "platform/utf8.h"

namespace {

using fuzz_support::fail;

// The six whitespace bytes are spelled out, so a byte of 0x80 or more, which is negative where
// char is signed, is simply no space. std::isspace would need a cast for it and would depend on
// the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Holds when each piece the walker cuts is exactly as long as the sequence utf8SequenceLength
// reads at its start. Empty text has no pieces and passes.
bool wellFormed(std::string_view text) {
    for (std::string_view ch : onscreen_keyboard::characters(text))
        if (platform::utf8SequenceLength(ch) != ch.size()) return false;
    return true;
}

void checkCharacters(std::string_view text, size_t n) {
    const auto chars = onscreen_keyboard::characters(text);
    std::string joined;
    for (std::string_view ch : chars) {
        if (ch.empty() || ch.size() > 4) fail("a character of no length or too long");
        joined += ch;
    }
    if (joined != text) fail("the characters do not make the text");
    if (chars.size() != platform::utf8Length(text)) fail("two walkers count differently");

    const std::string shortened = platform::utf8Shorten(text, n);
    // The limit counts characters and the dots come on top of it: with n = 3, "abc" must come back
    // as it is and "abcd" as "abc...". With n = 0, a text that is not empty becomes just the dots.
    if (chars.size() <= n) {
        if (shortened != text) fail("a short text was shortened");
    } else {
        std::string kept;
        for (size_t i = 0; i < n; ++i) kept += chars[i];
        if (shortened != kept + "...") fail("not the first characters and dots");
    }

    std::string split;
    bitmap_text::splitCharacters(text, [&](std::string_view ch) {
        // The limit here is three bytes, against four for the keyboard's walker above, so a
        // four-byte character has to arrive in more than one piece.
        if (ch.empty() || ch.size() > 3) fail("a glyph key of no length or too long");
        if (bitmap_text::charKey(ch).size() > 9) fail("a glyph key too long");
        split += ch;
    });
    if (split != text) fail("the glyph characters do not make the text");
}

// The limit is in bytes, not characters, so a cut at max may fall inside a character; the
// well-formed check catches a half left behind. A max of 0 allows only an empty result.
void checkTyped(std::string_view text, size_t max) {
    const std::string clean = onscreen_keyboard::cleanTypedText(text, max);
    if (clean.size() > max) fail("cleaned text past its limit");
    if (!wellFormed(clean)) fail("cleaned text is not whole UTF-8");
    // Without the cast, bytes of 0x80 and up would be negative where char is signed and would pass
    // for control characters.
    for (char c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("a control character kept");
    if (onscreen_keyboard::cleanTypedText(clean, max) != clean) fail("cleaning twice changes the text");
    // What is kept is taken from the text in order.
    size_t at = 0;
    for (char c : clean) {
        // Taking the earliest match leaves the most text for the bytes that follow, so a failure
        // means that no ordered match exists. For "a\tb" cleaned to "ab", the finds land on 0 and
        // 2.
        at = text.find(c, at);
        if (at == std::string_view::npos) fail("cleaned text holds what was not typed");
        ++at;
    }
}

void checkTrimAndSplit(std::string_view text, char separator) {
    const std::string trimmed = text_helpers::trim(text);
    // front() and back() are undefined on an empty string, which is what a text of nothing but
    // spaces should trim to.
    if (!trimmed.empty() && (isSpace(trimmed.front()) || isSpace(trimmed.back()))) fail("trim left a space");
    if (text.find(trimmed) == std::string_view::npos) fail("trim gave what the text does not hold");
    if (text_helpers::trim(trimmed) != trimmed) fail("trimming twice changes the text");

    // The bar cuts as well as the separator, and neighbouring cuts give no empty piece: "a#|b"
    // split at '#' must give "a" and "b", which join to the "ab" built here.
    std::string rest;
    for (char c : text)
        if (c != separator && c != '|') rest += c;
    std::string joined;
    for (const std::string& piece : text_helpers::split(text, separator)) {
        if (piece.empty()) fail("an empty piece");
        if (piece.find(separator) != std::string::npos || piece.find('|') != std::string::npos)
            fail("a piece holds a cut");
        joined += piece;
    }
    if (joined != rest) fail("the pieces do not make the text less its cuts");
}

// Lower-case digits give -1, so an encoder that wrote %c3 for %C3 would fail the check.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void checkEncoding(std::string_view text) {
    // A missing result becomes a text starting with '<', which the loop below rejects as an
    // unencoded byte, so it fails even for empty input.
    const std::string encoded = text_helpers::encodeUrl(text).value_or("<none>");
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            if (i > 0 && encoded[i - 1] == '+') fail("two pluses in a row");
            decoded += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the string before either is read, and the second is
            // looked at only when the first is good.
            const int hi = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(encoded[i + 2]) : -1;
            if (lo < 0) fail("a percent sign without two hex digits");
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            decoded += c;
        } else {
            fail("a byte left unencoded");
        }
    }
    // What the service reads: "~" and "#" gone, line feeds as CR LF, each run of spaces one space.
    std::string expected;
    for (char c : text) {
        // Dropping comes before the space test, so spaces on both sides of a dropped character
        // still merge: "a # b" reads back as "a b". A carriage return already in the text stays,
        // so "\r\n" becomes "\r\r\n".
        if (c == '~' || c == '#') continue;
        if (c == '\n') {
            expected += "\r\n";
        } else if (c != ' ' || expected.empty() || expected.back() != ' ') {
            expected += c;
        }
    }
    if (decoded != expected) fail("the encoding does not read back");
}

void checkSpecial(std::string_view text) {
    const bool special = text_helpers::startsWithSpecialCharacter(text);
    if (text.empty()) {
        if (special) fail("an empty text is special");
        return;
    }
    const auto b = static_cast<unsigned char>(text.front());
    // Only the first byte decides. Space (32) and delete (127) lie just outside the range, and
    // 0xC2 and 0xE2 are lead bytes of longer UTF-8 sequences.
    const bool punctuation =
        b >= 33 && b <= 126 && !((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'));
    if (special != (punctuation || b == 0xC2 || b == 0xE2)) fail("the special test is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    // One byte drives all the choices: 33 gives a limit of 1 character, 33 typed bytes and '~'.
    // The list includes a NUL, half of a UTF-8 character and the bar that cuts anyway.
    static const char kSeparators[] = {'#', '~', '*', '|', ' ', '\0', '\xc3', 'a'};
    checkCharacters(text, pick % 32);
    checkTyped(text, pick);
    checkTrimAndSplit(text, kSeparators[pick % 8]);
    checkEncoding(text);
    checkSpecial(text);
    return 0;
}
