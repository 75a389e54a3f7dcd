// Checking and cleaning the texts that clients send: query parsing, UTF-8, names and free-text fields.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Parses "a=1&b=x%20y" into decoded values; the first of repeated keys wins. Nothing on a bad escape.
std::optional<std::map<std::string, std::string>> parseQuery(std::string_view query);

bool isValidUtf8(std::string_view s);
std::string trimSpaces(std::string_view s);

// Why a player name is refused, or nothing when it is good. The name is expected already trimmed.
enum class NameFault { None, Empty, TooLong, Punctuation, Control, BadUtf8 };
NameFault checkName(std::string_view name);

// Device, platform and network texts: never empty in a list row and never holding the list's separators.
// Nothing when the text is not valid UTF-8.
std::optional<std::string> cleanField(std::string_view raw, std::string_view fallback);

// A whole number in 0..max written in plain digits, or nothing.
std::optional<int64_t> parseWholeNumber(std::string_view s, int64_t max);

bool isHex(std::string_view s, size_t length);
std::string lowerAscii(std::string_view s);

}  // namespace service
