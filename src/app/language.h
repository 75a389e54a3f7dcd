// The game's string tables, one per language, and the lookup that fills in their numbered placeholders.
#pragma once

#include <concepts>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace language {

// One extra argument of get: a text, a whole number (written in decimal) or nothing (std::nullopt), which
// leaves its placeholder in the text as it is.
class Arg {
  public:
    Arg(std::string text) : text_(std::move(text)) {}
    Arg(const char* text) : text_(text ? std::optional<std::string>(text) : std::nullopt) {}
    Arg(std::string_view text) : text_(std::string(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Arg(T number) : text_(std::to_string(number)) {}
    Arg(std::nullopt_t) {}

    const std::optional<std::string>& text() const { return text_; }

  private:
    std::optional<std::string> text_;
};

// Every string table under its language code. Only "en" ships.
const nlohmann::json& tables();

// The text under the key in the table of the language chosen in the settings ("en" while no application
// exists). A dotted key ("a.b") reaches into nested tables. The i-th argument replaces every "{i}".
// A missing key, a key naming a nested table or a language without a table give "".
std::string get(const std::string& key, std::initializer_list<Arg> args = {});

// The same lookup in one given string table, which get uses with the table of the current language.
std::string lookup(const nlohmann::json& table, const std::string& key, std::initializer_list<Arg> args = {});

}  // namespace language
