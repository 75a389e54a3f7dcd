// List helpers shared by the game.
#include "common/json_lists.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace json_lists {

namespace {

std::string textOf(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::json random(const nlohmann::json& list, platform::Random& rng) {
    nlohmann::json result = nlohmann::json::array();
    if (!list.is_array()) return result;
    // Drawing one remaining element at a time keeps the sequence of draws the same as the game always had,
    // so a seed gives the same order.
    std::vector<nlohmann::json> rest(list.begin(), list.end());
    while (rest.size() > 1) {
        auto i = static_cast<size_t>(rng.integer(1, static_cast<int>(rest.size())) - 1);
        result.push_back(std::move(rest[i]));
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!rest.empty()) result.push_back(std::move(rest.front()));
    return result;
}

bool contains(const nlohmann::json& table, const nlohmann::json& value) {
    if (!table.is_array() && !table.is_object()) return false;
    for (const auto& v : table)
        if (v == value) return true;
    return false;
}

nlohmann::json union_(const nlohmann::json& a, const nlohmann::json& b) {
    nlohmann::json result = nlohmann::json::array();
    if (a.is_null() || b.is_null()) return result;
    std::unordered_set<std::string> seen;
    if (a.is_array()) {
        for (const auto& v : a) {
            seen.insert(textOf(v));
            result.push_back(v);
        }
    }
    if (b.is_array()) {
        for (const auto& v : b)
            if (seen.insert(textOf(v)).second) result.push_back(v);
    }
    return result;
}

}  // namespace json_lists
