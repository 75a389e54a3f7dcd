// The keyed text lookup: placeholders, dotted keys and what a missing key or language gives.
#include "app/language.h"

#include <gtest/gtest.h>

#include "support/game_harness.h"

namespace {

struct Case {
    std::string key;
    std::vector<language::Arg> args;
    std::string text;
};

std::string getWith(const Case& c) {
    // The lookup takes its arguments as a braced list; rebuild one from the case's vector.
    if (c.args.empty()) return language::get(c.key);
    if (c.args.size() == 1) return language::get(c.key, {c.args[0]});
    return language::get(c.key, {c.args[0], c.args[1]});
}

TEST(LanguageTest, GetFillsPlaceholdersAndFollowsDottedKeys) {
    testing_support::GameHarness h;
    const Case cases[] = {
        {"txt_world", {3}, "WORLD 3"},
        {"error_text_long", {20}, "The name entered is too long (>20 characters)"},
        {"done_or_back_setupkey", {"SELECT", "BACK"}, "Press SELECT to finish or press BACK to reconfigure"},
        {"back_setup_key", {3}, "Hold any key for 3 seconds to setup the keys"},
        {"error_charater_special", {}, "The name does not contain special characters (Aa-Zz, 0-9)"},
        // Placeholders without an argument stay; extra arguments are ignored.
        {"txt_world", {}, "WORLD {1}"},
        {"done_or_back_setupkey", {std::nullopt, "BACK"}, "Press {1} to finish or press BACK to reconfigure"},
        {"txt_pause", {"x", "y"}, "PAUSED"},
        // Arguments go in literally, whatever characters they hold.
        {"button_early_used", {"%1 \\ $&"}, "This key was early used for button %1 \\ $&"},
        {"txt_world", {-7}, "WORLD -7"},
        // Segments after a text are skipped; a missing key or the whole table give nothing.
        {"txt_score.x", {}, "Score"},
        {"txt_score|x.y", {}, "Score"},
        {".txt_credits.", {}, "CREDITS"},
        {"no_such_key", {}, ""},
        {"no_such_key.txt_score", {}, ""},
        {"", {}, ""},
        {"..", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(getWith(c), c.text);
    }
}

TEST(LanguageTest, GetReadsTheLanguageSettingAtEachCall) {
    testing_support::GameHarness h;
    h.app().playerSettings.language = "fr";  // no table ships for it
    EXPECT_EQ(language::get("txt_pause"), "");
    EXPECT_EQ(language::get("txt_world", {3}), "");
    h.app().playerSettings.language = "en";
    EXPECT_EQ(language::get("txt_pause"), "PAUSED");
}

TEST(LanguageTest, LookupReachesNestedTablesButNeverReturnsOne) {
    const nlohmann::json table = {
        {"menu", {{"play", "PLAY {1}"}, {"sub", {{"deep", "DEEP"}}}}},
        {"list", {"a", "b"}},
        {"count", 5},
    };
    EXPECT_EQ(language::lookup(table, "menu.play", {2}), "PLAY 2");
    EXPECT_EQ(language::lookup(table, "menu|sub.deep"), "DEEP");
    EXPECT_EQ(language::lookup(table, "menu.sub"), "");
    EXPECT_EQ(language::lookup(table, "menu"), "");
    EXPECT_EQ(language::lookup(table, "menu.nothing.deep"), "");
    EXPECT_EQ(language::lookup(table, "list.0"), "");
    EXPECT_EQ(language::lookup(table, "count"), "");  // only texts are texts
}

TEST(LanguageTest, ReplacementsRunInArgumentOrder) {
    // An earlier argument that carries a later placeholder gets it filled too; a text is not rescanned
    // for the placeholder it has just filled.
    const nlohmann::json table = {{"t", "{1}/{2}/{1}"}};
    EXPECT_EQ(language::lookup(table, "t", {"{2}", "B"}), "B/B/B");
    EXPECT_EQ(language::lookup(table, "t", {"{1}{1}"}), "{1}{1}/{2}/{1}{1}");
}

}  // namespace
