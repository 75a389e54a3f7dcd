// Counting and shortening UTF-8 text by characters rather than bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the well-formed sequence that starts the text (no overlong forms, surrogates or values past
// U+10FFFF), or 0 when the text is empty or starts with a byte that begins no such sequence.
size_t utf8SequenceLength(std::string_view text);

// The number of characters (code points); every byte that is not part of a well-formed sequence counts as
// one character.
size_t utf8Length(std::string_view text);

// True when every byte belongs to a well-formed sequence.
bool utf8Valid(std::string_view text);

// The first n characters of text, followed by dots only when something was cut off. A multi-byte
// character is never split.
std::string utf8Shorten(std::string_view text, size_t n, std::string_view dots = "...");

}  // namespace platform
