// The saved records: first start, merging and repair of saved files, fitting progress to the catalogue,
// saves that fail, the reset, and the number and focus helpers.
#include "game/saved_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <vector>

#include "platform/files.h"
#include "platform/runtime.h"
#include "game/level_catalogue.h"
#include "support/game_harness.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Builds a level record as the progress file holds it. With star and score left out it is an
// unplayed level, open or closed.
json lv(int w, int l, bool active, int star = 0, int score = 0) {
    return {{"idWorld", w}, {"idLevel", l}, {"isActive", active}, {"star", star}, {"score", score}};
}
// A list of levels even when it holds one: `{x}` of one JSON value is a copy of x under clang.
json world(bool active, std::vector<json> levels) {
    return {{"isActive", active}, {"level", json(std::move(levels))}};
}

// The expected defaults are spelled out instead of taken from game::Setting, so a changed default
// there fails the tests.
const json kDefaultSettings = {{"isMusic", true},    {"volumeMusic", 0.7}, {"isSound", true},
                               {"volumeSound", 1.0}, {"language", "en"},   {"isVibrate", true},
                               {"isGamepad", true}};

// GoogleTest builds a new fixture for each test, so the harness and the game state in it are not
// carried over from one test to the next.
class SavedStateTest : public ::testing::Test {
  protected:
    // Binary mode keeps the text byte for byte, which the damaged-save test depends on. An
    // existing file is replaced.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(h.docs() / name, std::ios::binary) << text;
    }
    json readJson(const std::string& name) {
        std::ifstream in(h.docs() / name, std::ios::binary);
        // With exceptions off, a missing or garbled file gives a discarded value, so the
        // comparison fails with a message and nothing is thrown.
        return json::parse(in, nullptr, false);
    }
    testing_support::GameHarness h;
};

TEST_F(SavedStateTest, FirstStartWritesTheThreeDefaultFiles) {
    // The list is the shape of the catalogue, the number of levels in each world: {2, 1} is two
    // levels in world 1 and one in world 2. A fresh progress opens world 1 and its first level and
    // leaves the rest closed.
    saved_state::loadSavedState({2, 1});
    EXPECT_EQ(readJson("setting.sys"), kDefaultSettings);
    EXPECT_EQ(readJson("data_game.sys"), json::object());
    const json progress = {world(true, {lv(1, 1, true), lv(1, 2, false)}), world(false, {lv(2, 1, false)})};
    EXPECT_EQ(readJson("data_level.sys"), progress);
    EXPECT_EQ(level_catalogue::toJson(h.g().progress), progress);
    EXPECT_EQ(level_catalogue::toJson(saved_state::defaultProgress({2, 1})), progress);

    // Without a shape the progress follows the level catalogue.
    fs::remove(h.docs() / "data_level.sys");
    // The file had to go first: a saved progress would have been read and fitted, and the defaults
    // for the real catalogue would not have shown.
    saved_state::loadSavedState();
    EXPECT_EQ(readJson("data_level.sys"),
              level_catalogue::toJson(saved_state::defaultProgress(level_catalogue::shape())));
}

