// Start-up against hostile saved files: each bad file is repaired or moved aside, and no other file is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "common/key_controller.h"
#include "platform/files.h"
#include "game/saved_state.h"
#include "support/game_harness.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What an earlier run saved: none of it the defaults, so a file replaced by defaults shows.
std::map<std::string, json> earlierSaves() {
    // The same {2, 1} goes to loadSavedState in the tests, so the saved progress has the shape the
    // loader is asked for.
    json progress = level_catalogue::toJson(saved_state::defaultProgress({2, 1}));
    progress[0]["level"][0]["star"] = 3;
    progress[0]["level"][1]["isActive"] = true;
    return {
        {"setting.sys",
         {{"isMusic", false},
          {"volumeMusic", 0.5},
          {"isSound", true},
          {"volumeSound", 0.25},
          {"language", "vi"},
          {"isVibrate", false},
          {"isGamepad", true}}},
        {"data_game.sys", {{"Username", "Ann"}}},
        {"data_level.sys", progress},
        {key_controller::keySetupFile, json::parse(R"([{"keyName":"a","name":"left"},
            {"keyName":"d","name":"right"},{"keyName":"w","name":"up"},{"keyName":"s","name":"down"},
            {"keyName":"center","name":"select"},{"keyName":"buttonB","name":"back"}])")},
    };
}

struct Spoiler {
    const char* label;
    // Gets the path of a file already written with good content, and changes it in place or puts
    // something else there.
    std::function<void(const fs::path&)> spoil;
    bool movedAside;  // unreadable as a file: kept beside under NAME.unreadable
};

// The first five remain ordinary files that can be opened, and only their content is bad, so they
// are replaced where they stand. The last two are not regular files and are kept under the other
// name.
const Spoiler kSpoilers[] = {
    {"zero-filled", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(4096, '\0'); },
     false},
    {"truncated",
     [](const fs::path& p) {
         // Read before the stream below opens, since opening for output empties the file.
         const std::string whole = testing_support::fileContents(p);
         std::ofstream(p, std::ios::binary) << whole.substr(0, whole.size() / 2);
     },
     false},
    {"wrong type", [](const fs::path& p) { std::ofstream(p) << R"("a text")"; }, false},
    {"100 MB",
     [](const fs::path& p) {
         // The temporary stream closes at the end of this statement, so the brace is on disk
         // before the file is stretched to 104,857,600 bytes, the rest of them zeros.
         std::ofstream(p) << "{";
         fs::resize_file(p, 100u << 20);  // sparse
     },
     false},
    {"nested 70,000 deep",
     [](const fs::path& p) {
         // The brackets balance, so this is valid JSON and only its depth is hostile: a reader
         // that calls itself for each level could run out of stack.
         std::ofstream(p) << R"({"a":)" << std::string(70000, '[') << std::string(70000, ']') << "}";
     },
     false},
    {"a directory",
     [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
     },
     true},
    {"a symlink to /dev/zero",
     [](const fs::path& p) {
         // The name has to be free before a link can be made there. Reading this one to its end
         // would never finish.
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
     },
     true},
};

// Seven kinds of damage to each of four files make 28 start-ups, each with its own harness.
TEST(HostileDocuments, StartUpRepairsTheBadFileAndLosesNoOther) {
    const auto saves = earlierSaves();
    for (const Spoiler& spoiler : kSpoilers) {
        for (const auto& [bad, unused] : saves) {
            SCOPED_TRACE(bad + " " + spoiler.label);
            testing_support::GameHarness h;
            // Each stream is a temporary that closes at once, so all the files are complete before
            // one is spoiled.
            for (const auto& [name, content] : saves) std::ofstream(h.docs() / name) << content.dump();
            spoiler.spoil(h.docs() / bad);

            saved_state::loadSavedState({2, 1});
            key_controller::installKeys(h.g().key_controller);
            // Writes the mapping back, so a good key file must also survive being saved again
            // unchanged.
            key_controller::saveMapping();

            for (const auto& [name, content] : saves) {
                const json now = platform::parseJson(testing_support::fileContents(h.docs() / name));
                ASSERT_FALSE(now.is_discarded()) << name << " does not load";
                if (name != bad) {
                    EXPECT_EQ(now, content) << name << " was lost";
                }
            }
            // Equal content would mean that the damage never took effect.
            EXPECT_NE(platform::parseJson(testing_support::fileContents(h.docs() / bad)), saves.at(bad));
            // symlink_status looks at the link itself and does not follow it to its target.
            EXPECT_EQ(fs::exists(fs::symlink_status(h.docs() / (bad + ".unreadable"))), spoiler.movedAside);
        }
    }
}

TEST(HostileDocuments, AFileOfModeZeroIsKeptAside) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
    testing_support::GameHarness h;
    const json progress = earlierSaves().at("data_level.sys");
    std::ofstream(h.docs() / "data_level.sys") << progress.dump();
    fs::permissions(h.docs() / "data_level.sys", fs::perms::none);
    saved_state::loadSavedState({2, 1});
    // The file keeps its mode when it is moved, so the test needs the right to read it back. This
    // call throws if nothing was moved aside.
    fs::permissions(h.docs() / "data_level.sys.unreadable", fs::perms::owner_read);
    EXPECT_EQ(json::parse(testing_support::fileContents(h.docs() / "data_level.sys.unreadable")), progress);
    // The file under the old name must be a new one holding the defaults.
    EXPECT_EQ(json::parse(testing_support::fileContents(h.docs() / "data_level.sys")),
              level_catalogue::toJson(saved_state::defaultProgress({2, 1})));
}

}  // namespace
