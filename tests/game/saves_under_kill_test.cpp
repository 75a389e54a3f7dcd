// Saves under kill -9: a child process saves the four files in a loop while the parent kills it at random
// moments. After each kill every file holds one whole round, the one it held before or one the killed saver
// wrote; they load, and start-up leaves no temporary file behind. GEMFALL_KILL_COUNT sets the number of kills
// (scripts/kill-saves.sh runs 1,000).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "common/key_controller.h"
#include "platform/files.h"
#include "game/saved_state.h"
#include "support/game_harness.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::vector<int> kShape = {1};

// Every file of one round carries the round's number.
void saveRound(game::Application& app, int64_t round) {
    app.playerSettings.extra["round"] = round;
    app.gameData["round"] = round;
    app.progress[0].level[0].score = round;
    app.keyControllerState->mapping.at(0).keyName = "round" + std::to_string(round);
    saved_state::saveSettings();
    saved_state::saveGameData();
    saved_state::saveProgress(&app.progress);
    key_controller::saveMapping();
}

// Tells the parent through `ready` once it starts saving, so that the kills fall among the saves.
[[noreturn]] void saveForever(const fs::path& docs, int64_t from, int ready) {
    platform::RuntimeOptions options;
    options.documentsDir = docs;
    auto rt = platform::makeHeadlessRuntime(options);
    game::Application app;
    saved_state::loadSavedState(kShape);
    key_controller::installKeys(key_controller::defaultMapping());
    if (::write(ready, "r", 1) != 1) ::_exit(1);
    for (int64_t round = from;; ++round) saveRound(app, round);
}

// The round a whole file holds, or -1 when it is not whole.
int64_t roundIn(const fs::path& docs, const std::string& name) {
    const json j = platform::parseJson(testing_support::fileContents(docs / name));
    try {
        if (name == "setting.sys" || name == "data_game.sys") return j.at("round").get<int64_t>();
        if (name == "data_level.sys") return j.at(0).at("level").at(0).at("score").get<int64_t>();
        return std::stoll(j.at(0).at("keyName").get<std::string>().substr(5));
    } catch (...) {
        return -1;
    }
}

int staleTemporaries(const fs::path& docs) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(docs))
        if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
    return n;
}

TEST(SavesUnderKill, EveryFileIsOneWholeRoundAndLoads) {
    const char* asked = std::getenv("GEMFALL_KILL_COUNT");
    const int kills = asked ? std::max(1, std::atoi(asked)) : 25;
    testing_support::TempDir dir;
    const fs::path& docs = dir.path();
    const std::string names[] = {"setting.sys", "data_game.sys", "data_level.sys",
                                 key_controller::keySetupFile};
    {
        testing_support::GameHarness h({.documentsDir = docs});
        saved_state::loadSavedState(kShape);
        key_controller::installKeys(key_controller::defaultMapping());
        saveRound(h.app(), 0);
    }
    std::mt19937 random(17);
    std::map<std::string, int64_t> before;  // each file's round after the last kill
    for (const std::string& name : names) before[name] = 0;
    int64_t next = 1;  // the first round of the next saver
    int leftBehind = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) saveForever(docs, next, ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the saver ended by itself";

        int64_t high = -1;
        for (const std::string& name : names) {
            const int64_t round = roundIn(docs, name);
            ASSERT_GE(round, 0) << name << " is not a whole file: "
                                << testing_support::fileContents(docs / name).substr(0, 200);
            EXPECT_TRUE(round == before[name] || round >= next)
                << name << " holds round " << round << ", neither the old " << before[name]
                << " nor one of this saver's from " << next;
            before[name] = round;
            high = std::max(high, round);
        }
        next = high + 1;
        leftBehind += staleTemporaries(docs);

        // The next start-up loads them all and removes what the kill left.
        testing_support::GameHarness h({.documentsDir = docs});
        saved_state::loadSavedState(kShape);
        key_controller::installKeys(key_controller::defaultMapping());
        EXPECT_EQ(h.app().gameData.value("round", int64_t{-1}), roundIn(docs, "data_game.sys"));
        EXPECT_EQ(staleTemporaries(docs), 0);
    }
    std::printf(
        "%d kills; %d temporary files left behind by them, all removed at start-up; %lld rounds saved\n",
        kills, leftBehind, static_cast<long long>(next - 1));
}

}  // namespace
