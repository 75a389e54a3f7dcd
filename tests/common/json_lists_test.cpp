// Shuffling, membership and the union by content.
#include "common/json_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using nlohmann::json;

TEST(JsonListsTest, RandomReturnsAShuffledCopyAndLeavesTheArgument) {
    const json list = {1, "two", json{{"r", 3}}, 4, 5, 6};
    platform::Random rng(11);
    json shuffled = json_lists::random(list, rng);
    EXPECT_EQ(list, json({1, "two", json{{"r", 3}}, 4, 5, 6}));
    std::vector<json> a(list.begin(), list.end()), b(shuffled.begin(), shuffled.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);

    platform::Random again(11);
    EXPECT_EQ(json_lists::random(list, again), shuffled);  // the seed fixes the order

    // Every order of three elements comes up, so no position is ever left out of the draw.
    std::set<std::string> orders;
    for (int i = 0; i < 300; ++i) orders.insert(json_lists::random(json{1, 2, 3}, rng).dump());
    EXPECT_EQ(orders.size(), 6u);
}

TEST(JsonListsTest, RandomOfSmallAndNonLists) {
    platform::Random rng(1);
    EXPECT_EQ(json_lists::random(json{"only"}, rng), json({"only"}));
    EXPECT_EQ(json_lists::random(json::array(), rng), json::array());
    for (const json& notList : {json(), json(5), json("abc"), json{{"k", 1}}})
        EXPECT_EQ(json_lists::random(notList, rng), json::array()) << notList;
}

TEST(JsonListsTest, ContainsLooksAtEveryValue) {
    EXPECT_TRUE(json_lists::contains(json{1, "a", 3}, "a"));
    EXPECT_TRUE(json_lists::contains(json{1, 2}, 2.0));  // numbers compare by value
    EXPECT_FALSE(json_lists::contains(json{1, 2}, "2"));
    EXPECT_TRUE(json_lists::contains(json{{"first", 7}, {"second", 8}}, 8));
    EXPECT_FALSE(json_lists::contains(json{{"first", 7}}, "first"));  // keys are not values
    EXPECT_FALSE(json_lists::contains(json::array(), json()));
    EXPECT_FALSE(json_lists::contains(json(), json()));
    EXPECT_FALSE(json_lists::contains(json("abc"), "abc"));
}

TEST(JsonListsTest, UnionMergesByJsonText) {
    const json cellsA = {{1, 2}, {1, 3}};
    const json cellsB = {{1, 3}, {2, 2}, {2, 2}};
    EXPECT_EQ(json_lists::union_(cellsA, cellsB), json({{1, 2}, {1, 3}, {2, 2}}));

    // Duplicates of the first list stay; the same cell written with its keys in another order is the same.
    json rowCol = json::parse(R"({"row": 1, "col": 2})"), colRow = json::parse(R"({"col": 2, "row": 1})");
    EXPECT_EQ(json_lists::union_(json{7, 7}, json{rowCol, 7, colRow}), json({7, 7, rowCol}));

    EXPECT_EQ(json_lists::union_(json(), cellsB), json::array());
    EXPECT_EQ(json_lists::union_(cellsA, json()), json::array());
    EXPECT_EQ(json_lists::union_(json::array(), cellsB), json({{1, 3}, {2, 2}}));
    EXPECT_EQ(json_lists::union_(cellsA, json(5)), cellsA);
}

}  // namespace
