// List helpers shared by the game: shuffling, membership and a union by content. Lists are JSON arrays.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/random.h"

namespace json_lists {

// A new array holding the elements of list in an order drawn from rng; list itself is left as it was.
// Anything that is not an array gives an empty array.
nlohmann::json random(const nlohmann::json& list, platform::Random& rng);

// True when a value of the array or object equals value; false for anything else.
bool contains(const nlohmann::json& table, const nlohmann::json& value);

// The elements of a in order (its own duplicates kept), then each element of b whose JSON text is not yet
// in the result. Empty when either is missing (null); an argument that is not an array adds nothing.
nlohmann::json union_(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace json_lists