TEST_F(SavedStateTest, SavedSettingsAreMergedOverTheDefaultsAndWrittenBackWhole) {
    // update() replaces or adds top-level members, so each expected value below states just its
    // difference from the defaults.
    auto with = [](json changes) {
        json j = kDefaultSettings;
        j.update(changes);
        return j;
    };
    // A volume of the right type but out of range is pulled to the nearest end, 3 to 1.0 and -1 to
    // 0.0, while "loud" falls back to the default 0.7. Text that is no JSON object gives the
    // defaults as a whole.
    const struct {
        const char* file;
        json expected;
    } cases[] = {
        {R"({"isMusic": false})", with({{"isMusic", false}})},
        {R"({"language": "vi", "volumeMusic": 0.25, "isGamepad": false})",
         with({{"language", "vi"}, {"volumeMusic", 0.25}, {"isGamepad", false}})},
        // Members the game does not know survive the round trip unchanged.
        {R"({"theme": {"dark": [1, 2]}, "isSound": false})",
         with({{"theme", {{"dark", {1, 2}}}}, {"isSound", false}})},
        // A member of the wrong type keeps its default; the others still count.
        {R"({"isMusic": "no", "volumeMusic": "loud", "language": 5, "isSound": false})",
         with({{"isSound", false}})},
        {R"({"volumeSound": 3, "volumeMusic": -1})", with({{"volumeSound", 1.0}, {"volumeMusic", 0.0}})},
        {"[]", kDefaultSettings},
        {"[true, 1]", kDefaultSettings},
        {"42", kDefaultSettings},
        {"{\"isMusic\": fa", kDefaultSettings},
        {"", kDefaultSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Starts from fresh settings, so a value loaded by an earlier case cannot pass for a
        // result of this one.
        h.g().setting = game::Setting{};
        write("setting.sys", c.file);
        saved_state::loadSavedState({1});
        EXPECT_EQ(saved_state::settingToJson(h.g().setting), c.expected);
        // The file must match as well as the memory: loading also writes the merged settings back,
        // including the defaults that the saved text left out.
        EXPECT_EQ(readJson("setting.sys"), c.expected);
    }
}

TEST_F(SavedStateTest, SavedGameDataIsMergedAndRepaired) {
    // Of the two members tried, Username alone is held to a type: a number there is dropped, while
    // since, which the game does not know, passes through. Data that is no object becomes an empty
    // one.
    const struct {
        const char* file;
        json expected;
    } cases[] = {
        {R"({"Username": "Ann", "since": 3})", {{"Username", "Ann"}, {"since", 3}}},
        {"[]", json::object()},
        {R"({"Username": 7, "since": 3})", {{"since", 3}}},  // a name box cannot offer a number
        {"5", json::object()},
        {"not json", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        h.g().DataGame = json::object();
        write("data_game.sys", c.file);
        saved_state::loadSavedState({1});
        EXPECT_EQ(h.g().DataGame, c.expected);
        EXPECT_EQ(readJson("data_game.sys"), c.expected);
    }
}

// fitSavedProgress takes the saved JSON and the shape as arguments, so these cases need neither
// harness nor files. The shape decides how many worlds and levels come out; the saved data fills
// in what it can.
TEST(SavedProgressFit, FitsSavedProgressToTheCatalogue) {
    const json won = lv(1, 1, true, 2, 150);
    // How values are repaired: numbers in strings are read, fractions are rounded (1.6 stars to 2,
    // a score of 88.6 to 89), stars stop at 3, and a score of 1e300 becomes the largest int64_t.
    // "lots" counts as 0 and an isActive of "yes" as closed. The ids come from the position in the
    // list, so the record marked 9-9 in third place becomes 1-3.
    const struct {
        const char* name;
        json saved;
        std::vector<int> shape;
        json expected;
    } cases[] = {
        {"levels added to a world are appended closed",
         json::array({world(true, {won})}),
         {3},
         json::array({world(true, {won, lv(1, 2, false), lv(1, 3, false)})})},
        {"surplus levels are dropped",
         json::array({world(true, {won, lv(1, 2, true, 3, 900), lv(1, 3, true)})}),
         {2},
         json::array({world(true, {won, lv(1, 2, true, 3, 900)})})},
        {"surplus worlds are dropped",
         json::array({world(true, {won}), world(true, {lv(2, 1, true)}), world(false, {})}),
         {1, 1},
         json::array({world(true, {won}), world(true, {lv(2, 1, true)})})},
        {"a new world is appended closed",
         json::array({world(true, {won})}),
         {1, 2},
         json::array({world(true, {won}), world(false, {lv(2, 1, false), lv(2, 2, false)})})},
        // Stars enough for world 2 open nothing: that waits for the next win.
        {"flags stay as saved",
         json::array({world(true, {lv(1, 1, true, 3, 999)}), world(false, {lv(2, 1, false)})}),
         {1, 1},
         json::array({world(true, {lv(1, 1, true, 3, 999)}), world(false, {lv(2, 1, false)})})},
        {"no catalogue, no progress", json::array({world(true, {won})}), {}, json::array()},
        {"a gap becomes a closed level",
         json::array({world(true, {won, nullptr, lv(1, 3, true)})}),
         {3},
         json::array({world(true, {won, lv(1, 2, false), lv(1, 3, true)})})},
        // A file saved before the catalogue existed must not lock the player out.
        {"an empty file keeps the first level open",
         json::array(),
         {2, 1},
         json::array({world(true, {lv(1, 1, true), lv(1, 2, false)}), world(false, {lv(2, 1, false)})})},
        {"a world without a level list",
         json{{{"isActive", true}}, {{"isActive", true}, {"level", 4}}},
         {1, 1},
         json::array({world(true, {lv(1, 1, true)}), world(true, {lv(2, 1, false)})})},
        {"a world that is no record",
         json::array({world(true, {won}), 17}),
         {1, 1},
         json::array({world(true, {won}), world(false, {lv(2, 1, false)})})},
        {"a progress that is no list", json(3), {1}, json::array({world(true, {lv(1, 1, true)})})},
        {"a progress that is a record",
         json{{"level", json::array()}},
         {1},
         json::array({world(true, {lv(1, 1, true)})})},
        {"readable values are repaired",
         json::array({world(
             true, {{{"idLevel", 1}, {"isActive", true}, {"star", "2"}, {"score", "150"}},
                    {{"idWorld", 1}, {"idLevel", 2}, {"isActive", "yes"}, {"star", 7.0}, {"score", 88.6}},
                    {{"idWorld", 9}, {"idLevel", 9}, {"isActive", true}, {"star", "lots"}, {"score", -5}},
                    {{"isActive", true}, {"star", 1.6}, {"score", 1e300}}})}),
         {4},
         json::array({world(true, {lv(1, 1, true, 2, 150),
                                   lv(1, 2, false, 3, 89),
                                   lv(1, 3, true, 0, -5),  // a negative score is a whole number: it stays
                                   {{"idWorld", 1},
                                    {"idLevel", 4},
                                    {"isActive", true},
                                    {"star", 2},
                                    {"score", std::numeric_limits<int64_t>::max()}}})})},
        {"members the game does not know are kept",
         json{{{"isActive", true},
               {"seen", true},
               {"level",
                {{{"idWorld", 1},
                  {"idLevel", 1},
                  {"isActive", true},
                  {"star", 1},
                  {"score", 5},
                  {"time", 31}}}}}},
         {1},
         json{{{"isActive", true},
               {"seen", true},
               {"level",
                {{{"idWorld", 1},
                  {"idLevel", 1},
                  {"isActive", true},
                  {"star", 1},
                  {"score", 5},
                  {"time", 31}}}}}}},
    };
    // The result is turned back into JSON for the comparison, so members the game does not know
    // must survive both the reading and the writing.
    for (const auto& c : cases)
        EXPECT_EQ(level_catalogue::toJson(saved_state::fitSavedProgress(c.saved, c.shape)), c.expected)
            << c.name;
}

TEST_F(SavedStateTest, SavedProgressIsReconciledAndWrittenBackAtOnce) {
    // What unreadable text must lead to: the same progress as a first start with this shape.
    const json defaults = level_catalogue::toJson(saved_state::defaultProgress({2}));
    const struct {
        const char* file;
        json expected;
    } cases[] = {
        {R"([{"isActive":true,"level":[{"idWorld":1,"idLevel":1,"isActive":true,"star":2,"score":150}]},
             {"isActive":true,"level":[]}])",
         json::array({world(true, {lv(1, 1, true, 2, 150), lv(1, 2, false)})})},
        {R"([{"isActive":true,"level":[{"idWorld":1,"idLevel":1,"isActive":true,"star":"3","score":10}]}])",
         json::array({world(true, {lv(1, 1, true, 3, 10), lv(1, 2, false)})})},
        {"[{\"isActive\":true,\"level\":[", defaults},
        {"12", defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The progress in memory needs no reset between cases, because loading replaces it: the
        // second case expects 3 stars and a score of 10 where the first left 2 and 150.
        write("data_level.sys", c.file);
        saved_state::loadSavedState({2});
        EXPECT_EQ(level_catalogue::toJson(h.g().progress), c.expected);
        // The same load that repairs the progress also saves it, without waiting for the next win.
        EXPECT_EQ(readJson("data_level.sys"), c.expected);
    }
}

// A save cut short by a crash of the disk, or garbled, loses only what was garbled.
TEST_F(SavedStateTest, DamagedSavesKeepWhatCanBeReadAndACopy) {
    // The text breaks off inside the second level's isActive. The first level is complete and must
    // keep its stars and score; the second cannot be recovered and comes back closed.
    const std::string progress =
        R"([{"isActive":true,"level":[{"idWorld":1,"idLevel":1,"isActive":true,"star":2,"score":150},)"
        R"({"idWorld":1,"idLevel":2,"isActive":tr)";
    // The lone byte e9 is not valid UTF-8, so a strict JSON parser rejects the whole text, yet the
    // name before it must survive.
    const std::string name = "{\"Username\":\"Ann\",\"note\":\"caf\xe9\"}";  // a Latin-1 byte
    write("data_level.sys", progress);
    write("data_game.sys", name);
    saved_state::loadSavedState({2});
    EXPECT_EQ(level_catalogue::toJson(h.g().progress),
              json::array({world(true, {lv(1, 1, true, 2, 150), lv(1, 2, false)})}));
    EXPECT_EQ(h.g().DataGame.value("Username", ""), "Ann");
    EXPECT_EQ(readJson("data_game.sys").value("Username", ""), "Ann");
    std::ifstream copy(h.docs() / "data_level.sys.damaged", std::ios::binary);
    // The copy must hold the damaged text exactly as it was found, since data_level.sys itself is
    // written again with the repaired progress.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), progress);
    EXPECT_TRUE(fs::exists(h.docs() / "data_game.sys.damaged"));
}

TEST_F(SavedStateTest, UnwritableDocumentsKeepTheGameRunningInMemory) {
    // Root ignores permissions, but nobody can create a directory under a regular file.
    write("blocker", "");
    h.rt().files().setDocumentsDir(h.docs() / "blocker" / "docs");

    // Loading cannot write the default files here, but it must still leave complete defaults in
    // memory.
    saved_state::loadSavedState({2});
    EXPECT_EQ(saved_state::settingToJson(h.g().setting), kDefaultSettings);
    EXPECT_EQ(h.g().progress, saved_state::defaultProgress({2}));

    // Changes settings, game data and progress, so that the saves have something to lose and the
    // reset below has something to undo.
    h.g().setting.isMusic = false;
    h.g().DataGame["Username"] = "Ann";
    h.g().progress[0].level[0].star = 3;
    EXPECT_FALSE(saved_state::saveSettings());
    EXPECT_FALSE(saved_state::saveGameData());
    EXPECT_FALSE(saved_state::saveProgress(&h.g().progress));
    EXPECT_FALSE(saved_state::saveAll());
    // False reports the failed writes and does not mean that the reset was abandoned.
    EXPECT_FALSE(saved_state::resetSavedData({2}));
    EXPECT_EQ(h.g().progress, saved_state::defaultProgress({2}));  // the reset still happened in memory
}

TEST_F(SavedStateTest, ResetRestoresDefaultsButKeepsGamepadAndKeyMapping) {
    const std::string keys = R"([{"name":"left","keyName":"a","keyCode":4}])";
    write("key_setup.sys", keys);
    write("setting.sys",
          R"({"isMusic":false,"language":"vi","volumeSound":0.2,"isGamepad":false,"theme":"x"})");
    write("data_game.sys", R"({"Username":"Ann"})");
    write("data_level.sys",
          json::array({world(true, {lv(1, 1, true, 3, 500)}), world(true, {lv(2, 1, true)})}).dump());
    saved_state::loadSavedState({1, 1});
    // Makes sure the saved name was really loaded. Otherwise the empty game data after the reset
    // would prove nothing.
    ASSERT_EQ(h.g().DataGame, json({{"Username", "Ann"}}));

    ASSERT_TRUE(saved_state::resetSavedData({1, 1}));
    json settings = kDefaultSettings;
    // isGamepad keeps the player's choice, and the unknown member theme is left alone. Music,
    // language and sound volume were changed in the saved file and must return to their defaults.
    settings.update({{"isGamepad", false}, {"theme", "x"}});
    EXPECT_EQ(readJson("setting.sys"), settings);
    EXPECT_EQ(readJson("data_game.sys"), json::object());
    // Two objects in the braces make a JSON array, here the two worlds. World 2 was open in the
    // saved file and must be closed again.
    EXPECT_EQ(readJson("data_level.sys"),
              json({world(true, {lv(1, 1, true)}), world(false, {lv(2, 1, false)})}));
    EXPECT_EQ(level_catalogue::toJson(h.g().progress), readJson("data_level.sys"));
    std::ifstream in(h.docs() / "key_setup.sys");
    // The key mapping has a file of its own, which the reset must leave byte for byte as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), keys);
}

TEST_F(SavedStateTest, SaveProgressWithoutAListWritesNothing) {
    EXPECT_FALSE(saved_state::saveProgress(nullptr));
    EXPECT_FALSE(fs::exists(h.docs() / "data_level.sys"));
    // An empty list is a valid progress and is written as [], whereas a null pointer means there
    // is nothing to save and must not create or empty the file.
    const level_catalogue::Progress none;
    EXPECT_TRUE(saved_state::saveProgress(&none));
    EXPECT_EQ(readJson("data_level.sys"), json::array());
}

TEST(FormatNumber, PadsWithZerosAndNeverCuts) {
    // The width is a minimum: 123456 at width 5 keeps its six digits, and a width of 0 or below
    // adds no zeros. If either the number or the width is missing, the text is empty.
    const struct {
        std::optional<int64_t> number;
        std::optional<int> width;
        const char* text;
    } cases[] = {
        {0, 5, "00000"}, {150, 5, "00150"}, {123456, 5, "123456"},   {42, 2, "42"},
        {7, 0, "7"},     {7, -3, "7"},      {150, std::nullopt, ""}, {std::nullopt, 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saved_state::formatNumber(c.number, c.width), c.text)
            << c.number.value_or(-1) << " width " << c.width.value_or(-1);
}

// Runs on a harness because stepButtonIndex asks the app whether the cursor is shown instead of
// taking that as an argument.
TEST(StepButtonIndex, StepsTheShownCursorAndHoldsAHiddenOne) {
    testing_support::GameHarness h;
    // Buttons count from 1, and "back" steps like "previous". Clamping stops at the ends, while
    // without it 3 of 3 goes on to 1 and 1 goes back to 3. A current of 5 among 3 buttons is first
    // brought to 3, so "previous" gives 2.
    const struct {
        int current, count;
        const char* direction;
        bool clamp;
        int next;
    } cases[] = {
        {3, 3, "next", true, 3}, {1, 3, "previous", true, 1}, {2, 3, "next", true, 3},
        {2, 3, "back", true, 1}, {3, 3, "next", false, 1},    {1, 3, "previous", false, 3},
        {5, 3, "next", true, 3}, {5, 3, "previous", true, 2}, {1, 1, "next", false, 1},
    };
    h.app().cursor.show();
    for (const auto& c : cases)
        EXPECT_EQ(saved_state::stepButtonIndex(c.current, c.count, c.direction, c.clamp), c.next)
            << c.current << "/" << c.count << " " << c.direction << (c.clamp ? " clamp" : "");
    h.app().cursor.hide();
    // With the cursor hidden the index comes back untouched, even the 5 that lies beyond the 3
    // buttons.
    for (const auto& c : cases)
        EXPECT_EQ(saved_state::stepButtonIndex(c.current, c.count, c.direction, c.clamp), c.current);
}

}  // namespace
