// Text helpers shared by the game: trimming, splitting, the name check and the score upload's encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a text may be missing, the argument is an optional view: a literal, a std::string or std::nullopt
// can be passed as they are.
namespace text_helpers {

// Without the whitespace (space, tab, line feed, carriage return, vertical tab, form feed) at either end.
std::string trim(std::string_view text);

// The non-empty pieces between the separator and the vertical bar "|", which always splits too. Both are
// taken literally. A missing text gives no pieces.
std::vector<std::string> split(std::optional<std::string_view> text, char separator);

// True when the text starts with an ASCII punctuation character or with the lead byte of the Latin-1
// symbols (0xC2) or of the general punctuation block (0xE2); false for a missing or empty text.
bool startsWithSpecialCharacter(std::optional<std::string_view> text);

// The form encoding of the score upload: line feeds become CR LF, "~" and "#" are dropped, every byte but
// ASCII letters, digits and spaces becomes %XX, and each run of spaces becomes one "+". A missing text
// stays missing.
std::optional<std::string> encodeUrl(std::optional<std::string_view> text);

}  // namespace text_helpers
